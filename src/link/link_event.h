// One decoded link record, as the record parse hands it to the event dispatcher.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/datetime.h"

namespace mox {

// The event types of the CC's records, 1..45; 11 and 20 to 39 pass the parse without a
// handler.
enum LinkEventType : int32_t {
    kEventAgentSignIn = 1,
    kEventAgentSignOut = 2,
    kEventCallQueued = 3,
    kEventCallPresented = 4,
    kEventCallAnswered = 5,
    kEventCallReleased = 6,
    kEventCallAbandoned = 7,
    kEventCallOverflowed = 8,
    kEventOutgoingCall = 9,
    kEventTransferStarted = 10,
    kEventIgnored = 11,
    kEventAgentLevel = 12,
    kEventCallHeld = 13,
    kEventAgentBusy = 14,
    kEventAgentBusyEnd = 15,
    kEventWrapUpEnd = 16,
    kEventCallRequeued = 17,
    kEventCallMoved = 18,
    kEventCallHeldOnLine = 19,
    kEventHeartbeat = 40,
    kEventAgentListEntry = 41,
    kEventLineListEntry = 42,
    kEventQueueListEntry = 43,
    kEventResynchRequest = 44,
    kEventNumberedModeOn = 45,
};
inline constexpr int32_t kFirstEventType = kEventAgentSignIn;
inline constexpr int32_t kLastEventType = kEventNumberedModeOn;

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
