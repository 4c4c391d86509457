// The link's intake under arbitrary bytes from the CC: deframing, the record parse and the
// event handlers on a live state that lives across inputs, so that calls, agents and lines
// built by one input meet the records of the next.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/log/logs.h"
#include "core/queue/pending_queue.h"
#include "link/events.h"
#include "link/link_context.h"
#include "link/record_parse.h"
#include "live/live_state.h"
#include "platform/clock.h"
#include "platform/event.h"

namespace {

using namespace mox;

struct Harness {
    Harness() : logs(clock), live(clock, queue, logs), link(live.ccClock), ctx{live, link, loggedOut, {}} {
        logs.ui.echoStdout = false;
        OpenUiLog(logs.ui);  // the UI log's splitting and escaping run too; the server log stays closed
    }
    FakeClock clock{1797590262};  // 18 December 2026 10:37:42
    Logs logs;
    PendingQueue queue;
    LiveState live;
    LinkState link;
    AutoResetEvent loggedOut;
    LinkContext ctx;
};

std::unique_ptr<Harness> harness;
unsigned runs = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A fresh state now and then keeps one input's leftovers from growing without end.
    if (!harness || ++runs % 20000 == 0) harness = std::make_unique<Harness>();
    Harness& h = *harness;
    {
        TimedLock lock(h.live.lock, wait::kLiveStateLink);
        // Chunks of at most 200 bytes, as the link thread reads them.
        for (size_t at = 0; at < size; at += 200) {
            size_t n = size - at < 200 ? size - at : 200;
            DecodeBytes(h.link, data + at, n, h.logs, h.clock, [&h](const LinkEvent& e) { DispatchEvent(h.ctx, e); });
        }
    }
    h.clock.Advance(std::chrono::seconds(1));
    if (PendingNode* first = TakeAll(h.queue)) ReleaseNodes(h.queue, first);
    h.link.acks.numbers.clear();
    TrimUiLog(h.logs.ui);
    return 0;
}
