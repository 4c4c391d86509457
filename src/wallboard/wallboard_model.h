// The wallboard model: 16 slots (board number = slot + 1), their display state and display
// queue, the type-to-class table and the figure code table.
//
// Serialisation: three threads work on a board (the tick thread's refresh, the UI thread's
// alarms, schedules and summaries, the request service's client operations). Each slot has its
// own lock, WallboardTable::boardLock[slot]; whoever reads or changes a slot's fields, its
// display state or its queue holds that slot's lock. A pass over several boards takes each
// board's lock in turn, never two at once. While holding a board lock a thread may take the
// Authenticate Mutex, the screens lock (sequence letter, busy windows) and the live-state lock
// (one figure at a time), never the other way round.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>

#include "platform/locks.h"
#include "wallboard/delivery.h"

namespace mox {

inline constexpr int kWallboardSlots = 16;
inline constexpr int kFigurePositions = 6;
inline constexpr int kDisplayQueueSize = 8;
inline constexpr int kFigureNone = 15;           // the end entry "(EOP": shows EO and 0
inline constexpr int kFigureCodes = 15;          // indexes 0..14 name a figure
inline constexpr uint8_t kAttributeNormal = 4;   // a figure position no alarm highlights
inline constexpr int32_t kNoLastValue = 65535;
inline constexpr int kTitleLength = 16;
inline constexpr int kAddressLength = 29;
inline constexpr int kScreenTextLength = 79;

enum DisplayClass : int32_t {
    kClassInactive = 0,
    kClassTwoLine = 1,   // two rows of 16 characters: figures, title, messages, summaries
    kClassOneLine = 2,   // one row of three figures; ignores messages
};

enum DisplayCategory : int32_t {
    kCategoryNormal = 0,      // figures or the signed-out screen
    kCategoryBroadcast = 1,   // a message sent by a client
    kCategoryAlarm = 2,       // an alarm's message
    kCategorySummary = 3,     // key = summary pair
    kCategoryScheduled = 4,   // a scheduled message
};

struct DisplayEntry {
    int32_t key = 0;
    int32_t category = kCategoryNormal;
    friend bool operator==(const DisplayEntry&, const DisplayEntry&) = default;
};

struct WallboardDisplayState {
    int32_t hold = 0;            // seconds: 3 after a message, 4 after a summary screen
    int32_t pendingCount = 0;    // 0..8
    std::time_t holdStart = 0;
    std::array<uint8_t, kFigurePositions> figureAttributes{};   // 4 normal, else alarm flags
    DisplayEntry current;                                       // the screen on the board now
    std::array<DisplayEntry, kDisplayQueueSize> pending{};      // position 1 first
    char lastScreen[kScreenTextLength + 1] = {};                // empty: the next refresh sends
    std::array<int32_t, kFigurePositions> lastValues{};
};

struct WallboardRecord {
    int32_t group = 0;           // 0..50; 0 the whole system
    int32_t displayClass = kClassInactive;
    int32_t type = 0;            // 0..10
    std::array<int32_t, kFigurePositions> figures{kFigureNone, kFigureNone, kFigureNone,
                                                  kFigureNone, kFigureNone, kFigureNone};
    char title[kTitleLength + 1] = {};
    char address[kAddressLength + 1] = {};
    uint8_t titleOn = 0;
    uint8_t summary = 0;
    uint8_t buzzer = 0;
    BoardHandshake handshake;    // under WallboardTable::authenticate
    std::unique_ptr<WallboardDisplayState> display;   // present while the class is not 0
};

struct WallboardTable {
    std::array<WallboardRecord, kWallboardSlots> slots;
    std::array<std::mutex, kWallboardSlots> boardLock;
    NamedMutex authenticate{kAuthenticateLockName};
    std::atomic<bool> anyActive{false};   // some slot has a non-zero display class
};

}  // namespace mox
