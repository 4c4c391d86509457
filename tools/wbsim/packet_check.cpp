/*
 * Validates a display packet from the front of a byte buffer, rejecting a wrong fixed byte as soon
 * as it arrives, even if the rest has not. CheckPacket reads the length, then compares CheckByte
 * over header and text with the last byte.
 */
#include "packet_check.h"

#include <cstdio>

namespace wbsim {

// For 0x99 0x41: v becomes 0x99, rotates to 0x33, XOR 0x41 gives 0x72, and the last rotation gives
// 0xE4.
uint8_t CheckByte(std::string_view bytes) {
    uint8_t v = 0;
    for (char c : bytes) v = static_cast<uint8_t>(((v << 1) | (v >> 7)) ^ static_cast<uint8_t>(c));
    return static_cast<uint8_t>((v << 1) | (v >> 7));
}

PacketCheck CheckPacket(std::string_view bytes) {
    PacketCheck r;
    auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    auto bad = [&](const char* fmt, unsigned a, unsigned b = 0) {
        char buf[120];
        std::snprintf(buf, sizeof buf, fmt, a, b);
        r.result = PacketCheck::kBad;
        r.error = buf;
        return r;
    };
    if (bytes.size() >= 1 && at(0) != 0x99) return bad("byte 0 is 0x%02X, not 0x99", at(0));
    if (bytes.size() >= 2 && (at(1) < 'A' || at(1) > 'Z')) return bad("byte 1 is 0x%02X, not a letter A..Z", at(1));
    if (bytes.size() >= 3 && at(2) != 0x01) return bad("byte 2 is 0x%02X, not 0x01", at(2));
    if (bytes.size() >= 4 && at(3) != 0x01) return bad("byte 3 is 0x%02X, not 0x01", at(3));
    if (bytes.size() >= 6 && at(5) != 0x00) return bad("byte 5 is 0x%02X, not 0x00", at(5));
    if (bytes.size() < 6) return r;
    size_t len = at(4);
    if (bytes.size() < len + 7) return r;
    uint8_t want = CheckByte(bytes.substr(0, len + 6));
    if (at(len + 6) != want) return bad("check byte 0x%02X, expected 0x%02X", at(len + 6), want);
    r.result = PacketCheck::kComplete;
    r.size = len + 7;
    r.letter = static_cast<char>(at(1));
    // A view into the caller's buffer, valid only while that buffer is unchanged.
    r.text = bytes.substr(6, len);
    return r;
}

}  // namespace wbsim
