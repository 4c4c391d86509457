#include "live/calls.h"

#include <new>

#include "live/lines.h"
#include "platform/text.h"

namespace mox {

ActiveCall* FindCall(LiveState& state, int32_t callId) {
    for (auto& c : state.calls)
        if (c.callId == callId) return &c;
    return nullptr;
}

int32_t FindCallByLine(LiveState& state, int32_t lineId) {
    for (auto& c : state.calls)
        if (c.callLineId == lineId) return c.callId;
    return -1;
}

ActiveCall* FindOtherCallOfAgent(LiveState& state, int32_t agentId, int32_t skipCallId) {
    for (auto& c : state.calls)
        if (c.callAgentId == agentId && c.callId != skipCallId) return &c;
    return nullptr;
}

bool CallExists(LiveState& state, int32_t callId) { return FindCall(state, callId) != nullptr; }

bool CallInList(const LiveState& state, const ActiveCall* call) {
    for (auto& c : state.calls)
        if (&c == call) return true;
    return false;
}

ActiveCall* CreateCall(LiveState& state, int32_t callId, int32_t lineId, int32_t group, std::string_view callerText,
                       const DateTime& eventTime) {
    ActiveCall* call = FindCall(state, callId);
    if (!call) {
        try {
            call = &state.calls.emplace_back();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    *call = ActiveCall{};
    call->callId = callId;
    call->callLineId = lineId;
    call->callGroup = group;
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
    call->staffedAtQueue = group >= 0 && group <= kGroupCount ? state.groups[group].staffed : 0;
    return call;
}

void SetCallState(LiveState& state, int32_t callId, int32_t callState, const DateTime& eventTime) {
    ActiveCall* call = FindCall(state, callId);
    if (!call) return;
    call->previousCallState = call->callState;
    call->previousCallStateSpan = SpanBetween(call->callStateSince, eventTime);
    call->callState = callState;
    call->callStateSince = eventTime;
}

void DeleteCall(LiveState& state, int32_t callId) {
    for (auto it = state.calls.begin(); it != state.calls.end(); ++it) {
        if (it->callId == callId) {
            state.calls.erase(it);
            return;
        }
    }
}

void ClearOverflowGroups(ActiveCall& call) {
    for (auto& g : call.overflowGroups) g = 0;
}

}  // namespace mox
