// The clock step's roll-overs of the live counters (quarter hour, hour, midnight), done under
// the live-state lock. The UI thread waits for the lock as the link thread does; a roll-over
// that cannot have it in time is kept and done first at the next tick, so that a busy second
// never leaves an hour unshifted or a day unzeroed.
#pragma once

#include "core/log/server_log.h"
#include "live/live_state.h"

namespace mox {

struct PendingRollOvers {
    bool day = false;      // StartDay
    int hours = 0;         // StartHour, once per hour change not yet done
    bool quarter = false;  // StartQuarter
};

inline constexpr const char* kRollOverWaitText = "Clock Step - Live state busy, counters rolled over at the next tick";

// Runs the pending roll-overs in their order (the day, then the hours, then the quarter) and
// clears them; true when they were done. When the live-state lock cannot be had within the
// link's wait, writes kRollOverWaitText and keeps them all. UI thread.
bool ApplyRollOvers(PendingRollOvers& pending, LiveState& live, ServerLog& log);

}  // namespace mox
