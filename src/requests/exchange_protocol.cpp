/*
 * Encodes and parses length-prefixed frames, building integers byte by byte so that neither the
 * host's byte order nor the alignment of the buffer matters.
 */
#include "requests/exchange_protocol.h"

#include <cstring>

namespace mox {

void PutU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

uint32_t GetU32(const uint8_t* p) {
    // Each byte is widened before its shift; left as an int, a top byte of 128 or more shifted by
    // 24 would not fit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void AppendFrame(std::vector<uint8_t>& out, uint32_t word, const void* data, size_t len) {
    size_t at = out.size();
    out.resize(at + kFrameHeaderBytes + len);
    // The length counts the word but not itself: 5 data bytes give a length of 9 and a frame of 13
    // bytes.
    PutU32(out.data() + at, static_cast<uint32_t>(4 + len));
    PutU32(out.data() + at + 4, word);
    if (len > 0) std::memcpy(out.data() + at + kFrameHeaderBytes, data, len);
}

FrameStatus PeekFrame(const uint8_t* buf, size_t have, uint32_t maxData, FrameView& frame) {
    if (have < kFrameLengthBytes) return FrameStatus::Incomplete;
    uint32_t length = GetU32(buf);
    frame.announced = length;
    if (length < 4) return FrameStatus::Malformed;
    // The check above keeps this subtraction from wrapping: a length of 3 would give 4294967295.
    if (length - 4 > maxData) return FrameStatus::TooLong;
    if (have < kFrameLengthBytes + length) return FrameStatus::Incomplete;
    frame.word = GetU32(buf + 4);
    // Points into `buf` without a copy, so it holds only until the caller changes that buffer.
    frame.data = buf + kFrameHeaderBytes;
    frame.dataLength = length - 4;
    frame.frameBytes = kFrameLengthBytes + length;
    return FrameStatus::Complete;
}

}  // namespace mox
