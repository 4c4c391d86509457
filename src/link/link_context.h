// What the link thread and the event handlers work on, owned by the running server (and by
// each test that drives the link).
#pragma once

#include "link/link_state.h"
#include "live/live_state.h"
#include "live/upkeep.h"
#include "platform/event.h"

namespace mox {

struct LinkContext {
    LiveState& live;
    LinkState& link;
    // Signalled by every live-state reset; the exit path waits for it.
    AutoResetEvent& agentsLoggedOut;
    // The hour and day totals of the report store, for the counter restore.
    CounterTotalsSource totals;
};

}  // namespace mox
