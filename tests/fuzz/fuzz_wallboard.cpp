// The wallboards' side of the wire under arbitrary bytes. The first byte chooses: a board's
// reply to the ID or Auth request as the handshake reads it (framing, fields, acceptance, the
// answer and its check), a site's Auth table setting, or a display packet checked and
// interpreted by a simulated two-line and one-line board.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "wallboard/board_protocol.h"
#include "wallboard/board_screen.h"
#include "wallboard/display_packet.h"

using namespace mox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: {
            // As the handshake reads: whatever has arrived, cut at the reply limit.
            std::string_view text = bytes.substr(0, kReplyLimit);
            (void)ReplyLength(text);
            if (auto reply = CompleteReply(text)) {
                (void)ReplyFields(*reply);
                (void)ReplyVersionTenths(ReplyFields(*reply).size() > 1 ? ReplyFields(*reply)[1] : "");
                (void)AcceptIdReply(*reply);
                int64_t answer = AuthReplyAnswer(*reply);
                (void)AuthAnswerRight(answer, size % kAuthTableSize, kDefaultAuthTable);
            }
            (void)ClassifyRequest(bytes);
            break;
        }
        case 1:
            (void)ParseAuthTable(bytes);
            break;
        default: {
            DisplayPacketView view;
            std::string_view text = bytes;
            if (ParseDisplayPacket(bytes, view) == PacketFault::None) text = view.text;
            for (bool oneLine : {false, true}) {
                BoardScreen screen = MakeBoardScreen(oneLine);
                ApplyScreenText(screen, text);
                for (int row = 0; row < screen.rows; ++row) (void)RowText(screen, row);
            }
        }
    }
    return 0;
}
