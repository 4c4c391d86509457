// Generator mode: agents sign in, calls arrive at random on the lines of each group, wait in
// the group's queue, are presented to and answered by an available agent or abandoned, agents
// wrap up, make outgoing calls and take busy periods; at the end the agents sign out. Some
// calls overflow, are transferred, held or moved (call_variants.cpp).
#include <cstdio>

#include "generator.h"

namespace ccsim {

using namespace std::chrono;

int RunGenerator(CcSession& session, const CcConfig& config, const GeneratorOptions& gen, const RunOptions& run) {
    // Night groups keep their lines but lose their agents.
    const CcConfig cfg = WithNightGroups(config, gen.nightGroups);
    Generator g(session, cfg, gen);
    session.SetRebootHandler([&g] { g.Reboot(); });
    // The first RM=0 signs the agents in.
    if (!ConnectSession(session, run.reconnect)) return 1;
    g.Every(gen.callsPerMinute, [&g] { g.Arrival(); });
    g.Every(gen.outgoingPerMinute, [&g] { g.Outgoing(); });
    g.Every(gen.busyPerMinute, [&g] { g.Busy(); });
    auto end = run.durationSeconds > 0 ? Steady::now() + duration_cast<Steady::duration>(duration<double>(run.durationSeconds))
                                       : Steady::time_point::max();
    auto lastReport = Steady::now();
    while (!gStop && Steady::now() < end) {
        auto next = g.timeline.empty() ? Steady::now() + milliseconds(100) : g.timeline.top().at;
        auto wait = duration_cast<milliseconds>(next - Steady::now());
        session.Pump(std::clamp(wait, milliseconds(0), milliseconds(100)));
        while (!g.timeline.empty() && g.timeline.top().at <= Steady::now()) {
            auto act = g.timeline.top().act;
            g.timeline.pop();
            act();
        }
        if (!session.Connected() || session.Ended()) {
            if (session.Ended() || !run.reconnect || !ConnectSession(session, true)) break;
        }
        if (Steady::now() - lastReport >= seconds(10)) {
            lastReport = Steady::now();
            std::printf("calls answered %llu, abandoned %llu, outgoing %llu, busy periods %llu; overflowed %llu, "
                        "transferred %llu, held %llu (hung up there %llu), moved %llu; records sent %llu\n",
                        static_cast<unsigned long long>(g.answered), static_cast<unsigned long long>(g.abandoned),
                        static_cast<unsigned long long>(g.outgoing), static_cast<unsigned long long>(g.busy),
                        static_cast<unsigned long long>(g.overflowed), static_cast<unsigned long long>(g.transferred),
                        static_cast<unsigned long long>(g.held), static_cast<unsigned long long>(g.hungUpOnHold),
                        static_cast<unsigned long long>(g.moved), static_cast<unsigned long long>(session.Sent()));
            std::fflush(stdout);
        }
    }
    if (gen.signOutAtEnd && session.Connected() && !session.Ended()) SignOutAll(session, cfg);
    return Finish(session, run);
}
}  // namespace ccsim
