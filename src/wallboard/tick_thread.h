// The tick thread: refreshes the wallboard slots 0..15 in turn, one per step, with no pause
// after a step that sent a screen and 10 ms after any other.
#pragma once

#include <atomic>
#include <thread>

#include "wallboard/wallboards.h"

namespace mox {

struct TickThread {
    TickThread() = default;
    ~TickThread();
    TickThread(const TickThread&) = delete;
    TickThread& operator=(const TickThread&) = delete;

    std::thread thread;
    std::atomic<bool> stop{false};
    int slotCounter = 0;   // the next slot; the thread's own
};

// Starts the thread on `wb`, which must outlive it. The thread installs the crash translator
// first.
void StartTickThread(TickThread& tick, Wallboards& wb);
// Ends the thread after its current step and joins it. Safe to call twice.
void StopTickThread(TickThread& tick);

}  // namespace mox
