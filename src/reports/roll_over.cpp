#include "reports/roll_over.h"

#include <algorithm>
#include <vector>

#include "reports/period_files.h"
#include "reports/total_report.h"

namespace mox {
namespace {

ServerLog& LogOf(ReportSet& reports) { return *reports.daily.log; }

std::time_t EndOfDay(const std::tm& day) {
    std::tm tm = day;
    tm.tm_hour = 23;
    tm.tm_min = 59;
    tm.tm_sec = 59;
    return FromLocalTm(tm);
}

// At a month change every sign-in period begun in an earlier month ends its detail row with
// the clock's day and starts again on the first of the new month. A period begun in the new
// month or later (a late record has taken the clock back) is left as it is: no period ever
// starts before its agent signed in. Returns the agents whose periods were carried over.
std::vector<int> CarrySignInPeriods(ReportSet& reports, const std::tm& clockDay, std::time_t t) {
    std::vector<int> carried;
    if (!reports.hooks.signInPeriods) return carried;
    const std::time_t restart = MonthStart(t);
    const std::time_t end = std::min(EndOfDay(clockDay), restart - 1);
    reports.hooks.signInPeriods([&](int agent, std::string_view name, std::time_t& start) {
        if (start >= restart) return;
        DetailAgentFigures f;
        f.number = agent;
        f.name.Set(name);
        f.startTime = start;
        f.endTime = end;
        // A failed write is logged by the writer; the sign-in period goes on regardless.
        static_cast<void>(UpdateDetailAgent(reports.daily, f, true, false));
        start = restart;
        carried.push_back(agent);
    });
    return carried;
}

void OpenSignInPeriodRows(ReportSet& reports, const std::vector<int>& carried) {
    if (!reports.hooks.signInPeriods || carried.empty()) return;
    reports.hooks.signInPeriods([&](int agent, std::string_view name, std::time_t& start) {
        if (std::find(carried.begin(), carried.end(), agent) == carried.end()) return;
        DetailAgentFigures f;
        f.number = agent;
        f.name.Set(name);
        f.startTime = start;
        // As above: the writer logs a failure, the period is open in memory all the same.
        static_cast<void>(UpdateDetailAgent(reports.daily, f, false, false));
    });
}

}  // namespace

void AdvanceReportClock(ReportSet& reports, std::time_t t) {
    if (t == 0) return;
    const std::tm now = LocalTm(reports.localTime, t);
    const std::tm prev = reports.reportClock.fields;
    if (t < reports.reportClock.time)
        WriteServerLogF(LogOf(reports),
                        "Out of order packet: prev = %02d/%02d/%02d %02d:%02d:%02d, cur = %02d/%02d/%02d %02d:%02d:%02d",
                        prev.tm_year, prev.tm_mon + 1, prev.tm_mday, prev.tm_hour, prev.tm_min, prev.tm_sec,
                        now.tm_year, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    const int flags = RollOverFlags(prev, now);
    if (now.tm_mday != prev.tm_mday) SaveLastExit(t, reports.statePath);
    std::vector<int> carried;
    if (flags & kRollMonth) carried = CarrySignInPeriods(reports, prev, t);
    if (flags != 0) RollOver(reports, flags, t);
    OpenSignInPeriodRows(reports, carried);
    SetReportClock(reports.reportClock, t, now);
}

void RollOver(ReportSet& reports, int flags, std::time_t t) {
    const std::time_t last = reports.lastRollOver;
    const bool forward = last <= t;
    // At the end of a day what the drain pass has written so far is committed first: the
    // roll-up reads it back, and a month change closes the hourly and daily files.
    if (flags & kRollDay) {
        // A failed commit is logged and its writes rolled back; the roll-up reads what is there.
        static_cast<void>(CommitBatch(reports.hourly));
        static_cast<void>(CommitBatch(reports.daily));
    }

    // The weekly and monthly files serve only the end of a day, a week or a month (each of
    // which sets the day bit); a half-hour or hour change leaves them closed.
    if ((flags & kRollDay) && LocalTm(last).tm_year + 1900 > 1990) {
        // A file that cannot be opened has logged why; the steps below look whether it is open.
        static_cast<void>(OpenPeriod(reports.weekly, last));
        static_cast<void>(OpenPeriod(reports.monthly, last));
    }
    if (forward && (flags & kRollDay)) {
        if (IsOpen(reports.daily)) {
            // A failed recomputation is logged; the roll-over goes on with the files as they are.
            static_cast<void>(ComputeDailyTotalReport(reports.daily, reports.daily.intervalStart));
            UpdatePeriodFiles(reports);
        }
        if (reports.clock) CleanStore(reports.abandoned, *reports.clock, LogOf(reports));
    }
    if (flags & kRollWeek) {
        if (forward && IsOpen(reports.weekly))  // logged when it fails, as above
            static_cast<void>(ComputeDailyTotalReport(reports.weekly, reports.weekly.intervalStart));
        StartNewPeriod(reports.weekly, t);
    }
    if (flags & kRollMonth) {
        if (forward && IsOpen(reports.monthly))  // logged when it fails, as above
            static_cast<void>(ComputeDailyTotalReport(reports.monthly, reports.monthly.intervalStart));
        StartNewPeriod(reports.hourly, t);
        StartNewPeriod(reports.daily, t);
        StartNewPeriod(reports.monthly, t);
    }
    if (flags & kRollHour) {
        SetInterval(reports.hourly, t);
        SetInterval(reports.daily, t);
    }
    if (flags & kRollHalfHour) SetHalfHour(reports.daily, t);
    if ((flags & kRollHour) && reports.hooks.writeEmptyRows && reports.hooks.systemStaffed &&
        reports.hooks.systemStaffed())
        reports.hooks.writeEmptyRows(reports.hourly);
    if ((flags & kRollDay) && IsOpen(reports.daily) && reports.hooks.writeEmptyRows)
        reports.hooks.writeEmptyRows(reports.daily);
    ClosePeriod(reports.weekly);
    ClosePeriod(reports.monthly);
    reports.lastRollOver = t;
}

}  // namespace mox
