#include "link/call_events.h"

namespace mox {

// The call events are accepted and acknowledged; until their handlers keep the calls, lines
// and group counters in step, they leave the live state as it is.
void HandleCallQueued(LinkContext&, const LinkEvent&) {}
void HandleCallPresented(LinkContext&, const LinkEvent&) {}
void HandleCallAnswered(LinkContext&, const LinkEvent&) {}
void HandleCallReleased(LinkContext&, const LinkEvent&) {}
void HandleCallAbandoned(LinkContext&, const LinkEvent&) {}
void HandleCallOverflowed(LinkContext&, const LinkEvent&) {}
void HandleOutgoingCall(LinkContext&, const LinkEvent&) {}
void HandleTransferStarted(LinkContext&, const LinkEvent&) {}
void HandleCallHeld(LinkContext&, const LinkEvent&) {}
void HandleCallRequeued(LinkContext&, const LinkEvent&) {}
void HandleCallMoved(LinkContext&, const LinkEvent&) {}
void HandleCallHeldOnLine(LinkContext&, const LinkEvent&) {}

}  // namespace mox
