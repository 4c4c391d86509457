// The handlers of the call events: a call is queued, presented, answered, released,
// abandoned, offered to other groups, made by an agent, transferred, taken out of the queue
// and put back, or moved to another queue. Each runs on the link thread under the live-state
// lock, called by DispatchEvent.
#pragma once

#include "link/link_context.h"
#include "link/link_event.h"
#include "platform/thread_annotations.h"

namespace mox {

// Type 3 (call, line, ignored, group, ignored, caller text). Caller holds the live-state lock.
void HandleCallQueued(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);
// Type 4 (call, ignored, text, line flag, line, group, ignored, caller text). Caller holds the live-state lock.
void HandleCallPresented(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);
// Type 5 (call, agent, set number, ignored). Caller holds the live-state lock.
void HandleCallAnswered(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);
// Type 6 (call, agent, ignored). Caller holds the live-state lock.
void HandleCallReleased(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);
// Type 7 (call). Caller holds the live-state lock.
void HandleCallAbandoned(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);
// Type 8 (call, group, offered group). Caller holds the live-state lock.
void HandleCallOverflowed(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);
// Type 9 (call, agent, ignored, line flag, line, group). Caller holds the live-state lock.
void HandleOutgoingCall(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);
// Type 10 (call, agent, target set). Caller holds the live-state lock.
void HandleTransferStarted(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);
// Type 13 (call, line, ...). Caller holds the live-state lock.
void HandleCallHeld(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);
// Type 17 (call, ...). Caller holds the live-state lock.
void HandleCallRequeued(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);
// Type 18 (call, from group, to group). Caller holds the live-state lock.
void HandleCallMoved(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);
// Type 19 (call, ignored). Caller holds the live-state lock.
void HandleCallHeldOnLine(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);

}  // namespace mox
