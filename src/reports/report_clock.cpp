#include "reports/report_clock.h"

#include "platform/clock.h"

namespace mox {

void SetReportClock(ReportClock& clock, std::time_t t) { SetReportClock(clock, t, LocalTm(t)); }

void SetReportClock(ReportClock& clock, std::time_t t, const std::tm& fields) {
    clock.time = t;
    clock.fields = fields;
}

namespace {

// The day number of the Sunday that begins the week of local calendar fields: days since
// 1 January 1970 of the date (proleptic Gregorian), less the weekday.
long WeekNumber(const std::tm& t) {
    long y = t.tm_year + 1900L;
    const long m = t.tm_mon + 1L;
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.tm_mday - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 - t.tm_wday;
}

}  // namespace

int RollOverFlags(const std::tm& from, const std::tm& to) {
    constexpr int kDayAndBelow = kRollHalfHour | kRollHour | kRollDay;
    int flags = 0;
    if (to.tm_mday != from.tm_mday) flags = kDayAndBelow;
    if (to.tm_hour != from.tm_hour)
        flags |= kRollHalfHour | kRollHour;
    else if (to.tm_min >= 30 && from.tm_min < 30)
        flags |= kRollHalfHour;
    if (to.tm_mon != from.tm_mon || to.tm_year != from.tm_year) flags |= kDayAndBelow | kRollMonth;
    // Any move into another Sunday-to-Saturday week, a year end or a long jump included. The
    // same day (the fields the week number is made of) is the same week, which is what nearly
    // every record asks.
    const bool sameDay = to.tm_mday == from.tm_mday && to.tm_mon == from.tm_mon && to.tm_year == from.tm_year &&
                         to.tm_wday == from.tm_wday;
    if (!sameDay && WeekNumber(to) != WeekNumber(from)) flags |= kRollWeek;
    return flags;
}

}  // namespace mox
