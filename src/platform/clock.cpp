/*
 * Converts between time_t and local calendar fields or text through the C library.
 */
#include "platform/clock.h"

#include <string>

namespace mox {

std::tm LocalTm(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::time_t FromLocalTm(std::tm tm) {
    // Negative makes mktime ignore the caller's daylight-saving flag.
    tm.tm_isdst = -1;
    return mktime(&tm);
}

std::string FormatLocalTime(std::time_t t, const char* format) {
    std::tm tm = LocalTm(t);
    char buf[128];
    size_t n = strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

}  // namespace mox
