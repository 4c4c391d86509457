/*
 * Routes a decoded record to one handler by its type number, joining the link thread's decoding to
 * the live state. DecodePending calls it through the sink it gives to DecodeBytes, so the
 * live-state lock is already held and a handler must not take it again. Nothing is returned: an
 * event that a handler drops looks the same to the caller as one it applied.
 */
#include "link/call_events.h"
#include "link/events.h"
#include "platform/format.h"

namespace mox {

void DispatchEvent(LinkContext& ctx, const LinkEvent& e) {
    switch (e.type) {
        case kEventAgentSignIn: HandleAgentSignIn(ctx, e); break;
        case kEventAgentSignOut: HandleAgentSignOut(ctx, e); break;
        case kEventCallQueued: HandleCallQueued(ctx, e); break;
        case kEventCallPresented: HandleCallPresented(ctx, e); break;
        case kEventCallAnswered: HandleCallAnswered(ctx, e); break;
        case kEventCallReleased: HandleCallReleased(ctx, e); break;
        case kEventCallAbandoned: HandleCallAbandoned(ctx, e); break;
        case kEventCallOverflowed: HandleCallOverflowed(ctx, e); break;
        case kEventOutgoingCall: HandleOutgoingCall(ctx, e); break;
        case kEventTransferStarted: HandleTransferStarted(ctx, e); break;
        case kEventIgnored: break;  // accepted; it carries no meaning here
        case kEventAgentLevel: HandleAgentLevel(ctx, e); break;
        case kEventCallHeld: HandleCallHeld(ctx, e); break;
        case kEventAgentBusy: HandleAgentBusy(ctx, e); break;
        case kEventAgentBusyEnd: HandleAgentBusyEnd(ctx, e); break;
        case kEventWrapUpEnd: HandleWrapUpEnd(ctx, e); break;
        case kEventCallRequeued: HandleCallRequeued(ctx, e); break;
        case kEventCallMoved: HandleCallMoved(ctx, e); break;
        case kEventCallHeldOnLine: HandleCallHeldOnLine(ctx, e); break;
        case kEventHeartbeat: HandleHeartbeat(ctx, e); break;
        case kEventAgentListEntry: HandleAgentListEntry(ctx, e); break;
        case kEventLineListEntry: HandleLineListEntry(ctx, e); break;
        case kEventQueueListEntry: HandleQueueListEntry(ctx, e); break;
        case kEventResynchRequest: HandleResynchRequest(ctx, e); break;
        // Once this is set, a dropped connection keeps the live state, and the next accept asks
        // for a re-synch instead of a reboot unless a reboot is already marked for it.
        case kEventNumberedModeOn: ctx.link.numberedMode = true; break;
        // Types 20 to 39 end up here too: their field count is 0, not the -1 of a type outside the
        // range.
        default: AddUiLine(ctx.live.logs.ui, Format("Unknown event type from CC: %d", e.type)); break;
    }
}

}  // namespace mox
