// The report clock: the time of the last accounted record. Report periods follow the time
// stamps of the records, not the wall clock, so the flags of a move are a pure function of
// the two times.
#pragma once

#include <ctime>

namespace mox {

// Bits of a roll-over: which periods a move of the report clock closes.
enum RollOverFlag : int {
    kRollHalfHour = 1,
    kRollHour = 2,
    kRollDay = 4,
    kRollWeek = 8,
    kRollMonth = 16,
};

struct ReportClock {
    std::time_t time = 0;  // seconds since 1970 of the last accounted record, or the start time
    std::tm fields{};      // the same time in local calendar fields
};

void SetReportClock(ReportClock& clock, std::time_t t);
// The same with t's local fields already in hand.
void SetReportClock(ReportClock& clock, std::time_t t, const std::tm& fields);

// The roll-over flags of a move from `from` to `to` (local calendar fields):
// a new day of month gives half-hour, hour and day; a new hour gives half-hour and hour; the
// minute crossing 30 within the hour gives half-hour; a new month or year gives half-hour,
// hour, day and month. A move into another week (weeks run from Sunday to Saturday) gives the
// week bit, whatever the distance and across a year end too.
int RollOverFlags(const std::tm& from, const std::tm& to);

}  // namespace mox
