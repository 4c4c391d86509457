// The client operations on the wallboards, their messages, schedules and alarms, as the request
// service hands them over (requests 24 to 35). Each answers 0 (success) or 1 (failure), checks
// its input before it changes anything, and takes Wallboards::work for its whole run. Changes
// live in memory only: nothing is written back to the configuration database, which is read
// once at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "wallboard/wallboards.h"

namespace mox {

// One board's setting as a client sends it.
struct WallboardUpdate {
    int slot = 0;                 // 0..15
    int group = 0;
    std::string title;            // at most 16 characters are kept
    std::string address;          // at most 29 characters are kept
    int32_t type = 0;
    bool active = false;
    bool titleOn = false, summary = false, buzzer = false;
    std::array<int32_t, 6> figures{15, 15, 15, 15, 15, 15};
};

// Configures one slot. Refused for a slot of 16 or more. Active: activates an inactive slot,
// stores type, class, group and flags, the type's default figures (types 3/4, 5/6, 7..10; for
// other types only when the class changes between 1 and 2), title on only where the type can
// show a title (never types 3 to 6, nor a one-line board other than types 7 to 10); a changed
// title forces the next refresh to send. Inactive: a slot with a display state is deactivated
// and cleared. Then the address, and the figures the type takes from the update (types 3/4:
// 1-2; 2, 5, 6: 1-3; 1 and 7..10: 1-3, and 4-6 without a title; type 0 none).
int UpdateWallboard(Wallboards& wb, const WallboardUpdate& update);

// A client's message goes into slot `key` with use count 0, parsed for its figure codes.
// Refused for a key of 32 or more, and for an empty text over a stored message.
int AddMessage(Wallboards& wb, int key, std::string_view text);
// An empty slot gives 0; a message a schedule or an alarm still names (use count above 0) is
// kept and gives 1; otherwise the slot is emptied.
int DeleteMessage(Wallboards& wb, int key);
// Replaces the text of a stored message (its use count kept); refused for an empty slot.
int EditMessage(Wallboards& wb, int key, std::string_view text);
// Queues the stored message (category 1) on every board with a display state, or on those of
// one group: 0 when at least one board took it; 1 for an empty slot or when none did.
int SendMessageToAll(Wallboards& wb, int key);
int SendMessageToGroup(Wallboards& wb, int key, int group);

// Message keys as schedules and alarms carry them: 0..31, or kNoMessage.
struct ScheduleSetting {
    int messageKey = kNoMessage;
    int group = 0;                // ignored by EditSchedule
    int hour = 0, minute = 0;
    int32_t scheduleKey = 0;      // the low byte is kept
    int32_t day = 0;              // 0..6 Sunday..Saturday, 7 Mon-Fri, 8 Mon-Sat, 9 every day
};
// Appends a schedule (refused when more than 32 are held), adds it to the due-today list when
// it is due today, raises its message's use count.
int CreateSchedule(Wallboards& wb, const ScheduleSetting& s);
// The first schedule with the key (as a signed byte: keys 0..127) goes, from the due-today list
// too; its message's use count drops. An unknown key succeeds without effect.
int DeleteSchedule(Wallboards& wb, int32_t key);
// New hour, minute, message and day; a changed time or day puts it back on the due-today list
// when due, so that it fires again today. An unknown key succeeds without effect.
int EditSchedule(Wallboards& wb, const ScheduleSetting& s);

struct AlarmSetting {
    int group = 0;                // ignored by EditAlarm
    int messageKey = kNoMessage;  // none: the alarm highlights its figure
    int32_t comparison = 0;       // 0 =, 1 <=, 2 >=, other: never holds
    int32_t threshold = 0;
    int32_t alarmKey = 0;         // the low byte is kept
    int32_t figure = 0;
};
// Appends an inactive alarm (refused when more than 32 are held), raises its message's use count.
int AddAlarm(Wallboards& wb, const AlarmSetting& a);
// Removes the first alarm with the key (as a signed byte), taking its highlight or its message
// off the boards first. An unknown key gives 1.
int DeleteAlarm(Wallboards& wb, int32_t key);
// New figure, comparison, threshold and message; a highlight of the old figure is taken off.
// The active flag is kept. An unknown key gives 1.
int EditAlarm(Wallboards& wb, const AlarmSetting& a);

// The twelve operations in the order of their request IDs (24 to 35).
enum class WallboardOperation {
    UpdateWallboard,
    AddMessage,
    DeleteMessage,
    EditMessage,
    SendMessageToAll,
    SendMessageToGroup,
    CreateSchedule,
    DeleteSchedule,
    EditSchedule,
    AddAlarm,
    DeleteAlarm,
    EditAlarm,
};
// Bytes an operation's body needs: 79, 2, 1, 2, 1, 2, 12, 4, 12, 18, 4, 18.
size_t WallboardBodySize(WallboardOperation op);
// Decodes a request body (little-endian, unaligned; a message key byte of 255 is none, 32 to
// 254 is refused) and runs the operation. A body shorter than the operation needs gives 1.
int RunWallboardRequest(Wallboards& wb, WallboardOperation op, const uint8_t* body, size_t size);

// Within the subsystem, with Wallboards::work held: raise or lower the use count of a stored
// message (never above 255 nor below 0; nothing for kNoMessage or an empty slot).
void RaiseUseCount(Wallboards& wb, int key);
void LowerUseCount(Wallboards& wb, int key);

}  // namespace mox
