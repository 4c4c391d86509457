// The board's check of a display packet: layout, length and check byte. Written apart from the
// server's packet code, so that a fault there shows here as a rejected packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wbsim {

struct PacketCheck {
    enum Result { kComplete, kNeedMore, kBad } result = kNeedMore;
    size_t size = 0;        // bytes of the whole packet (kComplete)
    char letter = 0;        // its sequence letter
    std::string_view text;  // its screen text
    std::string error;      // why it is bad (kBad)
};

// The 8-bit check over bytes: rotate left by one and XOR each byte in, a last rotation at the end.
uint8_t CheckByte(std::string_view bytes);
// Checks the packet at the start of `bytes`: 0x99, a letter 'A'..'Z', 0x01, 0x01, L, 0x00,
// L bytes of text and the check byte over everything before it.
PacketCheck CheckPacket(std::string_view bytes);

}  // namespace wbsim
