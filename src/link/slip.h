// SLIP byte-stuffing (RFC 1055) of every message on the CC link, in both directions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mox {

inline constexpr uint8_t kSlipEnd = 0xC0;
inline constexpr uint8_t kSlipEsc = 0xDB;
inline constexpr uint8_t kSlipEscEnd = 0xDC;
inline constexpr uint8_t kSlipEscEsc = 0xDD;

// The record buffer holds this many data bytes plus a terminating zero.
inline constexpr size_t kRecordCapacity = 4096;
// An encoded outgoing message is cut at this many bytes.
inline constexpr size_t kEncodedMessageMax = 1023;

// The receiving half: one record in the making. It outlives chunks and connections, so a
// record cut by a dropped connection is completed by the first bytes of the next one.
struct Deframer {
    char buffer[kRecordCapacity + 1] = {};
    size_t count = 0;
    bool escPending = false;  // an ESC ended the last chunk; the next byte completes the pair
};

// Called with the text of each completed record: the bytes up to the first zero byte, as the
// record is a C string to everything that reads it.
template <class F>
concept RecordSink = requires(F f, std::string_view s) { f(s); };

// Feeds one chunk through the deframer. An END with an empty buffer does nothing; a record
// longer than kRecordCapacity keeps its first kRecordCapacity bytes and is still completed.
template <RecordSink F>
void Deframe(Deframer& d, const uint8_t* bytes, size_t len, F&& onRecord) {
    auto store = [&d](uint8_t b) {
        if (d.count < kRecordCapacity) {
            d.buffer[d.count++] = static_cast<char>(b);
            d.buffer[d.count] = 0;
        }
    };
    for (size_t i = 0; i < len; ++i) {
        uint8_t b = bytes[i];
        if (d.escPending) {
            d.escPending = false;
            // A byte other than ESC_END or ESC_ESC after ESC is a protocol violation: RFC 1055
            // drops the ESC and keeps the byte.
            store(b == kSlipEscEnd ? kSlipEnd : b == kSlipEscEsc ? kSlipEsc : b);
        } else if (b == kSlipEnd) {
            if (d.count > 0) {
                onRecord(std::string_view(d.buffer));
                // Zeroing what was written leaves the buffer all zeros, as a fresh one.
                std::fill(d.buffer, d.buffer + d.count, 0);
                d.count = 0;
            }
        } else if (b == kSlipEsc) {
            d.escPending = true;
        } else {
            store(b);
        }
    }
}

// Empties the buffer (start-up).
void ClearDeframer(Deframer& d);

// The framed bytes of an outgoing message: 0xC0 and 0xDB escaped, one END appended, no END
// in front; cut at kEncodedMessageMax bytes.
std::string EncodeMessage(std::string_view text);
// Appends the framed bytes of `text` to `out` (several messages in one send).
void AppendEncodedMessage(std::string& out, std::string_view text);

}  // namespace mox
