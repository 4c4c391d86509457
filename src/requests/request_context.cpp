/*
 * Helpers by which request handlers read text from the request data and set or withdraw a reply,
 * in buffers the transport owns.
 */
#include "requests/request_context.h"

#include <cstring>

#include "requests/request_table.h"

namespace mox {

void WriteFunctionFailed(RequestContext& ctx) {
    if (ctx.writeOut) ctx.writeOut(std::string(kFunctionFailedText) + "\n");
}

std::string_view RequestText(const RequestRecord& rec, size_t offset, size_t maxLength) {
    // A negative length must stop here, since cast to size_t it would become huge.
    if (rec.dataLength <= 0 || offset >= static_cast<size_t>(rec.dataLength)) return {};
    size_t avail = std::min(static_cast<size_t>(rec.dataLength) - offset, maxLength);
    const char* p = reinterpret_cast<const char*>(rec.data) + offset;
    // Data length 10, offset 4: at most 6 bytes scanned. The view dies with rec.data.
    return std::string_view(p, strnlen(p, avail));
}

uint8_t* SetReply(RequestRecord& rec, size_t size) {
    uint8_t* out = AllocateReply(rec, size);
    if (out == nullptr) return nullptr;
    rec.reply = out;
    rec.replyLength = static_cast<int32_t>(size);
    return out;
}

// Frees nothing; the buffer stays with the transport.
int ClearReply(RequestRecord& rec) {
    rec.reply = nullptr;
    rec.replyLength = 0;
    return 1;
}

}  // namespace mox
