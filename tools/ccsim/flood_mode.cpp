// Flood mode: records as fast as the link takes them (or at a set rate), with at most a
// window of them unacknowledged, and the throughput and acknowledgement latency it reaches.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "modes.h"
#include "platform/format.h"

namespace ccsim {

using namespace std::chrono;

namespace {

// The agent cycle: every agent signs in, then every one goes busy, ends the busy, changes its
// level, and signs out; the live state thus holds many signed-in agents at once.
struct AgentCycle {
    const CcConfig& cfg;
    uint64_t step = 0;
    void Next(CcSession& s) {
        size_t n = cfg.agents.size();
        const SimAgent& a = cfg.agents[step % n];
        int stage = static_cast<int>((step / n) % 5);
        ++step;
        int g = a.groups.front();
        switch (stage) {
            case 0: s.SendRecord(1, mox::Format("%d,%d,1,%d", a.id, g, a.set)); break;
            case 1: s.SendRecord(14, mox::Format("%d,3", a.id)); break;
            case 2: s.SendRecord(15, mox::Format("%d,0", a.id)); break;
            case 3: s.SendRecord(12, mox::Format("%d,%d", a.id, 1 + static_cast<int>(step % 20))); break;
            default: s.SendRecord(2, mox::Format("%d,%d", a.id, g)); break;
        }
    }
};

// Whole calls, back to back: each is queued on a line of its group, presented to an agent of
// that group, answered, released and wrapped up, so that every call leaves its rows in the
// report files. The lines are taken in turn, each with the next agent of its group.
struct CallCycle {
    const CcConfig& cfg;
    std::vector<std::pair<const SimLine*, const SimAgent*>> pairs;
    uint64_t step = 0;
    std::vector<int32_t> lastNumbers;  // the event number of each call's last record

    explicit CallCycle(const CcConfig& c) : cfg(c) {
        std::vector<size_t> next(51, 0);
        for (const auto& l : cfg.lines) {
            std::vector<const SimAgent*> in;
            for (const auto& a : cfg.agents)
                if (std::find(a.groups.begin(), a.groups.end(), l.group) != a.groups.end()) in.push_back(&a);
            if (in.empty() || l.group < 1 || l.group > 50) continue;
            pairs.emplace_back(&l, in[next[static_cast<size_t>(l.group)]++ % in.size()]);
        }
    }
    void Next(CcSession& s) {
        const auto& [line, agent] = pairs[step % pairs.size()];
        int id = 1 + static_cast<int>(step % 255);
        ++step;
        std::string caller = mox::Format("0161%07u", static_cast<unsigned>(step % 10000000));
        s.SendRecord(3, mox::Format("%d,%d,0,%d,0,%s", id, line->id, line->group, caller.c_str()));
        s.SendRecord(4, mox::Format("%d,0,T,1,%d,%d,0,%s", id, line->id, line->group, caller.c_str()));
        s.SendRecord(5, mox::Format("%d,%d,%d,0", id, agent->id, agent->set));
        s.SendRecord(6, mox::Format("%d,%d,0", id, agent->id));
        lastNumbers.push_back(s.SendRecord(16, mox::Format("%d,0", agent->id)));
    }
    // Calls whose every record the server has acknowledged: it acknowledges in order, so the
    // last record's acknowledgement stands for the whole call.
    uint64_t Acknowledged(const CcSession& s) const {
        uint64_t n = 0;
        for (int32_t number : lastNumbers) n += s.IsAcked(number) ? 1 : 0;
        return n;
    }
};
constexpr uint64_t kRecordsPerCall = 5;

// Traffic among agents who all stay signed in (the sign-ins come first, see RunFlood): in turn
// for each agent, a call on a line of its group that it answers and the caller ends (the
// release names no agent, so the server finds the agent by its call), the agent's wrap-up end,
// a call in the same group abandoned in the queue, a busy period of the next agent, and a level
// change. Ten records a unit.
struct MixCycle {
    const CcConfig& cfg;
    std::vector<std::vector<const SimLine*>> linesOf = std::vector<std::vector<const SimLine*>>(51);
    std::vector<size_t> nextLine = std::vector<size_t>(51, 0);
    uint64_t step = 0;
    int callId = 0;

