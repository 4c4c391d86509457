// Holds back a storm of identical lines: the first is written, the copies after it are counted,
// and the count is written as "last line repeated N times" before the next different line,
// when the copies have been held for kRepeatSummarySeconds, or when the log closes. A single
// held copy is written again as itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mox {

inline constexpr int64_t kRepeatSummarySeconds = 30;

struct RepeatFilter {
    std::string last;
    bool any = false;       // false until the first line
    uint64_t held = 0;      // copies of `last` held back since it or the last summary was written
    int64_t heldSince = 0;  // when the first of the held copies came
    std::string flushed;    // the text of the last decision's `before`
};

// What the caller writes for one text, in order: `before` (when not empty), then the text
// itself when `write` is set. `before` views the filter and holds until its next decision.
struct RepeatDecision {
    std::string_view before;
    bool write = true;
};

// Decides for `text` arriving at `now` (seconds). The caller holds the log's own lock.
RepeatDecision FilterRepeat(RepeatFilter& f, std::string_view text, int64_t now);
// The line that reports the held copies (empty when none are held); clears the count.
std::string FlushRepeats(RepeatFilter& f);

}  // namespace mox
