/*
 * Frames screen text into the packets a board receives and takes such packets apart again.
 * BuildDisplayPacket and ParseDisplayPacket mirror each other's layout, and both run
 * PacketCheckByte over the bytes before the last one, so a change on one side needs the same
 * change on the other. PacketSequence holds the one piece of shared state, an atomic that hands
 * out the letters.
 */
#include "wallboard/display_packet.h"

namespace mox {

void AppendAttributeSequences(std::string& out, int flags) {
    if (flags & kAttrRed) out += esc::kRed;
    if (flags & kAttrGreen) out += esc::kGreen;
    if (flags & kAttrYellow) out += esc::kYellow;
    if (flags & kAttrBlinkRed) out += esc::kBlinkRed;
    if (flags & kAttrEraseRow) out += esc::kEraseRow;
    if (flags & kAttrClear) out += esc::kClear;
    if (flags & kAttrBuzzer) out += esc::kBuzzer;
}

uint8_t PacketCheckByte(std::string_view bytes) {
    auto rotate = [](uint8_t v) { return static_cast<uint8_t>((v << 1) | (v >> 7)); };
    uint8_t sum = 0;
    // For "abc" the sum runs 0x61, then 0xC2 ^ 0x62 = 0xA0, then 0x41 ^ 0x63 = 0x22; the closing
    // rotation gives 0x44.
    for (char c : bytes) sum = rotate(sum) ^ static_cast<uint8_t>(c);
    return rotate(sum);
}

char PacketSequence::Next() {
    int cur = last_.load(std::memory_order_relaxed);
    int next;
    // A failed exchange reloads cur, so the letter is worked out again from the value now stored.
    // The initial 0 gives 1, which lies below 'A' and so becomes 'A'.
    do {
        next = cur + 1;
        if (next < 'A' || next > 'Z') next = 'A';
    } while (!last_.compare_exchange_weak(cur, next, std::memory_order_relaxed));
    return static_cast<char>(next);
}

std::string BuildDisplayPacket(char letter, std::string_view text) {
    // The cut comes first because the size must fit the single length byte.
    if (text.size() > kMaxScreenText) text = text.substr(0, kMaxScreenText);
    std::string p;
    p.reserve(kPacketHeaderSize + text.size() + 1);
    p += static_cast<char>(kPacketStart);
    p += letter;
    p += '\x01';
    p += '\x01';
    p += static_cast<char>(static_cast<uint8_t>(text.size()));
    p += '\0';
    p += text;
    p += static_cast<char>(PacketCheckByte(p));
    return p;
}

const char* PacketFaultText(PacketFault fault) {
    switch (fault) {
        case PacketFault::None: return "ok";
        case PacketFault::TooShort: return "too short";
        case PacketFault::BadStart: return "first byte is not 0x99";
        case PacketFault::BadLetter: return "sequence letter is not A..Z";
        case PacketFault::BadHeader: return "header bytes are not 01 01 L 00";
        case PacketFault::BadCheckByte: return "check byte does not match";
        case PacketFault::TrailingBytes: return "bytes after the check byte";
    }
    return "unknown";
}

PacketFault ParseDisplayPacket(std::string_view b, DisplayPacketView& out) {
    if (b.size() < kPacketHeaderSize + 1) return PacketFault::TooShort;
    if (static_cast<uint8_t>(b[0]) != kPacketStart) return PacketFault::BadStart;
    if (b[1] < 'A' || b[1] > 'Z') return PacketFault::BadLetter;
    if (b[2] != '\x01' || b[3] != '\x01' || b[5] != '\0') return PacketFault::BadHeader;
    // Without the unsigned step a length of 200 would be negative where char is signed and become
    // a huge size_t.
    size_t len = static_cast<uint8_t>(b[4]);
    size_t whole = kPacketHeaderSize + len + 1;
    if (b.size() < whole) return PacketFault::TooShort;
    if (b.size() > whole) return PacketFault::TrailingBytes;
    if (PacketCheckByte(b.substr(0, whole - 1)) != static_cast<uint8_t>(b[whole - 1])) return PacketFault::BadCheckByte;
    // Written after the last check, so a refused packet leaves the caller's view unchanged.
    out.letter = b[1];
    out.text = b.substr(kPacketHeaderSize, len);
    return PacketFault::None;
}

}  // namespace mox
