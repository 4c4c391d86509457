/*
 * Turns a time into the local start of its reporting interval, into a fixed-width date key, and
 * into the report file that holds it. The interval functions share one path: break the time into
 * local fields, clear or move some of them, and convert back with FromLocalTm. LocatePeriodFile
 * builds on WeekStart for weekly files, so the file name and the week boundary come from the same
 * Sunday. No state is kept here; the one cache in use belongs to the caller.
 */
#include "reports/report_period.h"

#include <algorithm>
#include <cstdio>

#include "platform/clock.h"
#include "platform/format.h"

namespace mox {
namespace {

std::time_t AtMidnight(std::tm tm) {
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    // The daylight-saving flag copied from t may not hold at midnight of the same or another day,
    // so -1 has the conversion work it out again.
    tm.tm_isdst = -1;
    return FromLocalTm(tm);
}

}  // namespace

std::time_t WeekStart(std::time_t t) {
    std::tm tm = LocalTm(t);
    // The day may fall to zero or below: Wednesday the 2nd gives 2 - 3 = -1. The conversion in
    // AtMidnight has to carry that into the month before.
    tm.tm_mday -= tm.tm_wday;
    return AtMidnight(tm);
}

std::time_t MonthStart(std::time_t t) {
    std::tm tm = LocalTm(t);
    tm.tm_mday = 1;
    return AtMidnight(tm);
}

int DayOfWeek(std::time_t t) { return LocalTm(t).tm_wday + 1; }

std::time_t IntervalStart(PeriodType kind, std::time_t t) {
    switch (kind) {
        case PeriodType::Hourly: {
            std::tm tm = LocalTm(t);
            tm.tm_min = tm.tm_sec = 0;
            tm.tm_isdst = -1;
            return FromLocalTm(tm);
        }
        case PeriodType::Daily: return AtMidnight(LocalTm(t));
        case PeriodType::Weekly: return WeekStart(t);
        case PeriodType::Monthly: return MonthStart(t);
    }
    // Reached for a value outside the enum, which gets its own time back unrounded.
    return t;
}

std::time_t HalfHourStart(std::time_t t) {
    std::tm tm = LocalTm(t);
    tm.tm_min = tm.tm_min >= 30 ? 30 : 0;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return FromLocalTm(tm);
}

namespace {

// Fills from the right, so 7 in width 2 gives "07". Higher digits that don't fit are dropped, a
// negative value would give characters below '0', and no terminator is written.
char* Digits(char* to, int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) to[i] = static_cast<char>('0' + value % 10);
    return to + width;
}

}  // namespace

DateKey DateKeyOf(const std::tm& tm) {
    DateKey key;
    const int year = tm.tm_year + 1900;
    // Digits can only take values that fit their width. The month stops at 98 because 1 is added
    // before it is printed.
    const bool plain = year >= 0 && year <= 9999 && tm.tm_mon >= 0 && tm.tm_mon < 99 && tm.tm_mday >= 0 &&
                       tm.tm_mday < 100 && tm.tm_hour >= 0 && tm.tm_hour < 100 && tm.tm_min >= 0 && tm.tm_min < 100 &&
                       tm.tm_sec >= 0 && tm.tm_sec < 100;
    if (!plain) {
        int n = std::snprintf(key.text, sizeof key.text, "%04d-%02d-%02d %02d:%02d:%02d", year, tm.tm_mon + 1,
                              tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        // snprintf returns the full length even when it cut the text, so the size is held to the
        // 31 characters the buffer can carry.
        key.size = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof key.text - 1);
        return key;
    }
    char* p = Digits(key.text, year, 4);
    *p++ = '-';
    p = Digits(p, tm.tm_mon + 1, 2);
    *p++ = '-';
    p = Digits(p, tm.tm_mday, 2);
    *p++ = ' ';
    p = Digits(p, tm.tm_hour, 2);
    *p++ = ':';
    p = Digits(p, tm.tm_min, 2);
    *p++ = ':';
    p = Digits(p, tm.tm_sec, 2);
    key.size = static_cast<size_t>(p - key.text);
    return key;
}

DateKey DateKeyOf(LocalTimeCache& cache, std::time_t t) { return DateKeyOf(LocalTm(cache, t)); }

PeriodLocation LocatePeriodFile(const std::string& reportDir, PeriodType kind, std::time_t t) {
    PeriodLocation loc;
    if (kind == PeriodType::Weekly) {
        // A week is filed under its Sunday, even when most of its days fall in the next year.
        std::tm w = LocalTm(WeekStart(t));
        loc.directory = Format("%s%04d", reportDir.c_str(), w.tm_year + 1900);
        loc.fileName = Format("W%02d%02d%02d.MDB", w.tm_mday, w.tm_mon + 1, (w.tm_year + 1900) % 100);
    } else {
        std::tm tm = LocalTm(t);
        // Hourly and daily files also cover a whole month: their names carry month and year but no
        // day, as in "H0302.MDB" for March 2002.
        const char prefix = kind == PeriodType::Hourly ? 'H' : kind == PeriodType::Daily ? 'D' : 'M';
        loc.directory = Format("%s%04d/%02d", reportDir.c_str(), tm.tm_year + 1900, tm.tm_mon + 1);
        loc.fileName = Format("%c%02d%02d.MDB", prefix, tm.tm_mon + 1, (tm.tm_year + 1900) % 100);
    }
    loc.path = loc.directory + "/" + loc.fileName;
    return loc;
}

}  // namespace mox
