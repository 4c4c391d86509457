// The event catalogue: the dispatcher and the handlers of the agent, list and link events.
// The call events have their own handlers (call_events.h). Every handler runs on the link
// thread under the live-state lock and ignores, without a message, an event whose numbers
// are out of range or name an agent, line or call that does not exist.
#pragma once

#include "link/link_context.h"
#include "link/link_event.h"
#include "platform/thread_annotations.h"

namespace mox {

// Hands the event to the handler of its type; a type without one writes "Unknown event type
// from CC: %d" to the UI log. Caller holds the live-state lock.
void DispatchEvent(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);

// Type 1 (agent, group, level, set number). Caller holds the live-state lock.
void HandleAgentSignIn(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);
// Type 2 (agent, group). Caller holds the live-state lock.
void HandleAgentSignOut(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);
// Type 12 (agent, level). Caller holds the live-state lock.
void HandleAgentLevel(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);
// Type 14 (agent, reason). Caller holds the live-state lock.
void HandleAgentBusy(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);
// Type 15 (agent, kind). Caller holds the live-state lock.
void HandleAgentBusyEnd(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);
// Type 16 (agent, ignored). Caller holds the live-state lock.
void HandleWrapUpEnd(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);
// Type 40 (text). Caller holds the live-state lock.
void HandleHeartbeat(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);
// Type 41 (agent, name). Caller holds the live-state lock.
void HandleAgentListEntry(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);
// Type 42 (line, name, group). Caller holds the live-state lock.
void HandleLineListEntry(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);
// Type 43 (group, name). Caller holds the live-state lock.
void HandleQueueListEntry(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);
// Type 44 (two fields and the event number). Caller holds the live-state lock.
void HandleResynchRequest(LinkContext& ctx, const LinkEvent& event) REQUIRES(ctx.live.lock);

// The first call other than the agent's current one that the agent holds as an outgoing call
// on a line, or nullptr: where an agent goes after a wrap-up or a transfer. Caller holds the
// live-state lock.
ActiveCall* OtherOutgoingLineCall(LiveState& state, const AgentRecord& agent) REQUIRES(state.lock);

}  // namespace mox
