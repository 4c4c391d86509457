/*
 * Finds, creates, changes and removes the calls in progress. Lookups use the list's indexes on
 * call number, line and agent, so those three fields are written only through the list, while the
 * others are set directly. CreateCall fills a record, SetCallState keeps its current state and the
 * one before, and DeleteCall frees it.
 */
#include "live/calls.h"

#include <new>

#include "live/lines.h"
#include "platform/text.h"

namespace mox {

ActiveCall* FindCall(LiveState& state, int32_t callId) { return state.calls.First<&ActiveCall::callId>(callId); }

int32_t FindCallByLine(LiveState& state, int32_t lineId) {
    const ActiveCall* c = state.calls.First<&ActiveCall::callLineId>(lineId);
    return c ? c->callId : -1;
}

ActiveCall* FindOtherCallOfAgent(LiveState& state, int32_t agentId, int32_t skipCallId) {
    return state.calls.FirstWhere<&ActiveCall::callAgentId>(agentId,
                                                            [&](const ActiveCall& c) { return c.callId != skipCallId; });
}

bool CallExists(LiveState& state, int32_t callId) { return FindCall(state, callId) != nullptr; }

bool CallInList(const LiveState& state, const ActiveCall* call) { return state.calls.Contains(call); }

void RenumberCall(LiveState& state, ActiveCall& call, int32_t callId) {
    static_cast<void>(state.calls.TrySet<&ActiveCall::callId>(call, callId));
}

void SetCallAgent(LiveState& state, ActiveCall& call, int32_t agentId) {
    static_cast<void>(state.calls.TrySet<&ActiveCall::callAgentId>(call, agentId));
}

ActiveCall* CreateCall(LiveState& state, int32_t callId, int32_t lineId, int32_t group, std::string_view callerText,
                       const DateTime& eventTime) {
    ActiveCall* call = FindCall(state, callId);
    try {
        if (!call) {
            call = &state.calls.Append();
            state.calls.Set<&ActiveCall::callId>(*call, callId);
        } else {
            // Refill keeps the keys, so the agent is cleared separately; otherwise the reused call
            // would still be found under its old agent.
            state.calls.Set<&ActiveCall::callAgentId>(*call, 0);
            state.calls.Refill(*call);
        }
        state.calls.Set<&ActiveCall::callLineId>(*call, lineId);
    } catch (const std::bad_alloc&) {
        // Still null when Append itself failed; otherwise the half-set record goes, so that no
        // lookup finds it.
        if (call) state.calls.Erase(*call);
        return nullptr;
    }
    call->callGroup = group;
    // A line that is not found, or a line without a group, ends as kCallLineUnknown.
    LineRecord* line = lineId != 0 ? FindLine(state, lineId) : nullptr;
    if (lineId == 0)
        call->callKind = kCallNoLine;
    else if (line && group != 0)
        call->callKind = line->configured ? kCallOnConfiguredLine : kCallOnTemporaryLine;
    else
        call->callKind = kCallLineUnknown;
    SetText(call->callerText, callerText);
    call->transferStage = kTransferNone;
    call->callState = kCallQueued;
    call->callStateSince = eventTime;
    call->queuedAt = LocalNow(state);
    // Group 0 is in range and reads record 0; a number outside 0..kGroupCount gives 0.
    call->staffedAtQueue = group >= 0 && group <= kGroupCount ? state.groups[group].staffed : 0;
    return call;
}

void SetCallState(LiveState& state, int32_t callId, int32_t callState, const DateTime& eventTime) {
    ActiveCall* call = FindCall(state, callId);
    if (!call) return;
    call->previousCallState = call->callState;
    // Taken before callStateSince is overwritten: a state begun at 10:00:00 and left at 10:00:20
    // spans those two times.
    call->previousCallStateSpan = SpanBetween(call->callStateSince, eventTime);
    call->callState = callState;
    call->callStateSince = eventTime;
}

void DeleteCall(LiveState& state, int32_t callId) {
    if (ActiveCall* call = FindCall(state, callId)) state.calls.Erase(*call);
}

void ClearOverflowGroups(ActiveCall& call) {
    for (auto& g : call.overflowGroups) g = 0;
}

}  // namespace mox
