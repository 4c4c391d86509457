#include "platform/datetime.h"

#include <cmath>

namespace mox {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yy + (m <= 2));
}

constexpr long long kDaysFrom1899To1970 = 25569;  // 30 Dec 1899 .. 1 Jan 1970
constexpr double kEpsilon = 1.0 / 172800.0;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

DateTime DateTime::FromFields(int year, int month, int day, int hour, int minute, int second) {
    static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return Invalid();
    int mdays = kMonthDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
    if (day > mdays) return Invalid();
    double whole = static_cast<double>(DaysFromCivil(year, month, day) + kDaysFrom1899To1970);
    double frac = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Before 1899-12-30 the fraction counts away from zero, as in the classic date format.
    return DateTime{whole >= 0 ? whole + frac : whole - frac, Status::Valid};
}

DateTime DateTime::FromTimeT(std::time_t t) {
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return Invalid();
    return FromFields(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

bool DateTime::ToFields(std::tm& out) const {
    if (!IsValid()) return false;
    double whole = std::trunc(days);
    double frac = std::fabs(days - whole);
    long long secs = std::llround(frac * 86400.0);
    long long day = static_cast<long long>(whole);
    if (secs >= 86400) {
        secs -= 86400;
        day += days >= 0 ? 1 : -1;
    }
    int y;
    unsigned m, d;
    CivilFromDays(day - kDaysFrom1899To1970, y, m, d);
    out = std::tm{};
    out.tm_year = y - 1900;
    out.tm_mon = static_cast<int>(m) - 1;
    out.tm_mday = static_cast<int>(d);
    out.tm_hour = static_cast<int>(secs / 3600);
    out.tm_min = static_cast<int>(secs / 60 % 60);
    out.tm_sec = static_cast<int>(secs % 60);
    long long dayIndex = day - kDaysFrom1899To1970;  // 1970-01-01 was a Thursday
    out.tm_wday = static_cast<int>(((dayIndex % 7) + 11) % 7);
    out.tm_yday = static_cast<int>(dayIndex - DaysFromCivil(y, 1, 1));
    out.tm_isdst = -1;
    return true;
}

std::time_t DateTime::ToTimeT() const {
    std::tm tm{};
    if (!ToFields(tm)) return -1;
    return mktime(&tm);
}

DateTime DateTime::PlusSeconds(double seconds) const {
    if (!IsValid()) return *this;
    std::tm tm{};
    ToFields(tm);
    // Work on the linear day count so the sign convention before 1899 does not matter here.
    double linear = static_cast<double>(DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
                                        kDaysFrom1899To1970) +
                    (tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec) / 86400.0 + seconds / 86400.0;
    double whole = std::floor(linear);
    double frac = linear - whole;
    return DateTime{whole >= 0 ? linear : whole - frac, Status::Valid};
}

TimeSpan SpanBetween(const DateTime& from, const DateTime& to) {
    if (!from.IsValid() || !to.IsValid()) return TimeSpan{0.0, false};
    return TimeSpan{to.days - from.days, true};
}

int32_t WholeSeconds(const TimeSpan& span) {
    if (!span.valid) return 0;
    // The span in seconds plus 1/172800, truncated toward zero: the small addend keeps a span
    // of whole seconds whose double difference falls just short from losing a second. A
    // negative span is counted like its absolute value, so that both directions agree.
    double secs = span.days * 86400.0;
    double whole = std::trunc(std::fabs(secs) + kEpsilon);
    // A span from a zero date-time (1899) to today is beyond 32 bits; such spans saturate
    // instead of wrapping into nonsense.
    if (whole > 2147483647.0) whole = 2147483647.0;
    return static_cast<int32_t>(secs < 0 ? -whole : whole);
}

int32_t SpanSeconds(const DateTime& from, const DateTime& to) { return WholeSeconds(SpanBetween(from, to)); }

int32_t AbsSpanSeconds(const DateTime& from, const DateTime& to) {
    int32_t s = SpanSeconds(from, to);
    return s < 0 ? -s : s;
}

}  // namespace mox