    explicit MixCycle(const CcConfig& c) : cfg(c) {
        for (const auto& l : cfg.lines)
            if (l.group >= 1 && l.group <= 50) linesOf[static_cast<size_t>(l.group)].push_back(&l);
    }
    int NextCall() { return callId = callId % 255 + 1; }
    void Next(CcSession& s) {
        const size_t n = cfg.agents.size();
        const SimAgent& a = cfg.agents[step % n];
        const SimAgent& b = cfg.agents[(step + 1) % n];
        ++step;
        const int g = a.groups.front();
        const auto& lines = linesOf[static_cast<size_t>(g)];
        if (!lines.empty()) {
            const SimLine* line = lines[nextLine[static_cast<size_t>(g)]++ % lines.size()];
            std::string caller = mox::Format("0161%07u", static_cast<unsigned>(step % 10000000));
            int id = NextCall();
            s.SendRecord(3, mox::Format("%d,%d,0,%d,0,%s", id, line->id, g, caller.c_str()));
            s.SendRecord(4, mox::Format("%d,0,T,1,%d,%d,0,%s", id, line->id, g, caller.c_str()));
            s.SendRecord(5, mox::Format("%d,%d,%d,0", id, a.id, a.set));
            s.SendRecord(6, mox::Format("%d,0,0", id));
            s.SendRecord(16, mox::Format("%d,0", a.id));
            id = NextCall();
            s.SendRecord(3, mox::Format("%d,%d,0,%d,0,%s", id, line->id, g, caller.c_str()));
            s.SendRecord(6, mox::Format("%d,0,0", id));
        }
        s.SendRecord(14, mox::Format("%d,3", b.id));
        s.SendRecord(15, mox::Format("%d,0", b.id));
        s.SendRecord(12, mox::Format("%d,%d", a.id, 1 + static_cast<int>(step % 20)));
    }
};

// Signs every agent in to each of its groups, keeping to the window, and waits until the
// sign-ins are acknowledged; false when the link went down meanwhile.
bool SignInFirst(CcSession& s, const CcConfig& cfg, size_t window) {
    auto start = Steady::now();
    uint64_t before = s.Sent();
    for (const auto& a : cfg.agents) {
        for (int g : a.groups) {
            while (s.Outstanding() >= window && s.Connected() && !gStop) s.Pump(milliseconds(1));
            if (!s.Connected() || gStop) return false;
            s.SendRecord(1, mox::Format("%d,%d,1,%d", a.id, g, a.set));
        }
        s.Pump(milliseconds(0));
    }
    while (s.Outstanding() > 0 && s.Connected() && !gStop) s.Pump(milliseconds(5));
    double secs = duration<double>(Steady::now() - start).count();
    std::printf("sign-in: %zu agents signed in with %llu records in %.2f s\n", cfg.agents.size(),
                static_cast<unsigned long long>(s.Sent() - before), secs);
    std::fflush(stdout);
    return s.Connected();
}

void Progress(const CcSession& s, double elapsed, uint64_t ackedBefore, double span) {
    double rate = span > 0 ? static_cast<double>(s.Acked() - ackedBefore) / span : 0;
    std::printf("%6.1f s: sent %llu, acknowledged %llu, %.0f records/s, ack latency p50 %.2f ms p99 %.2f ms\n", elapsed,
                static_cast<unsigned long long>(s.Sent()), static_cast<unsigned long long>(s.Acked()), rate,
                s.Latency().PercentileMs(0.50), s.Latency().PercentileMs(0.99));
    std::fflush(stdout);
}

}  // namespace

int RunFlood(CcSession& session, const CcConfig& config, const FloodOptions& flood, const RunOptions& run) {
    if (config.agents.empty()) {
        std::fprintf(stderr, "ccsim: flood needs at least one agent\n");
        return 1;
    }
    const bool calls = flood.kind == "calls";
    CallCycle callCycle(config);
    if (calls) {
        if (callCycle.pairs.empty()) {
            std::fprintf(stderr, "ccsim: flood of calls needs a line with an agent in its group\n");
            return 1;
        }
        // The first RM=0 (and any later one) signs the agents in before the calls come.
        session.SetRebootHandler([&session, &config] { SignInAll(session, config); });
    }
    if (!ConnectSession(session, run.reconnect)) return 1;
    const bool mix = flood.kind == "mix";
    if (mix && !SignInFirst(session, config, flood.window)) return Finish(session, run);
    session.ClearLatency();
    AgentCycle cycle{config};
    MixCycle mixCycle(config);
    // How many units (records, or calls) had been sent by when: one mark every few milliseconds.
    std::vector<std::pair<int64_t, uint64_t>> timeline;
    auto lastMark = Steady::time_point{};
    auto start = Steady::now();
    auto end = run.durationSeconds > 0 ? start + duration_cast<Steady::duration>(duration<double>(run.durationSeconds))
                                       : Steady::time_point::max();
    auto lastReport = start;
    uint64_t ackedAtReport = session.Acked();
    uint64_t sentBase = session.Sent();
    uint64_t ackedBase = session.Acked();
    uint64_t floodSent = 0;
    while (!gStop && Steady::now() < end && (flood.records == 0 || floodSent < flood.records)) {
        // Fill the window, keeping to the rate when one is set.
        uint64_t allowed = UINT64_MAX;
        if (flood.rate > 0) {
            double due = duration<double>(Steady::now() - start).count() * flood.rate;
            allowed = static_cast<uint64_t>(due) > floodSent ? static_cast<uint64_t>(due) - floodSent : 0;
        }
        while (allowed > 0 && session.Outstanding() < flood.window && session.Connected() &&
               (flood.records == 0 || floodSent < flood.records)) {
            if (flood.kind == "heartbeats")
                session.SendRecord(40, "CCHB");
            else if (calls)
                callCycle.Next(session);
            else if (mix)
                mixCycle.Next(session);
            else
                cycle.Next(session);
            ++floodSent;
            --allowed;
        }
        if (!flood.timeline.empty() && Steady::now() - lastMark >= milliseconds(5)) {
            lastMark = Steady::now();
            timeline.emplace_back(duration_cast<nanoseconds>(lastMark.time_since_epoch()).count(), floodSent);
        }
        session.Pump(milliseconds(flood.rate > 0 ? 1 : 5));
        if (!session.Connected() || session.Ended()) {
            if (session.Ended() || !run.reconnect || !ConnectSession(session, true)) break;
        }
        auto now = Steady::now();
        if (duration<double>(now - lastReport).count() >= flood.reportSeconds) {
            Progress(session, duration<double>(now - start).count(), ackedAtReport, duration<double>(now - lastReport).count());
            lastReport = now;
            ackedAtReport = session.Acked();
        }
    }
    if (!flood.timeline.empty())
        timeline.emplace_back(duration_cast<nanoseconds>(Steady::now().time_since_epoch()).count(), floodSent);
    // Let the last acknowledgements arrive before the figures are taken.
    auto until = Steady::now() + duration_cast<Steady::duration>(duration<double>(run.ackWaitSeconds));
    while (session.Connected() && session.Outstanding() > 0 && Steady::now() < until) session.Pump(milliseconds(10));
    double secs = std::max(1e-3, duration<double>(session.LastAckAt() - start).count());
    if (!flood.timeline.empty()) {
        std::ofstream out(flood.timeline);
        for (const auto& [ns, sent] : timeline) out << ns << ' ' << sent << '\n';
        if (!out) std::fprintf(stderr, "ccsim: cannot write the timeline %s\n", flood.timeline.c_str());
    }
    if (calls) {
        std::printf("flood: %llu whole calls (%llu records) in %.1f s: %.0f calls/s\n",
                    static_cast<unsigned long long>(floodSent),
                    static_cast<unsigned long long>(floodSent * kRecordsPerCall), secs,
                    static_cast<double>(floodSent) / secs);
        if (session.Numbered())
            std::printf("flood: %llu whole calls acknowledged\n",
                        static_cast<unsigned long long>(callCycle.Acknowledged(session)));
    }
    std::printf("flood: %llu records in %.1f s, %llu acknowledged: %.0f records/s; ack latency p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                static_cast<unsigned long long>(session.Sent() - sentBase), secs,
                static_cast<unsigned long long>(session.Acked() - ackedBase),
                static_cast<double>(session.Acked() - ackedBase) / secs,
                session.Latency().PercentileMs(0.50), session.Latency().PercentileMs(0.99), session.Latency().MaxMs());
    return Finish(session, run);
}

}  // namespace ccsim
