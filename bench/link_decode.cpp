// The link's work per record without the socket: deframing, the record parse, the
// acknowledgement queued, and the agent-event handlers with the call records they cut.
#include <benchmark/benchmark.h>

#include "core/queue/pending_queue.h"
#include "link/events.h"
#include "link/record_parse.h"
#include "platform/format.h"

namespace mox {
namespace {

// The flood's cycle: 30 agents sign in, go busy, end it, change level, sign out.
std::string AgentCycle(int agents, int* records) {
    std::string out;
    int n = 1;
    const char* stamp = "01/06/2002,12:00:00";
    for (int stage = 0; stage < 5; ++stage)
        for (int a = 101; a < 101 + agents; ++a) {
            int g = 1 + a % 5;
            switch (stage) {
                case 0: out += Format("1,%d,%s,%d,%d,1,%d", n++, stamp, a, g, 2000 + a); break;
                case 1: out += Format("14,%d,%s,%d,3", n++, stamp, a); break;
                case 2: out += Format("15,%d,%s,%d,0", n++, stamp, a); break;
                case 3: out += Format("12,%d,%s,%d,5", n++, stamp, a); break;
                default: out += Format("2,%d,%s,%d,%d", n++, stamp, a, g); break;
            }
            out.push_back('\xC0');
        }
    *records = n - 1;
    return out;
}

void BM_DecodeAndHandleAgentCycle(benchmark::State& st) {
    SystemClock clock;
    Logs logs(clock);
    PendingQueue queue;
    LiveState live(clock, queue, logs);
    LinkState link(live.ccClock);
    AutoResetEvent loggedOut;
    LinkContext ctx{live, link, loggedOut, {}};
    int records = 0;
    std::string bytes = AgentCycle(30, &records);
    std::deque<int32_t> acks;
    for (auto _ : st) {
        // Every round numbers afresh, as after a re-synchronisation.
        link.lastEventNumber = -1;
        DecodeBytes(link, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), logs, clock,
                    [&](const LinkEvent& e) { DispatchEvent(ctx, e); });
        acks.clear();
        TakeAcks(link.acks, acks, std::chrono::milliseconds(10));
        ReleaseNodes(queue, TakeAll(queue));
    }
    st.SetItemsProcessed(st.iterations() * records);
}
BENCHMARK(BM_DecodeAndHandleAgentCycle);

// The parse alone: a heartbeat, which its handler only notes.
void BM_DecodeHeartbeats(benchmark::State& st) {
    SystemClock clock;
    Logs logs(clock);
    CcClock cc;
    LinkState link(cc);
    std::string bytes;
    for (int i = 1; i <= 100; ++i) bytes += Format("40,%d,01/06/2002,12:00:00,CCHB", i) + "\xC0";
    std::deque<int32_t> acks;
    for (auto _ : st) {
        link.lastEventNumber = -1;
        int handled = 0;
        DecodeBytes(link, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), logs, clock,
                    [&](const LinkEvent&) { ++handled; });
        benchmark::DoNotOptimize(handled);
        acks.clear();
        TakeAcks(link.acks, acks, std::chrono::milliseconds(10));
    }
    st.SetItemsProcessed(st.iterations() * 100);
}
BENCHMARK(BM_DecodeHeartbeats);

}  // namespace
}  // namespace mox

BENCHMARK_MAIN();
