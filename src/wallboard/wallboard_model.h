// The wallboard model: 16 slots (board number = slot + 1), their display state and display
// queue, the type-to-class table and the figure code table.
//
// Serialisation: three threads work on a board (the tick thread's refresh, the UI thread's
// alarms, schedules and summaries, the request service's client operations). Each slot has its
// own lock, WallboardTable::boardLock[slot]; whoever reads or changes a slot's fields, its
// display state or its queue holds that slot's lock (a LockedBoard proves it). A pass over
// several boards takes each board's lock in turn, never two at once. Lock order: a board lock,
// then the lists lock (messages, alarms, schedules), then the live-state lock (one figure at a
// time); the busy-window lock and the Authenticate Mutex are innermost. A pass over the lists
// that acts on boards copies what it needs under the lists lock and lets it go before it takes
// a board lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/locks.h"
#include "wallboard/board_screen.h"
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
    BoardScreen shown;           // what the board shows after the screens sent to it
};

struct WallboardTable {
    std::array<WallboardRecord, kWallboardSlots> slots;
    std::array<std::mutex, kWallboardSlots> boardLock;
    NamedMutex authenticate{kAuthenticateLockName};
    std::atomic<bool> anyActive{false};   // some slot has a non-zero display class
};

// A slot's lock, held for as long as the object lives. Functions that need the lock held take
// a LockedBoard.
class LockedBoard {
public:
    LockedBoard(WallboardTable& table, int slot) : table_(table), slot_(slot), lock_(table.boardLock[slot]) {}
    WallboardTable& table() { return table_; }
    WallboardRecord& record() { return table_.slots[slot_]; }
    int slot() const { return slot_; }
    int board() const { return slot_ + 1; }

private:
    WallboardTable& table_;
    int slot_;
    std::unique_lock<std::mutex> lock_;
};

inline bool ValidSlot(int slot) { return slot >= 0 && slot < kWallboardSlots; }

// Display class of a board type: 1 for types 1, 4, 6, 8, 10; 2 for 2, 3, 5, 7, 9; 0 for type 0
// and any type outside 0..10.
int32_t DisplayClassOfType(int32_t type);
// The figures a newly activated board shows: class 2 (IH, OH, AH), otherwise
// (QL, AH, IH, QT, SH, OH).
std::array<int32_t, kFigurePositions> DefaultFigures(int32_t displayClass);

// A display state as it starts: nothing held or queued, hold start `now`, attributes normal,
// last values 65535, no last screen.
std::unique_ptr<WallboardDisplayState> NewDisplayState(std::time_t now);

// Creates the display state, sets the class and its default figures; the handshake fields are
// kept. 0, or -1 for a slot outside 0..15.
int ActivateWallboard(LockedBoard& board, int32_t displayClass, std::time_t now);
int ActivateWallboard(WallboardTable& table, int slot, int32_t displayClass, std::time_t now);
// Frees the display state and sets group and class to 0. 0, or -1 for a slot outside 0..15.
int DeactivateWallboard(LockedBoard& board);
int DeactivateWallboard(WallboardTable& table, int slot);

// Queues a screen of a category (1..4) and key: 0 done or not needed, -1 refused (slot outside
// 0..15, no display state, 8 entries pending, a category outside 1..4). The current entry is never queued again; an
// alarm message does not queue behind an alarm, summary or scheduled screen; an equal entry is
// kept once; otherwise the entry goes before the first entry of a category not above its own
// and a greater key, or at the end.
int EnqueueScreen(LockedBoard& board, int32_t category, int32_t key);
int EnqueueScreen(WallboardTable& table, int slot, int32_t category, int32_t key);
// Removes the alarm message with `key` from the current entry (the queue moves up into it) and
// then from the first pending position.
void RemoveAlarmScreen(LockedBoard& board, int32_t key);
void RemoveAlarmScreen(WallboardTable& table, int slot, int32_t key);

// A copy of what the board in `slot` shows now (rows, colours, scrolling message), for the
// operator's console. A slot outside 0..15 gives a blank two-line board.
BoardScreen ShownScreen(WallboardTable& table, int slot);

// One board as the operator's console lists it: its setting and what it shows now.
struct WallboardView {
    int board = 0;                 // slot + 1
    int32_t displayClass = kClassInactive;
    int32_t type = 0;
    int32_t group = 0;
    std::string address;
    std::string title;             // empty unless the title is on
    DisplayEntry current;          // the queued screen on the board (category 0: its figures)
    int32_t pendingCount = 0;
    BoardScreen screen;
};
// Nothing for a slot outside 0..15. Takes the board's lock for the copy.
std::optional<WallboardView> ViewWallboard(WallboardTable& table, int slot);

}  // namespace mox
