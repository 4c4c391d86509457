#include "link/call_events.h"
#include "link/events.h"
#include "platform/format.h"

namespace mox {

void DispatchEvent(LinkContext& ctx, const LinkEvent& e) {
    switch (e.type) {
        case 1: HandleAgentSignIn(ctx, e); break;
        case 2: HandleAgentSignOut(ctx, e); break;
        case 3: HandleCallQueued(ctx, e); break;
        case 4: HandleCallPresented(ctx, e); break;
        case 5: HandleCallAnswered(ctx, e); break;
        case 6: HandleCallReleased(ctx, e); break;
        case 7: HandleCallAbandoned(ctx, e); break;
        case 8: HandleCallOverflowed(ctx, e); break;
        case 9: HandleOutgoingCall(ctx, e); break;
        case 10: HandleTransferStarted(ctx, e); break;
        case 11: break;  // accepted; it carries no meaning here
        case 12: HandleAgentLevel(ctx, e); break;
        case 13: HandleCallHeld(ctx, e); break;
        case 14: HandleAgentBusy(ctx, e); break;
        case 15: HandleAgentBusyEnd(ctx, e); break;
        case 16: HandleWrapUpEnd(ctx, e); break;
        case 17: HandleCallRequeued(ctx, e); break;
        case 18: HandleCallMoved(ctx, e); break;
        case 19: HandleCallHeldOnLine(ctx, e); break;
        case 40: HandleHeartbeat(ctx, e); break;
        case 41: HandleAgentListEntry(ctx, e); break;
        case 42: HandleLineListEntry(ctx, e); break;
        case 43: HandleQueueListEntry(ctx, e); break;
        case 44: HandleResynchRequest(ctx, e); break;
        case 45: ctx.link.numberedMode = true; break;
        default: AddUiLine(ctx.live.logs.ui, Format("Unknown event type from CC: %d", e.type)); break;
    }
}

}  // namespace mox
