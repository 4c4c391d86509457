// The call events of the CC (types 3 to 10, 13 and 17 to 19): a call is queued, presented,
// answered, released, abandoned, offered to other groups, made by an agent, transferred, taken
// out of the queue and put back, or moved to another queue. Each handler keeps the calls, lines
// and group counters of the live state in step and cuts the call records the reports are made
// of. Out-of-range numbers and unknown calls, lines or agents make a handler ignore the event
// without a message; a creation that fails for lack of memory ends the handler.
#pragma once

#include "link/link_event.h"
#include "live/live_state.h"

namespace mox {

// Whether the event type is one of the call events below.
bool IsCallEventType(int32_t type);

// Hands a call event to its handler; false for any other type. Caller holds the live-state lock.
bool HandleCallEvent(LiveState& state, const LinkEvent& event);

// The handlers, one per event type. Caller holds the live-state lock.
void HandleCallQueued(LiveState& state, const LinkEvent& event);       // 3
void HandleCallPresented(LiveState& state, const LinkEvent& event);    // 4
void HandleCallAnswered(LiveState& state, const LinkEvent& event);     // 5
void HandleCallReleased(LiveState& state, const LinkEvent& event);     // 6
void HandleCallAbandoned(LiveState& state, const LinkEvent& event);    // 7
void HandleCallOverflowed(LiveState& state, const LinkEvent& event);   // 8
void HandleOutgoingCall(LiveState& state, const LinkEvent& event);     // 9
void HandleTransferStarted(LiveState& state, const LinkEvent& event);  // 10
void HandleCallHeld(LiveState& state, const LinkEvent& event);         // 13
void HandleCallRequeued(LiveState& state, const LinkEvent& event);     // 17
void HandleCallMoved(LiveState& state, const LinkEvent& event);        // 18
void HandleCallHeldOnLine(LiveState& state, const LinkEvent& event);   // 19

}  // namespace mox
