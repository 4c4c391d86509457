#include "reports/scheduler.h"

#include "reports/damaged_file.h"
#include "reports/total_report.h"

namespace mox {

int StartReports(ReportSet& reports, Logs& logs, const Clock& clock) {
    reports.clock = &clock;
    // The weekly and monthly files are open only inside a roll-over or a reset, which give
    // their writes transactions of their own; they take no part in the drain pass's batch.
    reports.weekly.batch = nullptr;
    reports.monthly.batch = nullptr;

    std::time_t start = ReadLastExit(reports.statePath).value_or(clock.NowSeconds());
    SetReportClock(reports.reportClock, start);
    OpenServerLog(logs.server);
    WriteServerLogF(logs.server, "MOXServer starting on %s.", FormatLocalTime(start, "%y/%m/%d %H:%M").c_str());
    reports.lastRollOver = start;
    if (OpenStore(reports.abandoned, logs.server) != 1) return -1;
    if (LocalTm(start).tm_year + 1900 < 1971) return 1;
    // A damaged file is set aside and made again: refusing to start would leave every record of
    // the day unacknowledged.
    std::string notice;
    int hourly = OpenPeriodOrReplace(reports.hourly, start, clock.NowSeconds(), &notice);
    if (!notice.empty() && reports.ui) AddUiLine(*reports.ui, notice);
    notice.clear();
    int daily = OpenPeriodOrReplace(reports.daily, start, clock.NowSeconds(), &notice);
    if (!notice.empty() && reports.ui) AddUiLine(*reports.ui, notice);
    return hourly > 0 && daily > 0 ? 1 : -1;
}

void CloseReports(ReportSet& reports) {
    ClosePeriod(reports.hourly);
    ClosePeriod(reports.daily);
    CloseStore(reports.abandoned);
}

void SaveReportClock(ReportSet& reports) {
    if (reports.reportClock.time != 0) SaveLastExit(reports.reportClock.time, reports.statePath);
}

void ResetPeakTotal(ReportSet& reports, int group, int peakSelector, int reportFile) {
    const std::time_t now = reports.clock ? reports.clock->NowSeconds() : reports.reportClock.time;
    const bool peak = peakSelector == 1;
    if (reportFile == 0) {
        // A failed reset is logged ("Reset Total Report: "); the request has no answer to carry it.
        static_cast<void>(ResetTotalReport(reports.daily, group, peak, now));
        return;
    }
    ReportFile* file = reportFile == 1 ? &reports.weekly : reportFile == 2 ? &reports.monthly : nullptr;
    if (!file) return;
    if (OpenPeriod(*file, now) > 0) static_cast<void>(ResetTotalReport(*file, group, peak, now));  // logged, as above
    ClosePeriod(*file);
}

}  // namespace mox
