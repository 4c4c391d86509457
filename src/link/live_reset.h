// The live-state reset after a lost link without numbered mode, at exit, and on the CC's
// re-synchronisation request: every signed-in agent is signed out with its records, every
// line goes idle, every call and every waiting acknowledgement is dropped, and the counters
// of the moment start again.
#pragma once

#include "link/link_context.h"
#include "platform/thread_annotations.h"

namespace mox {

// Takes the live-state lock (waiting up to 5000 ms) and resets; signals the agents-logged-out
// event. False, with a server-log line and nothing changed or signalled, when the lock could
// not be had.
bool ResetLiveState(LinkContext& ctx);
// The same for a caller that holds the live-state lock already (the re-synchronisation
// handler). Caller holds the live-state lock.
void ResetLiveStateLocked(LinkContext& ctx) REQUIRES(ctx.live.lock);

}  // namespace mox
