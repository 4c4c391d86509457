// Everything the wallboards work with: the table, the lists, the screens' shared state, and
// the clock, live state and delivery they are handed. The server owns one for the whole run;
// every test builds its own.
#pragma once

#include <array>
#include <atomic>
#include <ctime>
#include <mutex>

#include "live/live_state.h"
#include "platform/clock.h"
#include "wallboard/delivery.h"
#include "wallboard/display_packet.h"
#include "wallboard/wallboard_lists.h"
#include "wallboard/wallboard_model.h"

namespace mox {

// A board is busy (scrolling a message) while now <= start + duration.
struct BusyWindow {
    std::time_t start = 0;
    int duration = 0;
};

// Shared by the tick thread and the UI thread: the sequence letter and the busy windows of
// boards 1..16 (under busyLock, innermost).
struct ScreenState {
    PacketSequence sequence;
    std::mutex busyLock;
    std::array<BusyWindow, kWallboardSlots> busy{};
};

struct Wallboards {
    Wallboards(const Clock& c, LiveState& l, WallboardDelivery& d) : clock(c), live(l), delivery(d) {}
    Wallboards(const Wallboards&) = delete;
    Wallboards& operator=(const Wallboards&) = delete;

    const Clock& clock;
    LiveState& live;
    WallboardDelivery& delivery;

    // Serialises the UI thread's wallboard duties (alarms, schedules, summaries, the staffed
    // markers) with the client operations of the request service: each holds it for its whole
    // run, outermost, before any board lock. The alarms, the schedules, the due-today list and
    // the staffed markers change only under it, so its holder reads them without the lists lock.
    std::mutex work;
    WallboardTable table;
    WallboardLists lists;
    ScreenState screens;
    // The language of the figure codes and texts in use (1..5), and the language number that
    // the first refresh is to apply (0: none pending).
    std::atomic<int> language{1};
    std::atomic<int> pendingLanguage{0};
};

}  // namespace mox
