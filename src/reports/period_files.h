// The end of a day in the weekly and monthly files: the sum steps in one transaction, then
// the half-hour summary rows, the detail-agent rows and the period totals of the range copied
// from the daily file. UI thread.
#pragma once

#include <ctime>

#include "platform/status.h"
#include "reports/report_file.h"

namespace mox {

struct ReportSet;

// With d the daily file's current interval start: runs the four steps below on the open
// weekly file for d's week (Sunday 00:00:00 to Saturday 23:59:59), then on the open monthly
// file for d's month.
void UpdatePeriodFiles(ReportSet& reports);

// Logs "Updating Weekly Report (%s - %s)." (or Monthly), then runs the ten sum steps inside one
// transaction on the target: Ok after the commit; Failed after a failure, which rolls back every
// write of the steps and is logged "Sum Report All: DB error, rolling back; ...".
Status SumReportAll(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to);

// Each in a transaction of its own on the target; a database failure ends the copy with its
// log line ("Insert Summary Table to <path>: ...", "Insert Detail Agent Table to <path>: ...",
// "Update Total Report Using Daily: ...") and fails.
Status InsertSummaryTable(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to);
Status InsertDetailAgentTable(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to);
Status UpdateTotalReportUsingDaily(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to);

}  // namespace mox
