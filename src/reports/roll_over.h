// The report clock moved by each accounted record, and the roll-over of the report files when
// a move crosses a half hour, an hour, a day, a week, a month or a year. UI thread, inside the
// queue drain.
#pragma once

#include <ctime>

#include "reports/report_set.h"

namespace mox {

// Moves the report clock to a record's time stamp before the record is accounted; 0 does
// nothing. A time older than the clock is logged "Out of order packet: ..." and processed all
// the same. A new day stores the time as the last-exit time; a new month ends every open
// sign-in period's detail row at the end of the clock's day and restarts the period on the
// first of the new month.
void AdvanceReportClock(ReportSet& reports, std::time_t t);

// The roll-over for `flags` (RollOverFlag bits) at time t, in its order: the weekly and
// monthly files opened for the last roll-over time; at a day's end the daily totals, the
// weekly and monthly files updated from the daily file and the abandoned-call clean-up; the
// week's and the month's totals and their new files; the new hour and half hour; the empty
// rows; the weekly and monthly files closed again. The roll-over goes on past failures, which
// the operations log themselves.
void RollOver(ReportSet& reports, int flags, std::time_t t);

}  // namespace mox
