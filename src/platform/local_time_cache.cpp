#include "platform/local_time_cache.h"

#include "platform/clock.h"

namespace mox {
namespace {

constexpr std::time_t kHour = 3600;

bool SameHour(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour;
}

bool SameOffset(const std::tm& a, const std::tm& b) { return a.tm_gmtoff == b.tm_gmtoff && a.tm_isdst == b.tm_isdst; }

// Makes the hour of t (whose fields are `fields`) the cached one when all its 3600 seconds
// are the local hour's, in order, and no other second is: the offset is the same at its first
// and its last second, which read HH:00:00 and HH:59:59, and the seconds just before and just
// after it lie in other local hours.
bool Cacheable(std::time_t start, const std::tm& fields, std::tm& first) {
    first = LocalTm(start);
    const std::tm last = LocalTm(start + kHour - 1);
    if (!SameHour(first, fields) || first.tm_min != 0 || first.tm_sec != 0 || !SameOffset(first, fields)) return false;
    if (!SameHour(last, fields) || last.tm_min != 59 || last.tm_sec != 59 || !SameOffset(last, fields)) return false;
    return !SameHour(LocalTm(start - 1), fields) && !SameHour(LocalTm(start + kHour), fields);
}

void Take(LocalTimeCache& cache, std::time_t t, const std::tm& fields) {
    if (t >= cache.plainFrom && t < cache.plainTo) return;
    cache.valid = false;
    const std::time_t start = t - fields.tm_min * 60 - fields.tm_sec;
    std::tm first;
    if (!Cacheable(start, fields, first)) {
        cache.plainFrom = start;
        cache.plainTo = start + kHour;
        return;
    }
    cache.hourStart = start;
    cache.hour = first;
    cache.valid = true;
}

bool Inside(const LocalTimeCache& cache, std::time_t t) {
    return cache.valid && t >= cache.hourStart && t - cache.hourStart < kHour;
}

}  // namespace

std::tm LocalTm(LocalTimeCache& cache, std::time_t t) {
    if (!Inside(cache, t)) {
        std::tm fields = LocalTm(t);
        Take(cache, t, fields);
        return fields;
    }
    const int into = static_cast<int>(t - cache.hourStart);
    std::tm fields = cache.hour;
    fields.tm_min = into / 60;
    fields.tm_sec = into % 60;
    return fields;
}

std::time_t MakeLocalTime(LocalTimeCache& cache, std::tm tm) {
    // Inside the cached hour a local time has exactly one instant, and a daylight-saving flag
    // that agrees with the hour's asks for no correction.
    if (cache.valid && SameHour(tm, cache.hour) && tm.tm_min >= 0 && tm.tm_min < 60 && tm.tm_sec >= 0 &&
        tm.tm_sec < 60 && (tm.tm_isdst < 0 || (tm.tm_isdst > 0) == (cache.hour.tm_isdst > 0)))
        return cache.hourStart + tm.tm_min * 60 + tm.tm_sec;
    const std::time_t t = mktime(&tm);
    if (t != static_cast<std::time_t>(-1)) static_cast<void>(LocalTm(cache, t));
    return t;
}

std::time_t FromLocalTm(LocalTimeCache& cache, std::tm tm) {
    tm.tm_isdst = -1;
    return MakeLocalTime(cache, tm);
}

}  // namespace mox
