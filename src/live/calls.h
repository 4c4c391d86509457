// Calls in progress: lookups and changes.
#pragma once

#include <string_view>

#include "live/live_state.h"
#include "platform/thread_annotations.h"

namespace mox {

// The lookups take no walk of the list; "first" is first in the list's order.
// The first call with this id, or nullptr. Caller holds the live-state lock.
ActiveCall* FindCall(LiveState& state, int32_t callId) REQUIRES(state.lock);
// The callId of the first call on this line, or -1. Caller holds the live-state lock.
int32_t FindCallByLine(LiveState& state, int32_t lineId) REQUIRES(state.lock);
// The first call of the agent other than `skipCallId` (by callAgentId), or nullptr. Caller
// holds the live-state lock.
ActiveCall* FindOtherCallOfAgent(LiveState& state, int32_t agentId, int32_t skipCallId) REQUIRES(state.lock);
// Caller holds the live-state lock.
bool CallExists(LiveState& state, int32_t callId) REQUIRES(state.lock);
// Whether this very record is still in the call list. Caller holds the live-state lock.
bool CallInList(const LiveState& state, const ActiveCall* call) REQUIRES(state.lock);

// A call's number and agent change only here, so that the lookups above stay true; when memory
// runs out the old value stays. Caller holds the live-state lock.
void RenumberCall(LiveState& state, ActiveCall& call, int32_t callId) REQUIRES(state.lock);
void SetCallAgent(LiveState& state, ActiveCall& call, int32_t agentId) REQUIRES(state.lock);

// Appends a queued call, or re-initialises the call with this id in place. `lineId` 0 means no
// line, `group` 0 no group. nullptr when memory runs out (a call that was re-initialised is
// then removed). Caller holds the live-state lock.
ActiveCall* CreateCall(LiveState& state, int32_t callId, int32_t lineId, int32_t group, std::string_view callerText,
                       const DateTime& eventTime) REQUIRES(state.lock);
// Caller holds the live-state lock.
void SetCallState(LiveState& state, int32_t callId, int32_t callState, const DateTime& eventTime) REQUIRES(state.lock);
// Unlinks and frees the call. Caller holds the live-state lock.
void DeleteCall(LiveState& state, int32_t callId) REQUIRES(state.lock);
// Caller holds the live-state lock.
void ClearOverflowGroups(ActiveCall& call);

}  // namespace mox
