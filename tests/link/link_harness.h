// A whole link without a socket: fake clock, logs that can be read back, the pending-record
// queue, the live state, the link state and the context the handlers take.
#pragma once

#include <string>
#include <vector>

#include "core/queue/call_record.h"
#include "core/queue/pending_queue.h"
#include "link/events.h"
#include "link/link_context.h"
#include "link/record_parse.h"
#include "link_fixture.h"

namespace mox::test {

struct LinkHarness {
    LinkHarness() : live(clock, queue, fx.logs), link(live.ccClock), ctx{live, link, loggedOut, {}} {}

    // Feeds framed records through the deframer and the dispatcher, as the link thread does.
    void Feed(const std::string& bytes) {
        TimedLock lock(live.lock, wait::kLiveStateLink);
        DecodeBytes(link, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), fx.logs, clock,
                    [this](const LinkEvent& e) { DispatchEvent(ctx, e); });
    }
    // One unnumbered record "type,01/06/2002,12:00:00,fields".
    void Event(int type, const std::string& fields) {
        Feed(std::to_string(type) + ",01/06/2002,12:00:00" + (fields.empty() ? "" : "," + fields) + "\xC0");
    }
    // The call records queued since the last call, in order.
    std::vector<CallRecord> TakeRecords() {
        std::vector<CallRecord> out;
        PendingNode* first = TakeAll(queue);
        for (PendingNode* n = first; n; n = n->next)
            if (RecordKind(n->record) == kKindCallRecord) out.push_back(UnpackCallRecord(n->record));
        if (first) ReleaseNodes(queue, first);
        return out;
    }
    static int Count(const std::vector<CallRecord>& records, int type) {
        int n = 0;
        for (const auto& r : records) n += r.callType == type;
        return n;
    }
    std::deque<int32_t> Acks() {
        std::deque<int32_t> out;
        TakeAcks(link.acks, out, std::chrono::milliseconds(100));
        return out;
    }

    FakeClock clock{kJune2002};
    LinkFixtureLogs fx{clock};
    PendingQueue queue;
    LiveState live;
    LinkState link;
    AutoResetEvent loggedOut;
    LinkContext ctx;
};

}  // namespace mox::test
