// Records through the pending-record queue: four producer threads enqueue while the UI
// thread drains, with the accounting replaced by a counter. Reports records per second and
// the memory the queue and the process hold before and after.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/queue/call_record.h"
#include "core/queue/drain.h"
#include "core/queue/pending_queue.h"

namespace {

// Resident memory comes from the second field of statm, which the kernel gives in pages, so it is
// multiplied by the page size: 2,560 pages of 4,096 bytes make 10 MiB. If the file can't be opened
// or doesn't hold two numbers, the result is 0.
long ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// A queue, a UI log and a drain whose accounting only counts.
struct Rig {
    mox::PendingQueue queue;
    mox::UiLog ui;
    mox::DrainHandlers handlers;
    // A plain integer, not an atomic: this holds as long as the handler runs on the thread that
    // calls Drain and reads the count. The producers must not touch it.
    uint64_t accounted = 0;
    // The handler captures this, so a Rig has to stay where it was built; a copy's handler would
    // still count into the first one.
    Rig() {
        ui.echoStdout = false;
        mox::OpenUiLog(ui);
        handlers.accountCall = [this](const mox::PendingRecord&, int32_t) {
            ++accounted;
            return mox::Status::Ok;
        };
    }
};

void BM_QueueFourProducersOneDrain(benchmark::State& st) {
    const int kProducers = 4;
    // The division rounds down, so an argument that isn't a multiple of four loses its remainder.
    // The totals below are computed from kEach, not from the argument, and so still match what is
    // enqueued.
    const int kEach = static_cast<int>(st.range(0)) / kProducers;
    Rig rig;
    mox::PendingQueue& queue = rig.queue;
    mox::UiLog& ui = rig.ui;
    mox::DrainHandlers& handlers = rig.handlers;
    uint64_t& accounted = rig.accounted;
    long rssStart = ResidentBytes();
    size_t peakHeld = 0;

    for (auto _ : st) {
        accounted = 0;
        // ready and go form a starting gate: each producer reports in and spins until all four are
        // up, so that none gets a head start while the others are still being created.
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([&, p] {
                mox::CallRecord c;
                c.callType = mox::ANSWERCALL;
                c.group = p + 1;
                ready.fetch_add(1);
                while (!go.load()) {
                }
                for (int i = 0; i < kEach; ++i) {
                    c.agentId = i;
                    // The second argument grows by one every 1,000 records of a producer: i = 2500
                    // gives 1022836982.
                    mox::Enqueue(queue, mox::PackCallRecord(c, 1022836980 + i / 1000));
                }
            });
        while (ready.load() < kProducers) {
        }
        go.store(true);
        const uint64_t total = static_cast<uint64_t>(kEach) * kProducers;
        // The count ends the loop, not an empty queue, because the drain can catch up with
        // producers that still have records to add.
        while (accounted < total) {
            mox::Drain(queue, ui, handlers);
            // Sampled after a pass, so the peak is the most memory still held once a drain
            // returned, over all iterations; a higher point during a pass isn't seen.
            size_t held = mox::QueueHeldBytes(queue);
            if (held > peakHeld) peakHeld = held;
        }
        for (auto& t : producers) t.join();
        mox::Drain(queue, ui, handlers);  // the idle tick after the burst
        if (mox::QueueHeldBytes(queue) != 0) st.SkipWithError("queue memory not given back");
    }
    st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(kEach) * kProducers);
    st.counters["peak_queue_MiB"] = static_cast<double>(peakHeld) / (1 << 20);
    st.counters["queue_bytes_after"] = static_cast<double>(mox::QueueHeldBytes(queue));
    st.counters["rss_start_MiB"] = static_cast<double>(rssStart) / (1 << 20);
    st.counters["rss_after_MiB"] = static_cast<double>(ResidentBytes()) / (1 << 20);
}
// Wall-clock time is needed for the rate, since the default CPU time covers the benchmark's own
// thread and would leave out the producers.
BENCHMARK(BM_QueueFourProducersOneDrain)->Arg(1000000)->Arg(4000000)->UseRealTime()->Unit(benchmark::kMillisecond);

// A backlog: the producers fill the queue while no drain runs (a long database write), then
// one pass drains it all. The memory of the backlog must go back to the system afterwards.
void BM_QueueBurstThenDrain(benchmark::State& st) {
    const int kProducers = 4;
    const int kEach = static_cast<int>(st.range(0)) / kProducers;
    Rig rig;
    mox::PendingQueue& queue = rig.queue;
    mox::UiLog& ui = rig.ui;
    mox::DrainHandlers& handlers = rig.handlers;
    uint64_t& accounted = rig.accounted;
    long rssStart = ResidentBytes(), rssPeak = 0;
    for (auto _ : st) {
        accounted = 0;
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([&, p] {
                mox::CallRecord c;
                c.callType = mox::ANSWERCALL;
                c.group = p + 1;
                for (int i = 0; i < kEach; ++i) mox::Enqueue(queue, mox::PackCallRecord(c, 1022836980));
            });
        // Joining first makes the backlog complete, so the memory reading below is taken with
        // every record of the iteration enqueued.
        for (auto& t : producers) t.join();
        rssPeak = std::max(rssPeak, ResidentBytes());
        mox::Drain(queue, ui, handlers);
        // With the producers gone this pass has no new records; it plays the idle tick that the
        // zero-bytes check below counts on.
        mox::Drain(queue, ui, handlers);
        // Testing for inequality also catches records accounted twice, not just missing ones.
        if (accounted != static_cast<uint64_t>(kEach) * kProducers) st.SkipWithError("records lost");
        if (mox::QueueHeldBytes(queue) != 0) st.SkipWithError("queue memory not given back");
    }
    st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(kEach) * kProducers);
    st.counters["rss_start_MiB"] = static_cast<double>(rssStart) / (1 << 20);
    st.counters["rss_peak_MiB"] = static_cast<double>(rssPeak) / (1 << 20);
    st.counters["rss_after_MiB"] = static_cast<double>(ResidentBytes()) / (1 << 20);
}
BENCHMARK(BM_QueueBurstThenDrain)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
