#include "app/live_roll_overs.h"

#include <algorithm>

#include "live/upkeep.h"
#include "platform/locks.h"

namespace mox {

bool ApplyRollOvers(PendingRollOvers& pending, LiveState& live, ServerLog& log) {
    if (!pending.day && pending.hours == 0 && !pending.quarter) return true;
    TimedLock lock(live.lock, wait::kLiveStateLink);
    if (!lock) {
        WriteServerLog(log, kRollOverWaitText);
        return false;
    }
    if (pending.day) StartDay(live);
    // Two shifts leave the previous hour empty; more change nothing further.
    for (int i = 0; i < std::min(pending.hours, 2); ++i) StartHour(live);
    if (pending.quarter) StartQuarter(live);
    pending = PendingRollOvers{};
    return true;
}

}  // namespace mox
