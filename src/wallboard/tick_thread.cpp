/*
 * Refreshes the boards from a thread of its own, which repeats TickStep and pauses as it asks,
 * until StopTickThread sets the flag and waits for it.
 */
#include "wallboard/tick_thread.h"

#include <chrono>

#include "core/crash/crash_translator.h"
#include "wallboard/refresh.h"

namespace mox {

TickThread::~TickThread() { StopTickThread(*this); }

void StartTickThread(TickThread& tick, Wallboards& wb) {
    tick.stop = false;
    tick.thread = std::thread([&tick, &wb] {
        InstallCrashTranslator();
        while (!tick.stop.load(std::memory_order_relaxed)) {
            int pause = TickStep(wb, tick.slotCounter);
            if (pause == 0) std::this_thread::yield();
            else std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        }
    });
}

void StopTickThread(TickThread& tick) {
    tick.stop = true;
    // A joined thread is no longer joinable, so the destructor may stop it again.
    if (tick.thread.joinable()) tick.thread.join();
}

}  // namespace mox
