// What the fuzz targets of the link and the request service share: a live state with its
// fake clock, logs and pending-record queue that lives across inputs, renewed now and then so
// that one input's leftovers cannot grow without end.
#pragma once

#include <chrono>
#include <memory>

#include "core/log/logs.h"
#include "core/queue/pending_queue.h"
#include "live/live_state.h"
#include "platform/clock.h"

namespace mox::fuzz {

struct FuzzLive {
    FuzzLive() : logs(clock), live(clock, queue, logs) {
        logs.ui.echoStdout = false;
        OpenUiLog(logs.ui);  // the UI log's splitting and escaping run too; the server log stays closed
    }
    // After each input: a second passes, the queued records and the UI log's lines are dropped.
    void EndInput() {
        clock.Advance(std::chrono::seconds(1));
        if (PendingNode* first = TakeAll(queue)) ReleaseNodes(queue, first);
        TrimUiLog(logs.ui);
    }
    FakeClock clock{1797590262};  // 18 December 2026 10:37:42
    Logs logs;
    PendingQueue queue;
    LiveState live;
};

// The harness of type H, made afresh every `renewEvery` inputs.
template <class H>
H& Harness(unsigned renewEvery = 20000) {
    static std::unique_ptr<H> h;
    static unsigned runs = 0;
    if (!h || ++runs % renewEvery == 0) h = std::make_unique<H>();
    return *h;
}

}  // namespace mox::fuzz
