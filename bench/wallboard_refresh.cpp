// The tick thread's work per slot without the network: a refresh that finds nothing changed
// (the common case: a whole pass over 16 boards is then mostly the 10 ms pauses), and one that
// builds, frames and hands over a changed figures screen or a scrolling message.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/text.h"
#include "wallboard/refresh.h"
#include "wallboard/screens.h"
#include "wallboard/wallboards.h"

namespace mox {
namespace {

// Member order matters: live, delivery and wb are built from references to members declared above
// them. The capture callback stores this pointer, so a Bench has to stay where it was constructed.
struct Bench {
    SystemClock clock;
    Logs logs{clock};
    PendingQueue queue;
    LiveState live{clock, queue, logs};
    WallboardDelivery delivery;
    Wallboards wb{clock, live, delivery};
    size_t bytes = 0;

    Bench() {
        InitGroupRecords(live);
        delivery.capture = [this](int, std::string_view, std::string_view packet) { bytes += packet.size(); };
        for (int slot = 0; slot < kWallboardSlots; ++slot) {
            // Slots 3, 7, 11 and so on get type 3, the others type 1.
            int type = slot % 4 == 3 ? 3 : 1;
            ActivateWallboard(wb.table, slot, DisplayClassOfType(type), clock.NowSeconds());
            WallboardRecord& r = wb.table.slots[slot];
            r.type = type;
            r.group = slot % 5 + 1;
            SetText(r.address, "127.0.0." + std::to_string(11 + slot));
        }
        for (int g = 1; g <= 5; ++g) {
            live.groups[g].staffed = 1;
            live.groups[g].agentsSignedIn = 6;
        }
    }
};

void BM_RefreshUnchanged(benchmark::State& st) {
    Bench b;
    // One untimed pass takes every slot through its first refresh, so the timed loop meets boards
    // whose figures have not moved since.
    for (int slot = 0; slot < kWallboardSlots; ++slot) RefreshWallboard(b.wb, slot);
    int slot = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(RefreshWallboard(b.wb, slot));
        slot = (slot + 1) % kWallboardSlots;
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_RefreshUnchanged);

void BM_RefreshChangedFigures(benchmark::State& st) {
    Bench b;
    int slot = 0;
    int32_t queued = 0;
    for (auto _ : st) {
        // The group is worked out as in the constructor, so the changed figure belongs to the slot
        // refreshed next: slot 7 shows group 3. The count runs 1 to 59, then 0, and so differs
        // from one iteration to the next.
        b.live.groups[slot % 5 + 1].callsQueued = ++queued % 60;
        benchmark::DoNotOptimize(RefreshWallboard(b.wb, slot));
        slot = (slot + 1) % kWallboardSlots;
    }
    st.SetItemsProcessed(st.iterations());
    // kAvgIterations divides the byte total by the iterations, giving the mean packet bytes per
    // refresh.
    st.counters["packet_bytes"] = benchmark::Counter(static_cast<double>(b.bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RefreshChangedFigures);

void BM_ScrollMessageWithFigures(benchmark::State& st) {
    Bench b;
    b.wb.lists.messages[1] = MakeMessage("Calls waiting (QL), oldest (QT) s, abandoned (AH)", 0, 1);
    for (auto _ : st) {
        // Busy windows, queue entry and hold are set again in each iteration, because the previous
        // refresh may have used them up or left the board waiting.
        EndAllBusyWindows(b.wb);
        EnqueueScreen(b.wb.table, 0, kCategoryBroadcast, 1);
        b.wb.table.slots[0].display->hold = 0;
        benchmark::DoNotOptimize(RefreshWallboard(b.wb, 0));
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_ScrollMessageWithFigures);

}  // namespace
}  // namespace mox

BENCHMARK_MAIN();
