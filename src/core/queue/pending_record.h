// The pending record: the 55-byte unit that every producer hands to the UI thread. Clients
// send records of this same layout, so it stays a flat byte image: kind (bytes 0-3), time stamp
// (4-7, seconds since 1970) and a 47-byte body whose layout depends on the kind. All 32-bit
// fields are little-endian and unaligned. Header-only, so that every layer can read and build
// records without linking the queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mox {

inline constexpr size_t kPendingRecordSize = 55;
inline constexpr size_t kPendingBodyOffset = 8;
inline constexpr size_t kPendingBodySize = kPendingRecordSize - kPendingBodyOffset;  // 47

enum PendingKind : int32_t {
    kKindCallRecord = 0,
    kKindAccountRecord = 1,
    kKindCallerRecord = 2,      // caller-number (CLID) record of an abandoned call
    kKindPeakTotalReset = 3,
    kKindTimeBinReload = 4,
    kKindWallboardInfo = 5,
};

struct PendingRecord {
    uint8_t bytes[kPendingRecordSize] = {};
};
static_assert(sizeof(PendingRecord) == kPendingRecordSize);

inline int32_t ReadI32(const PendingRecord& r, size_t offset) {
    const uint8_t* p = r.bytes + offset;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline void WriteI32(PendingRecord& r, size_t offset, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    uint8_t* p = r.bytes + offset;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline int16_t ReadI16(const PendingRecord& r, size_t offset) {
    return static_cast<int16_t>(r.bytes[offset] | r.bytes[offset + 1] << 8);
}
inline void WriteI16(PendingRecord& r, size_t offset, int16_t value) {
    uint16_t v = static_cast<uint16_t>(value);
    r.bytes[offset] = static_cast<uint8_t>(v);
    r.bytes[offset + 1] = static_cast<uint8_t>(v >> 8);
}

inline int32_t RecordKind(const PendingRecord& r) { return ReadI32(r, 0); }
inline int32_t RecordTimeStamp(const PendingRecord& r) { return ReadI32(r, 4); }
inline void SetRecordKind(PendingRecord& r, int32_t kind) { WriteI32(r, 0, kind); }
inline void SetRecordTimeStamp(PendingRecord& r, int32_t t) { WriteI32(r, 4, t); }

// Kind 3, peak/total reset: byte 8 the group (8-bit), bytes 9-12 the peak selector (1 the peak
// rows, any other value the total rows), bytes 13-16 the report file (0 daily, 1 weekly,
// 2 monthly, any other value nothing). Packed, no padding.
struct PeakTotalReset {
    int group = 0;
    int32_t peakSelector = 0;
    int32_t reportFile = 0;
};
inline PeakTotalReset UnpackPeakTotalReset(const PendingRecord& r) {
    return PeakTotalReset{r.bytes[8], ReadI32(r, 9), ReadI32(r, 13)};
}
inline PendingRecord PackPeakTotalReset(const PeakTotalReset& p, int32_t timeStamp) {
    PendingRecord r;
    SetRecordKind(r, kKindPeakTotalReset);
    SetRecordTimeStamp(r, timeStamp);
    r.bytes[8] = static_cast<uint8_t>(p.group);
    WriteI32(r, 9, p.peakSelector);
    WriteI32(r, 13, p.reportFile);
    return r;
}

// Kind 2, caller-number record of an abandoned call. Offsets from the start of the record
// (body offset + the offsets of the abandoned-call store).
namespace caller {
inline constexpr size_t kTime = 8;          // 32-bit; the drain copies the time stamp here
inline constexpr size_t kGroup = 12;        // 32-bit
inline constexpr size_t kLineGroup = 16;    // 8-bit
inline constexpr size_t kLine = 17;         // 32-bit; 1000 no monitored line
inline constexpr size_t kLineName = 21;     // text, 10 bytes, filled by the store
inline constexpr size_t kLineNameSize = 10;
inline constexpr size_t kPhone = 31;        // text, 20 bytes
inline constexpr size_t kPhoneSize = 20;
inline constexpr size_t kWaited = 51;       // 16-bit seconds
}  // namespace caller
static_assert(caller::kWaited + 2 <= kPendingRecordSize);

}  // namespace mox
