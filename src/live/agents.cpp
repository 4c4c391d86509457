/*
 * Finds, creates, renames and deletes agent records, and moves agents between states while the
 * counters of the group records follow. Creation leaves an agent signed out, SetAgentState lets it
 * leave that state only by a sign-in, and deletion needs it signed out. SetAgentState, MakeBusy
 * and EndBusy write the state fields through BeginState, then adjust counters through
 * ForAgentRecords. State changes run within the caller's hold of the live-state lock.
 */
#include "live/agents.h"

#include <new>

#include "live/emission/call_records.h"
#include "live/calls.h"
#include "live/groups.h"
#include "live/live_snapshot.h"
#include "platform/text.h"

namespace mox {

AgentRecord* FindAgent(LiveState& state, int32_t agentId) {
    return state.agents.First<&AgentRecord::agentId>(agentId);
}

// Returns 0 when no agent has the set, so 0 cannot serve as an agent number here.
int32_t FindAgentBySet(LiveState& state, int32_t setId) {
    const AgentRecord* a = state.agents.First<&AgentRecord::setId>(setId);
    return a ? a->agentId : 0;
}

int32_t FindAgentByCall(LiveState& state, int32_t callId) {
    const AgentRecord* a = state.agents.First<&AgentRecord::currentCallId>(callId);
    return a ? a->agentId : 0;
}

void SetAgentSet(LiveState& state, AgentRecord& agent, int32_t setId) {
    static_cast<void>(state.agents.TrySet<&AgentRecord::setId>(agent, setId));
}

void SetAgentCall(LiveState& state, AgentRecord& agent, int32_t callId) {
    static_cast<void>(state.agents.TrySet<&AgentRecord::currentCallId>(agent, callId));
}

bool AgentExists(LiveState& state, int32_t agentId) { return FindAgent(state, agentId) != nullptr; }

bool AgentInList(const LiveState& state, const AgentRecord* agent) { return state.agents.Contains(agent); }

// A number already in the list has its record refilled and signed out, even when the list is at
// its limit. Returns nullptr when a new agent would exceed the limit or memory runs out.
AgentRecord* CreateAgent(LiveState& state, int32_t agentId, std::string_view name) {
    AgentRecord* agent = FindAgent(state, agentId);
    if (!agent) {
        if (state.agents.size() >= state.agentLimit) {
            int heldBack = 0;
            if (state.agentLimitLog.Allow("agent limit", state.clock.NowSeconds(), &heldBack))
                WriteServerLogF(state.logs.server,
                                "Agent %ld not added: the agent list holds its limit of %zu agents (\"Agent Limit\"); "
                                "%d more refused since the last line",
                                static_cast<long>(agentId), state.agentLimit, heldBack);
            return nullptr;
        }
        try {
            agent = &state.agents.Append();
            state.agents.Set<&AgentRecord::agentId>(*agent, agentId);
        } catch (const std::bad_alloc&) {
            // Set can fail after Append has succeeded; the half-made record must not stay in the
            // list without its number.
            if (agent) state.agents.Erase(*agent);
            return nullptr;
        }
    } else {
        SetAgentSet(state, *agent, 0);
        SetAgentCall(state, *agent, 0);
        state.agents.Refill(*agent);
    }
    const DateTime now = LocalNow(state);
    SetText(agent->agentName, name);
    agent->state = kSignedOut;
    agent->previousState = kSignedOut;
    agent->stateSince = agent->previousStateSince = agent->stateChangedLocal = now;
    for (int g = 0; g < kGroupRecords; ++g) agent->groupSignInTime[g] = agent->groupStateTime[g] = now;
    NoteAgentChanged(state, *agent);
    return agent;
}

// Refuses an agent in any state but signed out, since its group counters would still include it.
bool DeleteAgent(LiveState& state, int32_t agentId) {
    AgentRecord* agent = FindAgent(state, agentId);
    if (!agent || agent->state != kSignedOut) return false;
    NoteAgentListReordered(state);
    state.agents.Erase(*agent);
    return true;
}

void RenameAgent(LiveState& state, int32_t agentId, std::string_view name) {
    AgentRecord* agent = FindAgent(state, agentId);
    // A name that would leave no room for the terminating zero is refused whole, not cut.
    if (!agent || name.size() >= sizeof agent->agentName) return;
    SetText(agent->agentName, name);
    NoteAgentChanged(state, *agent);
}

// The signed-in group with the oldest groupStateTime; on a tie the lower number wins, as the
// comparison is strict. Returns 1, not 0, for an agent signed in nowhere.
int32_t PrimaryGroup(const AgentRecord& agent) {
    int32_t best = 0;
    for (int g = 1; g <= kGroupCount; ++g) {
        if (!agent.signedIn[g]) continue;
        if (best == 0 || agent.groupStateTime[g].days < agent.groupStateTime[best].days) best = g;
    }
    return best == 0 ? 1 : best;
}

// Prefers the lowest signed-in group that the call also has in overflowGroups. An agent in groups
// 3 and 5 gets 5 for a call with only group 5 marked, and 3 when there is no call or no match.
// Returns 0 when signed in nowhere.
int32_t AnswerGroup(const AgentRecord& agent, const ActiveCall* call) {
    if (call) {
        for (int g = 1; g <= kGroupCount; ++g)
            if (agent.signedIn[g] && call->overflowGroups[g]) return g;
    }
    for (int g = 1; g <= kGroupCount; ++g)
        if (agent.signedIn[g]) return g;
    return 0;
}

// States without a counter, such as signed out, give nullptr, so callers test the result before
// counting.
int32_t* StateCounter(GroupStats& g, int32_t agentState) {
    switch (agentState) {
        case kAvailable: return &g.agentsAvailable;
        case kBusy: return &g.agentsBusy;
        case kOnInboundCall: return &g.agentsInbound;
        case kOnOutboundCall: return &g.agentsOutbound;
        case kWrapUp: return &g.agentsWrapUp;
        default: return nullptr;
    }
}

namespace {

// Record 0 first, then every group the agent is signed in to.
template <class F>
void ForAgentRecords(LiveState& state, const AgentRecord& agent, F f) {
    // An agent in groups 2 and 5 is visited as 0, 2, 5; record 0 is visited even when the agent is
    // in no group.
    f(0, state.groups[0]);
    for (int g = 1; g <= kGroupCount; ++g)
        if (agent.signedIn[g]) f(g, state.groups[g]);
}

// Counts the agent into agentsAvailable; the first free agent after none ends a no-agent
// period and cuts its records, stamped `stamp`.
void CountIntoAvailable(LiveState& state, int32_t g, GroupStats& rec, const DateTime& now, const DateTime& stamp) REQUIRES(state.lock) {
    if (++rec.agentsAvailable == 1) {
        rec.agentFreeSince = now;
        EmitAgentFreeRecords(state, g, stamp);
    }
}

void CountOutOfAvailable(GroupStats& rec, const DateTime& now) {
    if (--rec.agentsAvailable == 0) rec.noAgentSince = now;
}

// Step 8 of the state change: the previous-state fields, with the new state beginning at `eventTime`.
void BeginState(AgentRecord& agent, int32_t newState, const DateTime& eventTime) {
    // The previous-state fields are copied from the current ones, so they must be filled before
    // stateSince and state are overwritten.
    agent.previousState = agent.state;
    agent.previousStateSpan = SpanBetween(agent.stateSince, eventTime);
    agent.previousStateSince = agent.stateSince;
    agent.stateSince = eventTime;
    agent.state = newState;
}

}  // namespace

// Applies a requested state change, which pending busy requests may turn into Busy or refuse. An
// unknown agent or number 0 is ignored. The checks come first and may return early; from
// BeginState on, the change is made and the counters must follow.
void SetAgentState(LiveState& state, int32_t agentId, int32_t newState, const DateTime& eventTime) {
    if (agentId == 0) return;
    AgentRecord* agent = FindAgent(state, agentId);
    if (!agent) return;
    AgentRecord& a = *agent;

    // Set before the checks, so the request is remembered even if the change is refused; EndBusy
    // reads it to choose between wrap-up and Available.
    if (newState == kWrapUp) a.wrapUpRequested = 1;

    if (a.busyRequested) {
        // A call ending while Busy is wanted leads to Busy instead. The flag set here lets the
        // change through the inbound-call check below, which clears it again for an agent with a
        // primary group.
        if (a.state == kOnInboundCall && (newState == kAvailable || newState == kWrapUp)) {
            a.busyAfterCall = 1;
            newState = kBusy;
        } else if (newState != kBusy && newState != kSignedOut) {
            return;
        }
        if (a.state == kBusy) {
            a.previousState = kBusy;
            return;
        }
    }

    // A repeated state must not restart stateSince or be counted a second time.
    if (newState == a.state) return;

    // A sign-out is never turned into Busy: the agent would stay Busy in no group.
    if (a.state == kOnOutboundCall && a.busyAfterCall && newState != kSignedOut) {
        a.busyAfterCall = 0;
        a.busyRequested = 1;
        newState = kBusy;
    }

    // With a primary group, an agent on an inbound call can go only to Available, wrap-up or
    // signed out, or to Busy through busyAfterCall. A plain request for Busy is dropped here.
    if (a.state == kOnInboundCall && a.primaryGroup != 0 && newState != kSignedOut) {
        if (a.busyAfterCall) {
            a.busyAfterCall = 0;
            a.busyRequested = 1;
            newState = kBusy;
        } else if (newState != kAvailable && newState != kWrapUp) {
            return;
        }
    }

    if (a.state == kSignedOut && newState != kSigningIn) return;

    const DateTime now = LocalNow(state);
    // A sign-in is stored as Available, so the request itself is kept to tell it from an ordinary
    // change to Available.
    const int32_t asked = newState;
    BeginState(a, newState == kSigningIn ? kAvailable : newState, eventTime);
    // Wrap-up keeps the local time at which the state before it began.
    if (a.state != kWrapUp) a.stateChangedLocal = now;
    NoteAgentChanged(state, a);

    // The sign-in and sign-out handlers keep the counters of those changes themselves.
    if (asked == kSigningIn || asked == kSignedOut) return;

    // The lambda runs within the caller's hold of the live-state lock.
    ForAgentRecords(state, a, [&](int32_t g, GroupStats& rec) NO_THREAD_SAFETY_ANALYSIS {
        // The new state is counted in and the old one out, in each record visited. Available to
        // Busy gives agentsBusy +1 and agentsAvailable -1 in record 0 and in each signed-in group.
        if (int32_t* in = StateCounter(rec, a.state)) {
            if (a.state == kAvailable) {
                SetAgentCall(state, a, 0);
                CountIntoAvailable(state, g, rec, now, a.stateSince);
            } else {
                ++*in;
            }
        }
        if (int32_t* out = StateCounter(rec, a.previousState)) {
            if (a.previousState == kAvailable) {
                CountOutOfAvailable(rec, now);
            } else {
                --*out;
            }
            // The end of wrap-up cuts the answered-call record for the answering group alone;
            // record 0 is passed over, and clearing answerGroup keeps a later wrap-up from reusing
            // it.
            if (a.previousState == kWrapUp && g != 0 && g == a.answerGroup) {
                EmitCallRecord(state, ANSWERCALL, 0, g, &a, nullptr, CcNow(state), WrapUpParty);
                a.answerGroup = 0;
            }
        }
    });
    // Outside the walk over the groups, so one idle period gives one record, stamped with the
    // moment it ended.
    if (a.previousState == kAvailable)
        EmitCallRecord(state, AGENT_IDLE_TIME, 0, a.primaryGroup, &a, nullptr, a.stateSince, AgentParty);
}

void MakeBusy(LiveState& state, AgentRecord& a, const DateTime& eventTime) {
    const DateTime now = LocalNow(state);
    // Set before the check below, so an agent already Busy takes this reason too.
    a.busyReason = 2;
    // A repeated make-busy is counted once, or agentsBusy would never return to 0.
    if (a.state == kBusy) return;
    BeginState(a, kBusy, eventTime);
    a.stateChangedLocal = now;
    NoteAgentChanged(state, a);
    // The lambda runs within the caller's hold of the live-state lock.
    ForAgentRecords(state, a, [&](int32_t, GroupStats& rec) NO_THREAD_SAFETY_ANALYSIS {
        ++rec.agentsBusy;
        // Only a move out of Available can leave a group without a free agent and start its
        // no-agent period.
        if (a.previousState == kAvailable) CountOutOfAvailable(rec, now);
    });
}

void EndBusy(LiveState& state, AgentRecord& a, const DateTime& eventTime) {
    const DateTime now = LocalNow(state);
    int32_t newState;
    // The agent's call decides what follows Busy. A call number that FindCall no longer knows is
    // cleared and the agent becomes Available; without a call, an earlier wrap-up request is
    // honoured.
    if (a.currentCallId != 0) {
        if (ActiveCall* call = FindCall(state, a.currentCallId)) {
            if (call->callKind == kCallNoLine) {
                newState = kBusy;
            } else {
                newState = kOnInboundCall;
                call->callKind = kCallOnConfiguredLine;
            }
        } else {
            newState = kAvailable;
            SetAgentCall(state, a, 0);
        }
    } else {
        newState = a.wrapUpRequested ? kWrapUp : kAvailable;
    }
    // The previous state stays what it was before the busy period.
    int32_t previous = a.previousState;
    BeginState(a, newState, eventTime);
    // BeginState has just stored Busy here. The previous span and start time are not put back, so
    // they describe the busy period.
    a.previousState = previous;
    a.stateChangedLocal = now;
    NoteAgentChanged(state, a);
    // The lambda runs within the caller's hold of the live-state lock.
    ForAgentRecords(state, a, [&](int32_t g, GroupStats& rec) NO_THREAD_SAFETY_ANALYSIS {
        --rec.agentsBusy;
        // Goes through CountIntoAvailable so that the first agent free again also ends the group's
        // no-agent period.
        if (newState == kAvailable) CountIntoAvailable(state, g, rec, now, a.stateSince);
    });
}

}  // namespace mox
