/*
 * Gives typed access to a record's text fields without ever failing: a bad index reads as empty
 * text, and empty text reads as 0, so handlers need no check for presence but cannot tell a
 * missing number from a real 0.
 */
#include "link/link_event.h"

#include <limits>

#include "platform/saturate.h"

namespace mox {
namespace {

// Index = event type. Types 20 to 39 and 45 carry no fields.
constexpr int8_t kFieldCounts[46] = {
    -1, 4, 2, 6, 8, 4, 3, 1, 3, 6, 3, 4, 2, 5, 2, 2, 2, 3, 3, 2,  // 0..19
    0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 20..39
    1,  2, 3, 2, 2, 0,                                            // 40..45
};

// Text returns a reference, so the empty result must outlive the call.
const std::string kEmpty;

}  // namespace

int64_t ReadLeadingLong(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t v = 0;
    // The limit is 922337203685477570. The largest value still extended ends in 569 and grows to
    // 9223372036854775699 at most, which fits; further digits are skipped, and negating the result
    // cannot overflow.
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 10 - 10;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (v < kLimit) v = v * 10 + (text[i] - '0');
    }
    return negative ? -v : v;
}

int32_t ReadLeadingInt(std::string_view text) {
    return ClampToInt32(ReadLeadingLong(text));
}

int32_t EventFieldCount(int32_t type) {
    if (type < kFirstEventType || type > kLastEventType) return -1;
    return kFieldCounts[type];
}

int32_t LinkEvent::Int(int i) const { return ReadLeadingInt(Text(i)); }
int64_t LinkEvent::Long(int i) const { return ReadLeadingLong(Text(i)); }
const std::string& LinkEvent::Text(int i) const {
    if (i < 1 || i > kMaxEventFields) return kEmpty;
    return fields[static_cast<size_t>(i)];
}

}  // namespace mox
