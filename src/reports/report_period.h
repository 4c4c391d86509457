// Report periods: the kinds of report file, the interval start of a date for each kind, and
// where each period's file lies under the report directory.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/local_time_cache.h"

namespace mox {

enum class PeriodType : int { Hourly = 1, Daily = 2, Weekly = 3, Monthly = 4 };

// The start of the interval that holds t: the hour, the day, the Sunday at or before t, or the
// first of the month, each at 00 minutes and seconds (local time).
std::time_t IntervalStart(PeriodType kind, std::time_t t);
// The hour start of t, plus 30 minutes from minute 30 on.
std::time_t HalfHourStart(std::time_t t);
// Sunday 00:00:00 of t's week (weeks start on Sunday).
std::time_t WeekStart(std::time_t t);
// The first of t's month at 00:00:00.
std::time_t MonthStart(std::time_t t);
// The day of week of t, 1 = Sunday .. 7 = Saturday.
int DayOfWeek(std::time_t t);

// The stored text of a local date-time key, "YYYY-MM-DD HH:MM:SS", in a buffer of its own, so
// that the writers need no heap for the dates they write.
struct DateKey {
    char text[32] = {};
    size_t size = 0;
    std::string_view View() const { return {text, size}; }
};
DateKey DateKeyOf(const std::tm& local);
// DateKeyOf(LocalTm(t)), with the conversion taken through the cache.
DateKey DateKeyOf(LocalTimeCache& cache, std::time_t t);

struct PeriodLocation {
    std::string directory;  // "./stats/2002/03"
    std::string fileName;   // "D0302.MDB"
    std::string path;       // directory + "/" + file name
};

// The file of the period of `kind` that holds t. `reportDir` is a prefix ending in '/'.
PeriodLocation LocatePeriodFile(const std::string& reportDir, PeriodType kind, std::time_t t);

}  // namespace mox
