// The request service under arbitrary client bytes: the frames as the exchange service cuts
// them, each complete frame put through the dispatcher and its change requests on a live
// state that lives across inputs. No hook reaches a file, so every run stays in memory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_live.h"
#include "requests/exchange_protocol.h"
#include "requests/request_context.h"
#include "requests/request_table.h"

namespace {

using namespace mox;

struct RequestHarness : fuzz::FuzzLive {
    RequestHarness() : ctx(live) {
        ctx.version = "2.5.060";
        ctx.writeOut = [](const std::string&) {};
        ctx.isLinkUp = [] { return true; };
        ctx.askForList = [](CcList) { return true; };
    }
    RequestContext ctx;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RequestHarness& h = fuzz::Harness<RequestHarness>();
    size_t at = 0;
    while (at < size) {
        FrameView frame;
        FrameStatus st = PeekFrame(data + at, size - at, kDefaultMaxRequestData, frame);
        if (st != FrameStatus::Complete) break;
        // The request's data in a buffer of its own size, so a read past it is caught.
        std::vector<uint8_t> copy(frame.data, frame.data + frame.dataLength);
        std::vector<uint8_t> arena;
        RequestRecord r;
        r.requestId = frame.word;
        r.dataLength = static_cast<int32_t>(copy.size());
        r.data = copy.data();
        r.arena = &arena;
        (void)Dispatch(h.ctx, r);  // any answer is fine; what matters is surviving it
        if (r.replyLength > 0 && r.reply == nullptr) __builtin_trap();
        at += frame.frameBytes;
    }
    h.EndInput();
    return 0;
}
