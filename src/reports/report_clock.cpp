#include "reports/report_clock.h"

#include "platform/clock.h"

namespace mox {

void SetReportClock(ReportClock& clock, std::time_t t) {
    clock.time = t;
    clock.fields = LocalTm(t);
}

int RollOverFlags(const std::tm& from, const std::tm& to) {
    constexpr int kDayAndBelow = kRollHalfHour | kRollHour | kRollDay;
    int flags = 0;
    if (to.tm_mday != from.tm_mday) flags = kDayAndBelow;
    if (to.tm_hour != from.tm_hour)
        flags |= kRollHalfHour | kRollHour;
    else if (to.tm_min >= 30 && from.tm_min < 30)
        flags |= kRollHalfHour;
    if (to.tm_mon != from.tm_mon) flags |= kDayAndBelow | kRollMonth;
    if (to.tm_year != from.tm_year) {
        flags |= kDayAndBelow | kRollMonth;
        bool newYearsDayAfterWeekday =
            to.tm_year == from.tm_year + 1 && to.tm_mon == 0 && to.tm_mday == 1 && from.tm_wday != 6;
        if (!newYearsDayAfterWeekday) flags |= kRollWeek;
    } else if (to.tm_yday - to.tm_wday != from.tm_yday - from.tm_wday) {
        flags |= kRollWeek;
    }
    return flags;
}

}  // namespace mox
