// The link's intake under arbitrary bytes from the CC: deframing, the record parse and the
// event handlers on a live state that lives across inputs, so that calls, agents and lines
// built by one input meet the records of the next.
#include <cstddef>
#include <cstdint>

#include "fuzz_live.h"
#include "link/events.h"
#include "link/link_context.h"
#include "link/record_parse.h"
#include "platform/event.h"

namespace {

using namespace mox;

struct LinkHarness : fuzz::FuzzLive {
    LinkHarness() : link(live.ccClock), ctx{live, link, loggedOut, {}} {}
    LinkState link;
    AutoResetEvent loggedOut;
    LinkContext ctx;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LinkHarness& h = fuzz::Harness<LinkHarness>();
    {
        TimedLock lock(h.live.lock, wait::kLiveStateLink);
        // Chunks of at most 200 bytes, as the link thread reads them.
        for (size_t at = 0; at < size; at += 200) {
            size_t n = size - at < 200 ? size - at : 200;
            DecodeBytes(h.link, data + at, n, h.logs, h.clock, [&h](const LinkEvent& e) { DispatchEvent(h.ctx, e); });
        }
    }
    h.link.acks.numbers.clear();
    h.EndInput();
    return 0;
}
