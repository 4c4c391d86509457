// The bodies of the wallboard requests, decoded into the operations' settings.
#include <algorithm>
#include <cstring>
#include <string>

#include "wallboard/wallboard_operations.h"

namespace mox {
namespace {

// Little-endian and signed: 2C 01 00 00 gives 300, four FF bytes give -1. Each byte is widened to
// unsigned before the shift, so the top byte never shifts into the sign of an int; reading
// bytewise also allows unaligned offsets.
int32_t I32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// A NUL-terminated text within [at, at + width) of the body, or to its end.
std::string Text(const uint8_t* body, size_t size, size_t at, size_t width) {
    // Needed before size - at below, which would wrap to a huge length if at were past the end.
    if (at >= size) return {};
    const char* p = reinterpret_cast<const char*>(body) + at;
    return std::string(p, strnlen(p, std::min(width, size - at)));
}

// A message key byte: 255 is none, 0..31 a slot, anything else refused.
bool MessageKeyOf(uint8_t byte, int& key) {
    if (byte == 255) {
        key = kNoMessage;
        return true;
    }
    // The key is written even when the byte is refused, so callers must look at the result before
    // using it.
    key = byte;
    return byte < kMessageSlots;
}

// Fixed layout, with no size check of its own: the texts fill bytes 2..19 and 20..49, the flags
// follow, and the six figures run from 55 to 55 + 6 * 4 = 79, the size WallboardBodySize demands.
WallboardUpdate DecodeUpdate(const uint8_t* b, size_t size) {
    WallboardUpdate u;
    u.slot = b[0];
    u.group = b[1];
    u.title = Text(b, size, 2, 18);
    u.address = Text(b, size, 20, 30);
    u.type = b[50];
    u.active = b[51] != 0;
    u.titleOn = b[52] != 0;
    u.summary = b[53] != 0;
    u.buzzer = b[54] != 0;
    for (int i = 0; i < 6; ++i) u.figures[i] = I32(b + 55 + 4 * i);
    return u;
}

// Reads bytes 0..11, so the caller must have checked for 12. The schedule key travels as four
// bytes but only the low one is kept: 259 becomes 3.
bool DecodeSchedule(const uint8_t* b, ScheduleSetting& s) {
    if (!MessageKeyOf(b[0], s.messageKey)) return false;
    s.group = b[1];
    s.hour = b[2];
    s.minute = b[3];
    s.scheduleKey = static_cast<uint8_t>(I32(b + 4));
    s.day = I32(b + 8);
    return true;
}

// The numbers start at byte 2, directly after two single bytes, and the last ends at 14 + 4 = 18.
// On false the setting is partly filled and must be dropped.
bool DecodeAlarm(const uint8_t* b, AlarmSetting& a) {
    a.group = b[0];
    if (!MessageKeyOf(b[1], a.messageKey)) return false;
    a.comparison = I32(b + 2);
    a.threshold = I32(b + 6);
    a.alarmKey = static_cast<uint8_t>(I32(b + 10));
    a.figure = I32(b + 14);
    return true;
}

}  // namespace

// These are minimum sizes; a longer body is accepted, which is how the message texts get their
// variable length.
size_t WallboardBodySize(WallboardOperation op) {
    switch (op) {
        case WallboardOperation::UpdateWallboard: return 79;
        case WallboardOperation::AddMessage:
        case WallboardOperation::EditMessage:
        case WallboardOperation::SendMessageToGroup: return 2;
        case WallboardOperation::DeleteMessage:
        case WallboardOperation::SendMessageToAll: return 1;
        case WallboardOperation::CreateSchedule:
        case WallboardOperation::EditSchedule: return 12;
        case WallboardOperation::AddAlarm:
        case WallboardOperation::EditAlarm: return 18;
        case WallboardOperation::DeleteSchedule:
        case WallboardOperation::DeleteAlarm: return 4;
    }
    // A value outside the enumeration gets a size no body reaches, so RunWallboardRequest refuses
    // it.
    return SIZE_MAX;
}

int RunWallboardRequest(Wallboards& wb, WallboardOperation op, const uint8_t* b, size_t size) {
    // The one length check for all operations; the direct reads of b below and in the decoders
    // depend on it.
    if (!b || size < WallboardBodySize(op)) return 1;
    switch (op) {
        case WallboardOperation::UpdateWallboard: return UpdateWallboard(wb, DecodeUpdate(b, size));
        // Passing size as the width leaves the body's end as the only bound: the message is
        // everything after the slot byte, up to a NUL if there is one.
        case WallboardOperation::AddMessage: return AddMessage(wb, b[0], Text(b, size, 1, size));
        case WallboardOperation::DeleteMessage: return DeleteMessage(wb, b[0]);
        case WallboardOperation::EditMessage: return EditMessage(wb, b[0], Text(b, size, 1, size));
        case WallboardOperation::SendMessageToAll: return SendMessageToAll(wb, b[0]);
        case WallboardOperation::SendMessageToGroup: return SendMessageToGroup(wb, b[0], b[1]);
        case WallboardOperation::CreateSchedule:
        // Both operations share one body layout, so it is decoded once and op picks the call
        // afterwards.
        case WallboardOperation::EditSchedule: {
            ScheduleSetting s;
            if (!DecodeSchedule(b, s)) return 1;
            return op == WallboardOperation::CreateSchedule ? CreateSchedule(wb, s) : EditSchedule(wb, s);
        }
        case WallboardOperation::DeleteSchedule: return DeleteSchedule(wb, I32(b));
        case WallboardOperation::AddAlarm:
        case WallboardOperation::EditAlarm: {
            AlarmSetting a;
            if (!DecodeAlarm(b, a)) return 1;
            return op == WallboardOperation::AddAlarm ? AddAlarm(wb, a) : EditAlarm(wb, a);
        }
        case WallboardOperation::DeleteAlarm: return DeleteAlarm(wb, I32(b));
    }
    return 1;
}

}  // namespace mox
