// Start and end of the report files.
#pragma once

#include "core/log/logs.h"
#include "platform/clock.h"
#include "reports/report_set.h"

namespace mox {

// Sets the report clock to the start time, opens the server log and writes
// "MOXServer starting on %s.". Returns 1 when the reports are ready, -1 on failure. UI thread.
int StartReports(ReportSet& reports, Logs& logs, const Clock& clock);
// Closes the hourly and daily files. UI thread.
void CloseReports(ReportSet& reports);

}  // namespace mox
