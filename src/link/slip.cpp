/*
 * Frames outgoing messages for the link and empties the receive buffer. EncodeMessage wraps
 * AppendEncodedMessage, which adds to a buffer that may already hold earlier messages.
 */
#include "link/slip.h"

#include <algorithm>

namespace mox {

void ClearDeframer(Deframer& d) {
    std::fill(std::begin(d.buffer), std::end(d.buffer), 0);
    d.count = 0;
    d.escPending = false;
}

void AppendEncodedMessage(std::string& out, std::string_view text) {
    // The size limit counts from here, so earlier messages in the buffer do not shorten this one.
    size_t start = out.size();
    for (char c : text) {
        auto b = static_cast<uint8_t>(c);
        if (b == kSlipEnd) {
            out.push_back(static_cast<char>(kSlipEsc));
            out.push_back(static_cast<char>(kSlipEscEnd));
        } else if (b == kSlipEsc) {
            out.push_back(static_cast<char>(kSlipEsc));
            out.push_back(static_cast<char>(kSlipEscEsc));
        } else {
            out.push_back(c);
        }
        // Leave room for the END.
        if (out.size() - start >= kEncodedMessageMax - 1) {
            // With 1021 bytes written, an escape pair makes 1023; the cut to 1022 strands its ESC,
            // which goes too, and END brings the total to 1022.
            out.resize(start + kEncodedMessageMax - 1);
            // Never leave half an escape pair: ESC appears only as the first byte of one.
            if (static_cast<uint8_t>(out.back()) == kSlipEsc) out.pop_back();
            break;
        }
    }
    out.push_back(static_cast<char>(kSlipEnd));
}

std::string EncodeMessage(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    AppendEncodedMessage(out, text);
    return out;
}

}  // namespace mox
