// The wire format of the request service, shared by the server and its clients (moxctl, the
// tests, the benchmarks). Nothing here knows the server: it only frames bytes.
//
// Every request and every reply is one frame: a 32-bit little-endian length (the bytes that
// follow it), a 32-bit little-endian word (the request ID in a request, the result 0 or 1 in a
// reply), then the data. docs/exchange-protocol.md is the full description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mox {

inline constexpr size_t kFrameLengthBytes = 4;
inline constexpr size_t kFrameHeaderBytes = 8;  // the length and the word
// Request data the server accepts in one frame by default; the largest request the clients
// send is a few hundred bytes.
inline constexpr uint32_t kDefaultMaxRequestData = 16384;
// Reply data a client accepts in one frame; the largest reply the server sends is 5601 bytes.
inline constexpr uint32_t kMaxReplyData = 65536;

inline constexpr uint32_t kReplySuccess = 0;
inline constexpr uint32_t kReplyFailure = 1;

void PutU32(uint8_t* p, uint32_t v);
void PutU16(uint8_t* p, uint16_t v);
uint32_t GetU32(const uint8_t* p);
uint16_t GetU16(const uint8_t* p);

// Appends one frame (length, word, data) to `out`.
void AppendFrame(std::vector<uint8_t>& out, uint32_t word, const void* data, size_t len);

enum class FrameStatus {
    Incomplete,  // fewer bytes than one whole frame so far
    Complete,    // one whole frame at the start of the buffer
    Malformed,   // the length cannot hold the word
    TooLong,     // the data would exceed the limit
};

struct FrameView {
    uint32_t word = 0;
    const uint8_t* data = nullptr;
    uint32_t dataLength = 0;
    size_t frameBytes = 0;   // the whole frame, header included
    uint32_t announced = 0;  // the length field as sent, for log lines
};

// Looks at the start of `buf`: whether it holds a whole frame, and where its parts are. The
// length is checked as soon as its four bytes are in, so an oversized frame is refused before
// its data arrives.
FrameStatus PeekFrame(const uint8_t* buf, size_t have, uint32_t maxData, FrameView& frame);

}  // namespace mox
