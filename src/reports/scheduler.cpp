#include "reports/scheduler.h"

namespace mox {

int StartReports(ReportSet& reports, Logs& logs, const Clock& clock) {
    std::time_t start = clock.NowSeconds();
    reports.clockTime = start;
    OpenServerLog(logs.server);
    WriteServerLogF(logs.server, "MOXServer starting on %s.", FormatLocalTime(start, "%y/%m/%d %H:%M").c_str());
    reports.lastRollOver = start;
    return 1;
}

void CloseReports(ReportSet& reports) { (void)reports; }

}  // namespace mox
