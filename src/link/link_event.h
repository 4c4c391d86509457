// One decoded link record, as the record parse hands it to the event dispatcher.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/datetime.h"

namespace mox {

// The most fields a record carries after its date and time (type 4 has 8; type 44 has 2 and
// the event number).
inline constexpr int kMaxEventFields = 9;

struct LinkEvent {
    int32_t type = 0;
    DateTime time;       // on the CC's clock
    int32_t count = 0;   // the field count of the type; type 44's event number follows as count + 1
    std::array<std::string, kMaxEventFields + 1> fields;  // fields[1] is the first

    // Field i read as a decimal number by the leading-digits rule; 0 for a missing field.
    int32_t Int(int i) const;
    int64_t Long(int i) const;
    // Field i as text; empty for a missing field.
    const std::string& Text(int i) const;
};

// The leading-digits reading of a number: optional blanks and sign, then digits; text without
// leading digits reads as 0. Values beyond 32 bits are clamped rather than overflowing.
int32_t ReadLeadingInt(std::string_view text);
int64_t ReadLeadingLong(std::string_view text);

// The field count N of an event type 1..45 (types 20 to 39 and 45 carry none); -1 outside.
int32_t EventFieldCount(int32_t type);

}  // namespace mox
