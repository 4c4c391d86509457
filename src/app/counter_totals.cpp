/*
 * Turns the report store's summary for a given time into per-group hour and day totals. One array
 * receives both: the hourly entries come first, the daily ones after them.
 */
#include "app/counter_totals.h"

#include "reports/wallboard_summary.h"

namespace mox {
namespace {

void Append(std::vector<GroupTotals>& out, std::span<const WallboardGroupSummary> entries) {
    for (const WallboardGroupSummary& e : entries) {
        if (e.group == 0) continue;  // an entry no row filled
        out.push_back(GroupTotals{e.group, e.inCall, e.abandonCall, e.noCallAnswer, e.noCallABT, e.outCall[0]});
    }
}

}  // namespace

CounterTotalsSource ReportStoreTotals(const std::string& reportDir, ServerLog& log) {
    // The directory is copied but the log is held by reference, so it must outlive the returned
    // function.
    return [reportDir, &log](std::time_t time, CounterTotals& out) {
        WallboardGroupSummary entries[kSummaryEntries];
        bool read = ReportStoreSummary(reportDir, time, entries, log);
        out.hour.clear();
        out.day.clear();
        Append(out.hour, std::span(entries).first(kSummaryEntriesPerFile));
        Append(out.day, std::span(entries).subspan(kSummaryEntriesPerFile));
        return read;
    };
}

}  // namespace mox
