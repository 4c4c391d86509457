// The link events: heartbeat and the CC's re-synchronisation request.
#include <strings.h>

#include "link/events.h"
#include "link/heartbeat.h"
#include "link/link_event_log.h"
#include "link/live_reset.h"
#include "platform/text.h"

namespace mox {

void HandleHeartbeat(LinkContext& ctx, const LinkEvent& e) {
    NoteHeartbeat(ctx.link, ctx.live.clock);
    if (!ctx.link.numberedMode && strcasecmp(e.Text(1).c_str(), "CCHB2") == 0) ctx.link.numberedMode = true;
}

void HandleResynchRequest(LinkContext& ctx, const LinkEvent& e) {
    LogLinkEvent(ctx.live.logs, 0,
                 Format("PXU RE-SYNCH REQUEST: %s %s %s", PeerText(e.Text(3)).c_str(), PeerText(e.Text(1)).c_str(),
                        PeerText(e.Text(2)).c_str()));
    // The reset empties the ack list, this record's own acknowledgement with it; it is queued
    // again below.
    ResetLiveStateLocked(ctx);
    RestoreCounters(ctx.live, ctx.totals, ctx.live.clock.NowSeconds());
    AppendAck(ctx.link.acks, e.Int(3), ctx.live.logs);
    ctx.link.numberedMode = true;
}

}  // namespace mox
