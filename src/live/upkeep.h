// Whole-state refreshes that no single event performs: the oldest waiting call of every group
// and the service levels.
#pragma once

#include "live/live_state.h"

namespace mox {

// Whether a call counts as waiting in its group's queue for the waiting-call and oldest-call
// refreshes: queued while the group was staffed, not answered, outgoing or out of the queue, on
// a line with a group.
bool IsCountedWaitingCall(const ActiveCall& call);

// After every call event: every record's oldest-call fields from the first waiting call of each
// group whose line exists; record 0 takes the group with the earliest one (the lowest group on a
// tie); then RecomputeServiceLevels. Caller holds the live-state lock.
void RefreshOldestCalls(LiveState& state);

// For every record: service = (inCall - late - abandoned) / inCall x 100 for the quarter, hour
// and day, 99 when nothing was offered, kept within 0..99; serviceHourCopy = serviceHour.
// Caller holds the live-state lock.
void RecomputeServiceLevels(LiveState& state);

}  // namespace mox
