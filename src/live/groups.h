// Group lookups.
#pragma once

#include <string_view>

#include "live/live_state.h"
#include "platform/thread_annotations.h"

namespace mox {

// Whether n is a group 1..50.
inline bool IsGroupNumber(int32_t n) { return n >= 1 && n <= kGroupCount; }
// The group's name ("System" for 0); "" outside 0..50. Caller holds the live-state lock.
std::string_view GroupName(const LiveState& state, int32_t group) REQUIRES(state.lock);

}  // namespace mox
