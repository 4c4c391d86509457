// The date-time value shared by every subsystem: days since 30 December 1899 as a double,
// the fraction being the time of day, with a status. Differences are spans in days.
#pragma once

#include <cstdint>
#include <ctime>

namespace mox {

struct DateTime {
    enum class Status : uint8_t { Valid, Invalid, Null };

    double days = 0.0;
    Status status = Status::Valid;

    bool IsValid() const { return status == Status::Valid; }
    // Valid and not the zero date: a time that was never set reads as 30 December 1899, which
    // is as unknown as an invalid one.
    bool IsSet() const { return IsValid() && days != 0.0; }
    static DateTime Invalid() { return DateTime{0.0, Status::Invalid}; }
    static DateTime NullValue() { return DateTime{0.0, Status::Null}; }

    // From local calendar fields; fields out of range (month 13, 31 February, ...) give Invalid.
    static DateTime FromFields(int year, int month, int day, int hour, int minute, int second);
    // From seconds since 1970, taken as local time.
    static DateTime FromTimeT(std::time_t t);
    // Seconds since 1970 of this local date-time (mktime); -1 when not valid.
    std::time_t ToTimeT() const;
    // Local calendar fields (tm_year since 1900, tm_mon 0-based, tm_wday, tm_yday filled).
    bool ToFields(std::tm& out) const;

    // Adds whole seconds; an invalid value stays invalid.
    DateTime PlusSeconds(double seconds) const;

    friend bool operator==(const DateTime& a, const DateTime& b) {
        return a.status == b.status && a.days == b.days;
    }
};

// A span between two date-times in days, as the live state keeps it (previousStateSpan, ...).
// Not valid when either end was not.
struct TimeSpan {
    double days = 0.0;
    bool valid = true;
};
TimeSpan SpanBetween(const DateTime& from, const DateTime& to);
// Whole seconds of a span by the rule of SpanSeconds; 0 for a span that is not valid.
int32_t WholeSeconds(const TimeSpan& span);

// Whole seconds from `from` to `to`: the span in seconds plus 1/172800, truncated toward
// zero. Negative when `to` is earlier; 0 when either value is not valid.
int32_t SpanSeconds(const DateTime& from, const DateTime& to);
// The same span as its absolute value, as call records count it.
int32_t AbsSpanSeconds(const DateTime& from, const DateTime& to);

}  // namespace mox
