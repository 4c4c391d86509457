#include "reports/scheduler.h"

namespace mox {

int StartReports(ReportSet& reports, Logs& logs, const Clock& clock) {
    std::time_t start = clock.NowSeconds();
    reports.clockTime = start;
    OpenServerLog(logs.server);
    WriteServerLogF(logs.server, "MOXServer starting on %s.", FormatLocalTime(start, "%y/%m/%d %H:%M").c_str());
    reports.lastRollOver = start;
    if (LocalTm(start).tm_year + 1900 < 1971) return 1;
    int hourly = OpenPeriod(reports.hourly, start);
    int daily = OpenPeriod(reports.daily, start);
    return hourly > 0 && daily > 0 ? 1 : -1;
}

void AdvanceReportClock(ReportSet& reports, std::time_t t) {
    // Until periods roll over, the report clock stands at the start time.
    (void)reports;
    (void)t;
}

void CloseReports(ReportSet& reports) {
    ClosePeriod(reports.hourly);
    ClosePeriod(reports.daily);
}

}  // namespace mox
