// Flood mode: records as fast as the link takes them (or at a set rate), with at most a
// window of them unacknowledged, and the throughput and acknowledgement latency it reaches.
#include <algorithm>
#include <cstdio>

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
    if (!ConnectSession(session, run.reconnect)) return 1;
    AgentCycle cycle{config};
    auto start = Steady::now();
    auto end = run.durationSeconds > 0 ? start + duration_cast<Steady::duration>(duration<double>(run.durationSeconds))
                                       : Steady::time_point::max();
    auto lastReport = start;
    uint64_t ackedAtReport = session.Acked();
    uint64_t sentBase = session.Sent();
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
            else
                cycle.Next(session);
            ++floodSent;
            --allowed;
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
    // Let the last acknowledgements arrive before the figures are taken.
    auto until = Steady::now() + duration_cast<Steady::duration>(duration<double>(run.ackWaitSeconds));
    while (session.Connected() && session.Outstanding() > 0 && Steady::now() < until) session.Pump(milliseconds(10));
    double secs = std::max(1e-3, duration<double>(session.LastAckAt() - start).count());
    std::printf("flood: %llu records in %.1f s, %llu acknowledged: %.0f records/s; ack latency p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                static_cast<unsigned long long>(session.Sent() - sentBase), secs,
                static_cast<unsigned long long>(session.Acked()), static_cast<double>(session.Acked()) / secs,
                session.Latency().PercentileMs(0.50), session.Latency().PercentileMs(0.99), session.Latency().MaxMs());
    return Finish(session, run);
}

}  // namespace ccsim
