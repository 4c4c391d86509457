// The agent list with many agents: a lookup by number, filling the list, and the link's agent
// events (a lookup and call records each) while thousands of other agents are known.
//
//   bench_agent_lookup [--benchmark_filter=...]   (the argument is the number of agents)
#include <benchmark/benchmark.h>

#include <random>

#include "core/queue/pending_queue.h"
#include "link/events.h"
#include "link/record_parse.h"
#include "live/agents.h"
#include "live/emission/call_records.h"
#include "live/lines.h"
#include "platform/format.h"

namespace mox {
namespace {

struct Agents {
    SystemClock clock;
    Logs logs{clock};
    PendingQueue queue;
    LiveState live{clock, queue, logs};

    explicit Agents(int n) {
        live.agentLimit = static_cast<size_t>(n) + 100;
        for (int id = 1; id <= n; ++id) CreateAgent(live, 1000 + id, "Agent");
    }
};

void BM_FindAgentByNumber(benchmark::State& st) {
    const int n = static_cast<int>(st.range(0));
    Agents a(n);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(1001, 1000 + n);
    for (auto _ : st) benchmark::DoNotOptimize(FindAgent(a.live, pick(rng)));
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_FindAgentByNumber)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000);

// Each add looks the number up first: filling an empty list of n agents.
void BM_FillAgentList(benchmark::State& st) {
    const int n = static_cast<int>(st.range(0));
    for (auto _ : st) {
        Agents a(n);
        benchmark::DoNotOptimize(a.live.agents.size());
    }
    st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_FillAgentList)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

// 30 agents sign in, go busy, end it and sign out, among n agents the CC has configured; they
// are the last 30 configured, the far end of the list.
void BM_AgentEventsAmongMany(benchmark::State& st) {
    const int n = static_cast<int>(st.range(0));
    Agents a(n);
    LinkState link(a.live.ccClock);
    AutoResetEvent loggedOut;
    LinkContext ctx{a.live, link, loggedOut, {}};
    std::string bytes;
    int records = 0;
    const char* stamp = "01/06/2002,12:00:00";
    for (int stage = 0; stage < 4; ++stage)
        for (int id = 1001 + n - 30; id <= 1000 + n; ++id) {
            int g = 1 + id % 5;
            switch (stage) {
                case 0: bytes += Format("1,%s,%d,%d,1,%d", stamp, id, g, id); break;
                case 1: bytes += Format("14,%s,%d,3", stamp, id); break;
                case 2: bytes += Format("15,%s,%d,0", stamp, id); break;
                default: bytes += Format("2,%s,%d,%d", stamp, id, g); break;
            }
            bytes.push_back('\xC0');
            ++records;
        }
    for (auto _ : st) {
        DecodeBytes(link, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), a.logs, a.clock,
                    [&](const LinkEvent& e) { DispatchEvent(ctx, e); });
        ReleaseNodes(a.queue, TakeAll(a.queue));
    }
    st.SetItemsProcessed(st.iterations() * records);
}
BENCHMARK(BM_AgentEventsAmongMany)->Arg(30)->Arg(3000)->Arg(10000)->Arg(30000);

// n agents signed in at their sets; calls answered by the last 30 and ended by the caller (the
// release names no agent: the agent is found by its call), and calls abandoned in the queue.
void BM_CallsAmongMany(benchmark::State& st) {
    const int n = static_cast<int>(st.range(0));
    Agents a(n);
    LinkState link(a.live.ccClock);
    AutoResetEvent loggedOut;
    LinkContext ctx{a.live, link, loggedOut, {}};
    const char* stamp = "01/06/2002,12:00:00";
    std::string signIns;
    for (int id = 1001; id <= 1000 + n; ++id) {
        signIns += Format("1,%s,%d,%d,1,%d", stamp, id, 1 + id % 5, 20000 + id);
        signIns.push_back('\xC0');
    }
    for (int g = 1; g <= 5; ++g) CreateLine(a.live, 200 + g, "Line", g, true);
    auto feed = [&](const std::string& bytes) {
        DecodeBytes(link, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), a.logs, a.clock,
                    [&](const LinkEvent& e) { DispatchEvent(ctx, e); });
        ReleaseNodes(a.queue, TakeAll(a.queue));
    };
    feed(signIns);
    std::string bytes;
    int records = 0;
    auto add = [&](const std::string& r) {
        bytes += r;
        bytes.push_back('\xC0');
        ++records;
    };
    int call = 0;
    for (int id = 1001 + n - 30; id <= 1000 + n; ++id) {
        int g = 1 + id % 5, line = 200 + g;
        call = call % 255 + 1;
        add(Format("3,%s,%d,%d,0,%d,0,0161", stamp, call, line, g));
        add(Format("4,%s,%d,0,T,1,%d,%d,0,0161", stamp, call, line, g));
        add(Format("5,%s,%d,%d,%d,0", stamp, call, id, 20000 + id));
        add(Format("6,%s,%d,0,0", stamp, call));
        add(Format("16,%s,%d,0", stamp, id));
        call = call % 255 + 1;
        add(Format("3,%s,%d,%d,0,%d,0,0161", stamp, call, line, g));
        add(Format("6,%s,%d,0,0", stamp, call));
    }
    for (auto _ : st) feed(bytes);
    st.SetItemsProcessed(st.iterations() * records);
}
BENCHMARK(BM_CallsAmongMany)->Arg(30)->Arg(3000)->Arg(30000);

// The per-minute sign-in records of n agents signed in to two groups each: how long the
// live-state lock is held once a minute.
void BM_SignInMinutes(benchmark::State& st) {
    const int n = static_cast<int>(st.range(0));
    Agents a(n);
    {
        TimedLock lock(a.live.lock, wait::kLiveStateLink);
        for (AgentRecord& r : a.live.agents) r.signedIn[1 + r.agentId % 5] = r.signedIn[6 + r.agentId % 5] = 1;
    }
    for (auto _ : st) {
        ReportSignInMinutes(a.live);
        st.PauseTiming();
        ReleaseNodes(a.queue, TakeAll(a.queue));
        st.ResumeTiming();
    }
    st.SetItemsProcessed(st.iterations() * n * 2);
}
BENCHMARK(BM_SignInMinutes)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mox

BENCHMARK_MAIN();
