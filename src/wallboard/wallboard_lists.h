// The stored messages (32 slots), the alarms, the schedules, the due-today list and the
// staffed markers: loaded at start-up, changed afterwards by the client operations only, kept
// in memory. The messages are guarded by WallboardLists::lock (below a board lock, above the
// live-state lock), since the tick thread reads them; the alarms, schedules, due-today list and
// staffed markers by Wallboards::work (wallboards.h), which every writer of the lists holds.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string_view>

#include "live/live_state.h"

namespace mox {

inline constexpr int kMessageSlots = 32;
inline constexpr int kNoMessage = 32;            // message key "none"
inline constexpr int kMessageTextLength = 79;

struct WallboardMessage {
    uint8_t useCount = 1;    // 1 after the start-up load, 0 when added by a client
    char text[kMessageTextLength + 1] = {};
    std::array<int32_t, 6> figureSlots{15, 15, 15, 15, 15, 15};   // figure indexes in text order
};

struct WallboardAlarm {
    uint8_t alarmKey = 0;
    uint8_t messageKey = kNoMessage;   // none: highlight the figure instead
    uint8_t group = 0;                 // 0 the whole system
    int32_t threshold = 0;
    uint8_t active = 0;                // the condition held at the last check
    int32_t figure = 0;
    int32_t comparison = 0;            // 0 =, 1 <=, 2 >=, other: never holds
};

struct WallboardSchedule {
    uint8_t scheduleKey = 0;
    uint8_t messageKey = kNoMessage;
    uint8_t group = 0;
    int32_t day = 0;                   // 0..6 Sunday..Saturday, 7 Mon-Fri, 8 Mon-Sat, 9 every day
    uint8_t hour = 0;
    uint8_t minute = 0;
};

struct WallboardLists {
    std::mutex lock;
    std::array<std::optional<WallboardMessage>, kMessageSlots> messages;
    std::list<WallboardAlarm> alarms;                  // load order, new ones at the end
    std::list<WallboardSchedule> schedules;
    std::list<WallboardSchedule*> dueToday;            // schedules still to fire today, newest first
    std::array<uint8_t, kGroupRecords> staffedMarker{}; // groups 1..50: staffed at the last minute change
};

// Finds the figure code strings of `language` in the text: each '(' starting one of the 15
// codes fills the next figure slot with its index, at most six; the other slots are 15.
void ParseMessageFigures(WallboardMessage& message, int language);

// A message with the text cut to 79 characters and its figures parsed.
WallboardMessage MakeMessage(std::string_view text, uint8_t useCount, int language);

}  // namespace mox
