/*
 * Converts one column value between its stored kinds and the type a caller asks for, and converts
 * dates to and from the fixed-width text kept in date columns. The As methods switch on the
 * value's kind and read just the member that kind uses, falling through to zero or empty text for
 * null. Text and dates meet in two places: AsText formats a Date through FormatDbDate, and AsDate
 * parses Text through ParseDbDate.
 */
#include "db/db_types.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/saturate.h"

namespace mox {
namespace {

// Leading decimal number of a text (blanks and a sign allowed), 0 when there is none.
int64_t LeadingInt(const std::string& s) {
    return std::strtoll(s.c_str(), nullptr, 10);
}

// Reads exactly count digits at p. On failure neither p nor out changes; on success p stands just
// past the digits, ready for the separator.
bool ReadDigits(std::string_view t, size_t& p, size_t count, int& out) {
    if (p + count > t.size()) return false;
    int v = 0;
    for (size_t k = 0; k < count; ++k) {
        char c = t[p + k];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    p += count;
    out = v;
    return true;
}

}  // namespace

int64_t DbValue::AsInt() const {
    switch (kind) {
        case Kind::Int: return i;
        // A stored real beyond what 64 bits hold (a hand-edited configuration) is held at the
        // limit rather than converted with undefined behaviour.
        case Kind::Double: return std::isfinite(d) ? ClampToInt64(d) : 0;
        case Kind::Text: return LeadingInt(s);
        case Kind::Date: return std::isfinite(d) ? ClampToInt64(d) : 0;
        case Kind::Null: break;
    }
    return 0;
}

double DbValue::AsDouble() const {
    switch (kind) {
        case Kind::Int: return static_cast<double>(i);
        case Kind::Double:
        case Kind::Date: return d;
        case Kind::Text: return std::strtod(s.c_str(), nullptr);
        case Kind::Null: break;
    }
    return 0.0;
}

std::string DbValue::AsText() const {
    switch (kind) {
        case Kind::Int: return std::to_string(i);
        case Kind::Double: {
            char buf[32];
            // Fifteen significant digits print 0.1 as "0.1" rather than its binary expansion; the
            // longest result, such as "-1.23456789012345e-308", fits the buffer.
            std::snprintf(buf, sizeof buf, "%.15g", d);
            return buf;
        }
        case Kind::Text: return s;
        case Kind::Date: return FormatDbDate(DateTime{d, DateTime::Status::Valid});
        case Kind::Null: break;
    }
    return {};
}

DateTime DbValue::AsDate() const {
    switch (kind) {
        case Kind::Null: return DateTime::NullValue();
        case Kind::Date:
        case Kind::Double: return DateTime{d, DateTime::Status::Valid};
        case Kind::Int: return DateTime{static_cast<double>(i), DateTime::Status::Valid};
        case Kind::Text: return ParseDbDate(s);
    }
    return DateTime::Invalid();
}

std::string FormatDbDate(const DateTime& d) {
    std::tm tm{};
    if (!d.ToFields(tm)) return {};
    int year = tm.tm_year + 1900;
    // Keeps both halves of the year within two digits: 2024 is written as 20 and 24.
    if (year < 0 || year > 9999) return {};
    // Written by hand: this runs for every key of every seek of the report writers.
    char buf[19];
    auto two = [&](int at, int v) {
        buf[at] = static_cast<char>('0' + v / 10);
        buf[at + 1] = static_cast<char>('0' + v % 10);
    };
    two(0, year / 100);
    two(2, year % 100);
    buf[4] = '-';
    two(5, tm.tm_mon + 1);
    buf[7] = '-';
    two(8, tm.tm_mday);
    buf[10] = ' ';
    two(11, tm.tm_hour);
    buf[13] = ':';
    two(14, tm.tm_min);
    buf[16] = ':';
    two(17, tm.tm_sec);
    // The buffer has no terminator, so the length must be passed.
    return std::string(buf, sizeof buf);
}

DateTime ParseDbDate(std::string_view t) {
    size_t p = 0;
    int y = 0, mo = 0, da = 0, h = 0, mi = 0, se = 0;
    // Each bounds test must precede its t[p++], and ReadDigits has already moved p onto the
    // separator.
    if (!ReadDigits(t, p, 4, y) || p >= t.size() || t[p++] != '-' || !ReadDigits(t, p, 2, mo) ||
        p >= t.size() || t[p++] != '-' || !ReadDigits(t, p, 2, da))
        return DateTime::Invalid();
    if (p < t.size()) {
        if (t[p] != ' ' && t[p] != 'T') return DateTime::Invalid();
        ++p;
        if (!ReadDigits(t, p, 2, h) || p >= t.size() || t[p++] != ':' || !ReadDigits(t, p, 2, mi))
            return DateTime::Invalid();
        if (p < t.size()) {
            if (t[p++] != ':' || !ReadDigits(t, p, 2, se)) return DateTime::Invalid();
            // Fractions of a second, as other SQLite clients may write them, are dropped.
            if (p < t.size() && t[p] != '.') return DateTime::Invalid();
        }
    }
    // Parts not given stay 0: "2024-03-05" is midnight and "2024-03-05 14:07" has second 0.
    return DateTime::FromFields(y, mo, da, h, mi, se);
}

}  // namespace mox
