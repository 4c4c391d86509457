// Local-time conversions for a stream of times that mostly fall in the same hour: the drain
// converts the time of every record (the report clock, the keys of detail rows, the log
// line), and asking the C library each time costs more than the rest of the record's
// accounting. The cache keeps one local hour whose seconds map one to one onto the local
// clock (no change of offset, no leap second, not repeated or skipped at a change of
// offset); inside it the answers are worked out from the hour's fields, outside it the
// library is asked and the cache moves to the new hour. The answers are always exactly what
// LocalTm and mktime give. One cache per thread of use; the time zone must not change while
// a cache is in use.
#pragma once

#include <ctime>

namespace mox {

struct LocalTimeCache {
    bool valid = false;
    std::time_t hourStart = 0;  // the first second of the cached local hour
    std::tm hour{};             // its local fields (minute and second 0)
    // An hour that could not be cached (it holds a change of offset): the library answers
    // for its times without another look at whether the cache could take them.
    std::time_t plainFrom = 0, plainTo = 0;
};

// LocalTm(t).
std::tm LocalTm(LocalTimeCache& cache, std::time_t t);
// FromLocalTm(tm): mktime with the library choosing daylight saving time.
std::time_t FromLocalTm(LocalTimeCache& cache, std::tm tm);
// mktime(&tm) with tm.tm_isdst as given (negative: the library chooses).
std::time_t MakeLocalTime(LocalTimeCache& cache, std::tm tm);

}  // namespace mox
