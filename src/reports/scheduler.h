// Start and end of the report files, and the report clock that records move.
#pragma once

#include <ctime>

#include "core/log/logs.h"
#include "platform/clock.h"
#include "reports/report_set.h"

namespace mox {

// Sets the report clock to the start time, opens the server log, writes
// "MOXServer starting on %s." and opens the hourly and daily files for the start time.
// Returns 1 when the reports are ready, -1 on failure. UI thread.
int StartReports(ReportSet& reports, Logs& logs, const Clock& clock);
// Moves the report clock to a record's time stamp before the record is accounted; 0 does
// nothing. The roll-over of periods hooks in here. UI thread.
void AdvanceReportClock(ReportSet& reports, std::time_t t);
// Closes the hourly and daily files. UI thread.
void CloseReports(ReportSet& reports);

}  // namespace mox
