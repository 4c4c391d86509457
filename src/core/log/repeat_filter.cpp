/*
 * Compares each line with the last different one and counts the copies; the caller does the
 * writing.
 */
#include "core/log/repeat_filter.h"

namespace mox {

std::string FlushRepeats(RepeatFilter& f) {
    uint64_t n = f.held;
    f.held = 0;
    if (n == 0) return {};
    if (n == 1) return f.last;
    return "last line repeated " + std::to_string(n) + " times";
}

namespace {

// FlushRepeats into the filter's own buffer, whose capacity every later flush reuses.
std::string_view FlushInto(RepeatFilter& f) {
    const uint64_t n = f.held;
    if (n == 0) return {};
    f.held = 0;
    if (n == 1) {
        f.flushed.assign(f.last);
    } else {
        f.flushed.assign("last line repeated ");
        f.flushed.append(std::to_string(n));
        f.flushed.append(" times");
    }
    return f.flushed;
}

}  // namespace

RepeatDecision FilterRepeat(RepeatFilter& f, std::string_view text, int64_t now) {
    RepeatDecision d;
    if (f.any && text == f.last) {
        if (f.held++ == 0) f.heldSince = now;
        d.write = false;
        // Checked only when a copy arrives: with the first held at 100, a copy at 130 brings the
        // summary out.
        if (now - f.heldSince >= kRepeatSummarySeconds) d.before = FlushInto(f);
        return d;
    }
    // Must come before `last` is replaced, because a single held copy is flushed from it.
    d.before = FlushInto(f);
    f.last.assign(text);
    f.any = true;
    return d;
}

}  // namespace mox
