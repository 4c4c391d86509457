// Start and end of the report store, and the peak/total reset that clients request.
#pragma once

#include <ctime>

#include "core/log/logs.h"
#include "platform/clock.h"
#include "reports/report_set.h"
#include "reports/roll_over.h"

namespace mox {

// Sets the report clock to the last-exit time (or now when there is none), opens the server
// log and writes "MOXServer starting on %s.", opens the abandoned-call store and, unless the
// start time lies before 1971, the hourly and daily files for the start time. Returns 1 when
// the reports are ready, -1 when the store or either file cannot be opened. UI thread.
int StartReports(ReportSet& reports, Logs& logs, const Clock& clock);
// Closes the hourly and daily files and the abandoned-call store. UI thread.
void CloseReports(ReportSet& reports);
// Stores the report clock's time as the last-exit time (nothing before the clock is set).
void SaveReportClock(ReportSet& reports);

// Kind 3 of the queue: resets a group's peak rows (peakSelector 1) or running totals (any other
// value) in the daily file (reportFile 0), or in the weekly (1) or monthly (2) file of the
// current time, which is opened for it and closed again; any other file does nothing. UI thread.
void ResetPeakTotal(ReportSet& reports, int group, int peakSelector, int reportFile);

}  // namespace mox
