// The "Total Report" of a daily, weekly or monthly file: per group the period totals (type 0)
// that the accounting writes, the running totals since the last reset (type 1) and the best
// period by inCall (type 2). Group 0 of the running totals and peaks holds the sums over all
// groups. UI thread.
#pragma once

#include <ctime>

#include "db/database.h"
#include "platform/status.h"
#include "reports/report_file.h"

namespace mox {

enum TotalRowType : int { kPeriodTotal = 0, kRunningTotal = 1, kPeak = 2 };

// Recomputes the running-total and peak rows for the period that holds `date` from the period
// totals in the file (in a daily file only those of the same weekday). Fails on a database
// failure (logged "Compute Daily Total Report: ") and, without a log line, for an hourly file.
Status ComputeDailyTotalReport(ReportFile& file, std::time_t date);

// Resets a group's running total (peak false) or peak (true) to zero with `now` as its date;
// resetting the running total also deletes the group's period totals of other periods than
// the file's current one. Fails on a database failure ("Reset Total Report: ").
Status ResetTotalReport(ReportFile& file, int group, bool peak, std::time_t now);

// Copies every "Total Report" row of `source` into the file, overwriting rows of the same key.
// Fails on a database failure ("Carry Over Total Report: ").
Status CarryOverTotalReport(ReportFile& file, Database& source);

}  // namespace mox
