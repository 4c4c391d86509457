// The agent events: sign-in and sign-out with the group counters they keep themselves, level,
// busy, end of busy, end of wrap-up.
#include "live/emission/call_records.h"
#include "core/queue/call_record.h"
#include "link/events.h"
#include "live/agents.h"
#include "live/live_snapshot.h"
#include "live/calls.h"
#include "live/groups.h"
#include "platform/format.h"

namespace mox {
namespace {

// A known agent that is signed in somewhere, or nullptr.
AgentRecord* ActiveAgent(LiveState& state, int32_t agentId) REQUIRES(state.lock) {
    AgentRecord* a = FindAgent(state, agentId);
    return a && a->state != kSignedOut ? a : nullptr;
}

// Index 0 stands for the system record, so the count starts at 1.
int SignedInGroups(const AgentRecord& a) {
    int n = 0;
    for (int g = 1; g <= kGroupCount; ++g) n += a.signedIn[g] != 0;
    return n;
}

bool AnyGroupStaffed(const LiveState& state) {
    for (int g = 1; g <= kGroupCount; ++g)
        if (state.groups[g].staffed) return true;
    return false;
}

// Counts a signing-in agent into one record: agentsSignedIn and its state's counter. The
// first available agent of a record whose other agents were all occupied ends the record's
// no-agent period (for record 0 only with two or more agents signed in).
void CountSignIn(LiveState& state, int32_t g, const AgentRecord& a, const DateTime& now, const DateTime& stamp) REQUIRES(state.lock) {
    GroupStats& rec = state.groups[g];
    ++rec.agentsSignedIn;
    int32_t* counter = StateCounter(rec, a.state);
    if (!counter) return;
    ++*counter;
    // Both counters are already raised: one available means there was none before, and more than
    // one signed in means others were there.
    if (counter == &rec.agentsAvailable && rec.agentsAvailable == 1 && rec.agentsSignedIn > 1) {
        rec.agentFreeSince = now;
        EmitAgentFreeRecords(state, g, stamp);
    }
}

}  // namespace

// Passes over the agent's current call, so the answer depends on currentCallId at that moment.
// AgentBackFromCall first sets it to the ending call for this reason.
ActiveCall* OtherOutgoingLineCall(LiveState& state, const AgentRecord& agent) {
    return state.calls.FirstWhere<&ActiveCall::callAgentId>(agent.agentId, [&](const ActiveCall& c) {
        return c.callId != agent.currentCallId && c.lineCall && c.callDirection == kDirectionOutgoing;
    });
}

void HandleAgentSignIn(LinkContext& ctx, const LinkEvent& e) {
    LiveState& state = ctx.live;
    int32_t agentId = e.Int(1);
    if (agentId == 0) return;
    AgentRecord* agent = FindAgent(state, agentId);
    // An unknown agent gets a made-up name: number 7 becomes "Agent007".
    if (!agent) agent = CreateAgent(state, agentId, Format("Agent%03d", agentId));
    if (!agent) return;
    AgentRecord& a = *agent;

    int32_t group = e.Int(2);
    int32_t level = e.Int(3);
    int64_t set = e.Long(4);
    if (!IsGroupNumber(group) || level < 1 || level > kMaxAgentLevel || set == 0) return;
    SetAgentSet(state, a, static_cast<int32_t>(set));
    a.agentLevel = level;
    // A repeated sign-in to the same group has updated the set and level by now, but must not
    // raise the counters again.
    if (a.signedIn[group]) return;

    a.signedIn[group] = 1;
    NoteAgentChanged(state, a);
    a.groupSignInTime[group] = a.groupStateTime[group] = e.time;
    EmitCallRecord(state, SIGNIN_AGENT, 0, group, &a, nullptr, e.time, AgentParty);
    // CountSignIn picks its counter by the agent's state, so a first sign-in has to leave
    // kSignedOut before the counting below.
    if (a.state == kSignedOut) {
        SetAgentState(state, agentId, kSigningIn, e.time);
        EmitCallRecord(state, AGENT_FIRST_SIGN_IN, 0, group, &a, nullptr, e.time, AgentParty);
    }

    const DateTime now = LocalNow(state);
    CountSignIn(state, group, a, now, e.time);
    // An agent in several groups counts once in the system record.
    if (SignedInGroups(a) == 1) CountSignIn(state, 0, a, now, e.time);

    a.primaryGroup = PrimaryGroup(a);
    state.groups[group].staffed = 1;
    state.groups[0].staffed = 1;
}

// Takes the agent out of one group. Leaving the last one also signs the agent out as a whole and
// lowers record 0, which counted the agent once.
void HandleAgentSignOut(LinkContext& ctx, const LinkEvent& e) {
    LiveState& state = ctx.live;
    int32_t group = e.Int(2);
    AgentRecord* agent = FindAgent(state, e.Int(1));
    if (!agent || !IsGroupNumber(group) || !agent->signedIn[group]) return;
    AgentRecord& a = *agent;
    const DateTime now = LocalNow(state);

    // Cleared first, so that SignedInGroups and PrimaryGroup below see only the groups that
    // remain.
    a.signedIn[group] = 0;
    NoteAgentChanged(state, a);
    EmitCallRecord(state, SIGOUT_AGENT, 0, group, &a, nullptr, e.time, AgentParty);
    EmitCallRecord(state, AGENT_SIGNIN_TIME, 0, group, &a, nullptr, e.time, AgentParty);

    GroupStats& rec = state.groups[group];
    --rec.agentsSignedIn;
    // The agent's state has not been changed yet, so it still names the counter that holds this
    // agent.
    if (int32_t* counter = StateCounter(rec, a.state)) {
        --*counter;
        // A no-agent period starts when the last available agent leaves and others stay. A group
        // left empty starts none here.
        if (counter == &rec.agentsAvailable && rec.agentsAvailable == 0 && rec.agentsSignedIn > 0) rec.noAgentSince = now;
    }

    if (SignedInGroups(a) > 0) {
        a.primaryGroup = PrimaryGroup(a);
    } else {
        a.busyRequested = 0;
        a.primaryGroup = 0;
        // From here a.state says signed out, so the counter and the closing records below go by
        // previousState.
        SetAgentState(state, a.agentId, kSignedOut, e.time);
        EmitCallRecord(state, AGENT_LAST_SIGN_OUT, 0, group, &a, nullptr, e.time, AgentParty);
        SetAgentSet(state, a, 0);
        GroupStats& sys = state.groups[0];
        --sys.agentsSignedIn;
        if (int32_t* counter = StateCounter(sys, a.previousState)) {
            --*counter;
            if (counter == &sys.agentsAvailable && sys.agentsAvailable == 0 && sys.agentsSignedIn > 0) sys.noAgentSince = now;
        }
        // Signing out straight from busy or wrap-up cuts that period short; these records close
        // it.
        if (a.previousState == kBusy) EmitCallRecord(state, AGENT_BUSY_TIME_ONLY, 0, group, &a, nullptr, e.time, AgentParty);
        if (a.previousState == kWrapUp) EmitCallRecord(state, ANSWERCALL, 0, group, &a, nullptr, e.time, WrapUpParty);
    }

    bool occupied = a.previousState != kAvailable && a.previousState != kSignedOut;
    if (rec.agentsSignedIn <= 0) {
        rec.staffed = 0;
        if (occupied) {
            rec.agentFreeSince = now;
            EmitAgentFreeRecords(state, group, e.time);
        }
    }
    GroupStats& sys = state.groups[0];
    // The scan must follow the clearing of this group's staffed flag above, or the group would
    // still count as staffed. Testing sys.staffed first limits this to the moment the last group
    // empties.
    if (sys.staffed && !AnyGroupStaffed(state)) {
        sys.staffed = 0;
        if (a.previousState != kAvailable) {
            sys.agentFreeSince = now;
            EmitAgentFreeRecords(state, 0, e.time);
        }
    }
}

void HandleAgentLevel(LinkContext& ctx, const LinkEvent& e) {
    AgentRecord* a = ActiveAgent(ctx.live, e.Int(1));
    int32_t level = e.Int(2);
    // A level out of range is ignored and the old one stays.
    if (a && level >= 1 && level <= kMaxAgentLevel) a->agentLevel = level;
}

// Reason 1 during a call only leaves a note, reason 2 goes through MakeBusy, and other cases make
// the agent busy at once. A signed-out agent is ignored.
void HandleAgentBusy(LinkContext& ctx, const LinkEvent& e) {
    LiveState& state = ctx.live;
    AgentRecord* a = ActiveAgent(state, e.Int(1));
    if (!a) return;
    int32_t reason = e.Int(2);
    // Busy asked for during a call begins when the call ends.
    if (reason == 1 && (a->state == kOnInboundCall || a->state == kOnOutboundCall)) {
        // busyRequested stays as it was, since the agent is not busy yet.
        a->busyAfterCall = 1;
        return;
    }
    a->busyRequested = 1;
    if (reason == 2) {
        MakeBusy(state, *a, e.time);
        return;
    }
    a->busyReason = reason;
    // Reason 1 gets this far only when the agent is in neither call state, so a call number still
    // held is dropped.
    if (reason == 1) SetAgentCall(state, *a, 0);
    SetAgentState(state, a->agentId, kBusy, e.time);
}

// Ends a busy period, or withdraws a request that has not taken effect. Kind 1 is left to EndBusy;
// kind 0 works out here which state the agent returns to.
void HandleAgentBusyEnd(LinkContext& ctx, const LinkEvent& e) {
    LiveState& state = ctx.live;
    AgentRecord* a = ActiveAgent(state, e.Int(1));
    if (!a) return;
    // An agent still on a call may have asked to be busy after it; clearing both flags cancels
    // that.
    if (a->state != kBusy) {
        a->busyAfterCall = 0;
        a->busyRequested = 0;
        return;
    }
    int32_t kind = e.Int(2);
    // Another kind changes nothing, not even the flags.
    if (kind != 0 && kind != 1) return;
    a->busyRequested = 0;
    a->busyReason = 4;
    if (kind == 1) {
        EndBusy(state, *a, e.time);
        return;
    }
    // Without a current call the agent becomes available. With one, the previous state returns
    // unless it was available; then the call's kind decides: a line call gives inbound, an unknown
    // line gives outbound, and another kind stays busy. A call number that finds no call also
    // gives available.
    int32_t next = kAvailable;
    if (a->currentCallId != 0) {
        if (a->previousState != kAvailable) {
            next = a->previousState;
        } else if (const ActiveCall* call = FindCall(state, a->currentCallId)) {
            next = call->callKind == kCallOnConfiguredLine || call->callKind == kCallOnTemporaryLine ? kOnInboundCall
                   : call->callKind == kCallLineUnknown                                              ? kOnOutboundCall
                                                                                                     : kBusy;
        }
    }
    SetAgentState(state, a->agentId, next, e.time);
    EmitCallRecord(state, AGENT_BUSY_TIME_ONLY, 0, a->primaryGroup, a, nullptr, e.time, AgentParty);
}

void HandleWrapUpEnd(LinkContext& ctx, const LinkEvent& e) {
    LiveState& state = ctx.live;
    AgentRecord* a = FindAgent(state, e.Int(1));
    if (!a) return;
    // The request is dropped even when the agent is not in wrap-up, so it cannot linger after this
    // event.
    a->wrapUpRequested = 0;
    if (a->state != kWrapUp) return;
    // An agent with another outgoing line call goes back to it instead of becoming available.
    if (ActiveCall* other = OtherOutgoingLineCall(state, *a)) {
        SetAgentCall(state, *a, other->callId);
        SetAgentState(state, a->agentId, kOnOutboundCall, e.time);
    } else {
        SetAgentState(state, a->agentId, kAvailable, e.time);
    }
}

}  // namespace mox
