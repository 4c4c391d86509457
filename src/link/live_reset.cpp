/*
 * Signs agents out by passing made-up sign-out events, one for each agent and group, to
 * HandleAgentSignOut, then idles the lines and empties calls, acknowledgements and group records.
 * The sign-outs run first, while the calls and group counters still hold their contents.
 * ResetLiveState only adds the timed lock around ResetLiveStateLocked.
 */
#include "link/live_reset.h"

#include <vector>

#include "link/events.h"
#include "live/lines.h"
#include "platform/format.h"

namespace mox {

void ResetLiveStateLocked(LinkContext& ctx) {
    LiveState& state = ctx.live;
    if (!state.agents.empty()) {
        // The sign-outs carry the CC's time one second after the reset began.
        DateTime signOutTime = ToCcClock(state.ccClock, LocalNow(state)).PlusSeconds(1);
        // Gathered in full first, so the walk over the agents has ended before a sign-out handler
        // runs.
        std::vector<std::pair<int32_t, int32_t>> signIns;
        for (const AgentRecord& a : state.agents) {
            if (a.primaryGroup == 0) continue;
            for (int g = 1; g <= kGroupCount; ++g)
                if (a.signedIn[g]) signIns.emplace_back(a.agentId, g);
        }
        LinkEvent signOut;
        signOut.type = 2;
        signOut.count = 2;
        signOut.time = signOutTime;
        for (auto [agent, group] : signIns) {
            signOut.fields[1] = std::to_string(agent);
            signOut.fields[2] = std::to_string(group);
            HandleAgentSignOut(ctx, signOut);
        }
        // Only the state: the lines keep their other fields for the calls to come.
        for (LineRecord& l : state.lines) l.lineState = kLineIdle;
        state.calls.clear();
        ClearAcks(ctx.link.acks);
        ResetGroupRecords(state);
    }
    // Signalled even when the agent list was empty and nothing had to be reset.
    ctx.agentsLoggedOut.Set();
}

bool ResetLiveState(LinkContext& ctx) {
    TimedLock lock(ctx.live.lock, wait::kLiveStateReset);
    if (!lock) {
        WriteServerLog(ctx.live.logs.server, "Live-state reset skipped: the live-state lock was not free within 5000 ms");
        return false;
    }
    ResetLiveStateLocked(ctx);
    return true;
}

}  // namespace mox
