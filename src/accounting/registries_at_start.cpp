#include "accounting/registries_at_start.h"

#include <algorithm>

#include "reports/file_rows.h"

namespace mox {

void RegisterRowsOfOpenFiles(Accounting& acc) {
    ReportSet& reports = acc.reports;
    const std::vector<OpenSignInRow> open = OpenSignInRows(reports.daily);
    auto isOpen = [&](int agent) {
        return std::any_of(open.begin(), open.end(), [&](const OpenSignInRow& p) { return p.agent == agent; });
    };
    for (ReportFile* file : {&reports.daily, &reports.hourly}) {
        for (const KnownRow& r : LineRowsOfInterval(*file))
            // The CC's pseudo-lines (1000 and above) keep no registry entry.
            if (r.number >= 1 && r.number <= 999) AddLine(acc, r.group, r.subgroup, r.number);
        for (const KnownRow& r : AgentRowsOfInterval(*file))
            if (isOpen(r.number)) SignInAgent(acc, r.group, r.subgroup, r.number);
    }
    // Only an agent of the day goes on: an open row of an agent absent from the day's rows is
    // left over from an earlier stop, not a sign-in in progress.
    for (const OpenSignInRow& p : open) {
        const bool registered = std::any_of(acc.agents.begin(), acc.agents.end(),
                                            [&](const KnownRow& r) { return r.number == p.agent; });
        const bool known = std::any_of(acc.periods.begin(), acc.periods.end(),
                                       [&](const SignInPeriod& s) { return s.agent == p.agent; });
        if (!registered || known || p.start == 0) continue;
        SignInPeriod period;
        period.agent = p.agent;
        period.name.Set(p.name.View());
        period.start = p.start;
        acc.periods.push_back(period);
        acc.periodIndex.valid = false;
    }
}

}  // namespace mox
