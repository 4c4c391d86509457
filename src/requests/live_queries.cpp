#include "requests/live_queries.h"

#include <cstring>
#include <string>

#include "requests/request_context.h"

namespace mox {

int InitializationStatusRequest(RequestContext& ctx, RequestRecord& rec) {
    std::string text = "OK Version " + (ctx.version.empty() ? std::string("Unknown") : ctx.version) + "\n";
    uint8_t* out = AllocateReply(rec, text.size() + 1);
    if (out == nullptr) return 1;
    std::memcpy(out, text.c_str(), text.size() + 1);
    rec.reply = out;
    rec.replyLength = static_cast<int32_t>(text.size() + 1);
    return 0;
}

}  // namespace mox
