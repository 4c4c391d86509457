#include "link/call_events.h"

#include "live/emission/call_records.h"
#include "live/agents.h"
#include "live/calls.h"
#include "live/groups.h"
#include "live/lines.h"
#include "link/events.h"
#include "live/upkeep.h"

namespace mox {
namespace {

using Counter = int32_t GroupStats::*;

bool IsCallId(int32_t id) { return id >= 0 && id <= kMaxCallId; }
bool IsLineCallKind(int32_t kind) { return kind == kCallOnConfiguredLine || kind == kCallOnTemporaryLine; }

// Live counters never go below 0: a CC that sends an odd sequence costs a count, not a wrap.
void Lower(int32_t& counter) {
    if (counter > 0) --counter;
}

GroupStats* Group(LiveState& s, int32_t g) { return g >= 0 && g <= kGroupCount ? &s.groups[g] : nullptr; }

// Every counter of a group is kept for record 0 in the same step; a call without a group
// changes record 0 only.
template <class F>
void ForGroupAndSystem(LiveState& s, int32_t g, F f) {
    if (IsGroupNumber(g)) f(g, s.groups[g]);
    f(0, s.groups[0]);
}

void RaiseBoth(LiveState& s, int32_t g, std::initializer_list<Counter> counters) {
    // The lambda runs within the caller's hold of the live-state lock.
    ForGroupAndSystem(s, g, [&](int32_t, GroupStats& r) NO_THREAD_SAFETY_ANALYSIS {
        for (Counter c : counters) ++(r.*c);
    });
}

void LowerBoth(LiveState& s, int32_t g, Counter c) {
    // The lambda runs within the caller's hold of the live-state lock.
    ForGroupAndSystem(s, g, [&](int32_t, GroupStats& r) NO_THREAD_SAFETY_ANALYSIS { Lower(r.*c); });
}

// A queued call waits in callsQueued; answering it, taking it out of the queue or ending it
// lowers the count once, whichever comes first.
void LeaveQueueCount(LiveState& s, ActiveCall& c) {
    if (!c.countedQueued) return;
    LowerBoth(s, c.callGroup, &GroupStats::callsQueued);
    c.countedQueued = 0;
}

// Whole seconds from queuedAt to answeredAt, the wait that decides the service class; 45 when
// either time was never set.
int32_t AnswerWait(const ActiveCall& c) {
    return c.queuedAt.IsSet() && c.answeredAt.IsSet() ? SpanSeconds(c.queuedAt, c.answeredAt) : 45;
}

// 2 above serviceThreshold, 1 above alarmThreshold, else 0.
int32_t ServiceClass(int32_t wait, const GroupStats& g) {
    if (wait > g.serviceThreshold) return 2;
    if (wait > g.alarmThreshold) return 1;
    return 0;
}

// A call that waited beyond serviceThreshold: late for its group and record 0, and late in the
// answering group's alternative quarter count.
void CountLate(LiveState& s, int32_t g, int32_t answering) {
    RaiseBoth(s, g, {&GroupStats::lateHour, &GroupStats::lateDay, &GroupStats::lateQuarter});
    if (IsGroupNumber(answering)) ++s.groups[answering].lateQuarterAlt;
}

// The group in which an agent answers (or answered) a call: an overflowed call taken by an
// agent outside the call's group counts in the group the agent took it for.
int32_t AnsweringGroup(const AgentRecord& agent, const ActiveCall& call) {
    int32_t g = call.callGroup;
    if (call.overflowed && !(IsGroupNumber(g) && agent.signedIn[g])) {
        int32_t a = AnswerGroup(agent, &call);
        return a != 0 ? a : g;
    }
    return g;
}

// One line fewer in use; the moment a group's lines stop being all busy ends its all-lines-busy
// period (GROUP_BUSY_TIME or SYSTEM_BUSY_TIME of class 1) when the call was on a configured line.
void FreeLineInUse(LiveState& s, int32_t g, bool configuredLine, const DateTime& eventTime) REQUIRES(s.lock) {
    // The lambda runs within the caller's hold of the live-state lock.
    ForGroupAndSystem(s, g, [&](int32_t n, GroupStats& r) NO_THREAD_SAFETY_ANALYSIS {
        bool allBusy = r.linesInUse > 0 && r.linesInUse == r.linesTotal;
        Lower(r.linesInUse);
        if (allBusy && configuredLine) {
            r.lineFreeSince = LocalNow(s);
            EmitLineFreeRecords(s, n, eventTime);
        }
    });
}

void TakeLineInUse(LiveState& s, GroupStats& r) {
    if (++r.linesInUse == r.linesTotal) r.allLinesBusySince = LocalNow(s);
}

// A line call is counted in linesInUse of the group whose queue holds it; while it sits in a
// group other than its line's (countedInOtherGroup), that group's linesTotal holds the line as
// well and the line group keeps counting its own line in use. Record 0 counts the line once,
// wherever the call is, so it is not touched here.
//
// The end of the call's stay in another group: that group's linesTotal and the line group's
// count of its line in use.
void ReleaseOtherGroupLine(LiveState& s, ActiveCall& call, const LineRecord& line, int32_t group) {
    if (!call.countedInOtherGroup) return;
    if (IsGroupNumber(group)) Lower(s.groups[group].linesTotal);
    if (IsGroupNumber(line.lineGroup)) Lower(s.groups[line.lineGroup].linesInUse);
    call.countedInOtherGroup = 0;
}

void UncountQueueLine(LiveState& s, ActiveCall& call, const LineRecord& line, int32_t from) {
    if (IsGroupNumber(from)) Lower(s.groups[from].linesInUse);
    ReleaseOtherGroupLine(s, call, line, from);
}

void CountQueueLine(LiveState& s, ActiveCall& call, const LineRecord& line, int32_t to) {
    if (!IsGroupNumber(to)) return;
    if (to != line.lineGroup) {
        ++s.groups[to].linesTotal;
        if (IsGroupNumber(line.lineGroup)) TakeLineInUse(s, s.groups[line.lineGroup]);
        call.countedInOtherGroup = 1;
    }
    TakeLineInUse(s, s.groups[to]);
}

// A call that turns up on another line leaves its old one. Freeing the line takes it out of the
// call's queue group; the line group's own count of its line in use goes with it.
void ReleaseOldLine(LiveState& s, const ActiveCall& call) REQUIRES(s.lock) {
    LineRecord* old = FindLine(s, call.callLineId);
    if (!old) return;
    if (call.countedInOtherGroup && call.callGroup != old->lineGroup && IsGroupNumber(old->lineGroup))
        Lower(s.groups[old->lineGroup].linesInUse);
    ReleaseCallLine(s, *old, call);
}

// After a transferred call, an agent with another outgoing line call goes back to it.
void AgentBackFromCall(LiveState& s, AgentRecord& agent, int32_t callId, const DateTime& t) REQUIRES(s.lock) {
    SetAgentCall(s, agent, callId);  // the call that ends is not one to go back to
    ActiveCall* other = OtherOutgoingLineCall(s, agent);
    SetAgentCall(s, agent, 0);
    if (other) {
        SetAgentState(s, agent.agentId, kOnOutboundCall, t);
        SetAgentCall(s, agent, other->callId);
    } else {
        SetAgentState(s, agent.agentId, kAvailable, t);
    }
}

// A Busy agent whose call ended without a busy request goes Available; the record carries the
// busy period just ended.
void EndCallBusy(LiveState& s, AgentRecord& agent, int32_t group, const DateTime& t) REQUIRES(s.lock) {
    if (agent.state != kBusy || agent.busyRequested) return;
    SetAgentState(s, agent.agentId, kAvailable, t);
    EmitCallRecord(s, AGENT_BUSY_TIME_ONLY, 0, group, &agent, nullptr, t, AgentParty);
}

// The agent whose current call this is. Call 0 is a real call number but also what an idle
// agent's currentCallId holds, so it is never looked up this way.
AgentRecord* AgentOnCall(LiveState& s, int32_t callId) REQUIRES(s.lock) {
    if (callId == 0) return nullptr;
    int32_t id = FindAgentByCall(s, callId);
    return id != 0 ? FindAgent(s, id) : nullptr;
}

// Whether the agent is still talking on the call. Call 0 is also what an idle agent's
// currentCallId holds, so the agent's state must say it is on a call.
bool IsOnCall(const AgentRecord* agent, int32_t callId) {
    return agent && agent->currentCallId == callId && agent->state != kSignedOut && agent->state != kAvailable &&
           agent->state != kWrapUp;
}

// Whether the agent releasing `call` is the one who started its transfer while the transfer's
// target, who answered it, is still on it.
bool TargetHoldsTransfer(LiveState& s, const ActiveCall& call, const AgentRecord* releasing) REQUIRES(s.lock) {
    if (!call.transferFlag || !releasing) return false;
    if (call.transferAgentId != releasing->agentId || call.callAgentId == releasing->agentId) return false;
    return IsOnCall(FindAgent(s, call.callAgentId), call.callId);
}

// Whether the agent releasing `call` is the target of its transfer, who answered it, while the
// agent who started the transfer still holds the caller: a consult the target ended.
bool TransferringAgentHolds(LiveState& s, const ActiveCall& call, const AgentRecord* releasing) REQUIRES(s.lock) {
    if (!call.transferFlag || !releasing || call.transferAgentId == 0) return false;
    if (call.callAgentId != releasing->agentId || call.transferAgentId == releasing->agentId) return false;
    return IsOnCall(FindAgent(s, call.transferAgentId), call.callId);
}

// CallAbandoned, also the end of a call that was queued in a staffed group and never connected.
void AbandonCall(LiveState& s, ActiveCall& call, const DateTime& t) REQUIRES(s.lock) {
    const int32_t g = call.callGroup;
    const int32_t id = call.callId;
    AgentRecord* agent = AgentOnCall(s, id);
    if (!agent && call.callAgentId != 0) {
        AgentRecord* a = FindAgent(s, call.callAgentId);
        if (a && a->currentCallId == id) agent = a;
    }
    if (agent && agent->state != kSignedOut && agent->state != kAvailable)
        SetAgentState(s, agent->agentId, kAvailable, t);

    LineRecord* line = call.callLineId != 0 ? FindLine(s, call.callLineId) : nullptr;
    // A call presented without being queued named a line it never took.
    if (line && (call.countedIncoming || line->lineCallId == id)) {
        SetLineState(s, line->lineId, kLineIdle, t);
        line->lineCallId = 0;
        // Whether the lines had all been busy is judged before the call's line leaves the count.
        if (call.countedIncoming) FreeLineInUse(s, g, call.callKind == kCallOnConfiguredLine, t);
        ReleaseOtherGroupLine(s, call, *line, g);
        if (call.callKind != kCallOnConfiguredLine && !line->configured) DeleteLine(s, line->lineId);
    }

    // A call that was in no group (an internal call) is abandoned in none: no record, no caller,
    // and nothing for record 0, which sums the groups.
    if (IsGroupNumber(g)) {
        if (s.groups[g].staffed)
            EmitCallRecord(s, ABANDONCALL, 2, g, nullptr, &call, t, NoAgentParty);
        else
            EmitCallRecord(s, NIGHTCALL, 3, g, nullptr, &call, t, NoAgentParty);
        EmitCallRecord(s, kEmitAbandonedCall, 0, g, nullptr, &call, t, NoAgentParty);
        if (call.staffedAtQueue)
            RaiseBoth(s, g, {&GroupStats::abandonedHour, &GroupStats::abandonedDay, &GroupStats::abandonedQuarter});
    }
    if (call.countedIncoming) LowerBoth(s, g, &GroupStats::callsIncoming);
    LeaveQueueCount(s, call);
    DeleteCall(s, id);
    RefreshOldestCalls(s);
}

// CallQueued step 4: a call already on the line, renumbered by the CC as it goes back into a
// queue. Its earlier part is accounted and it is queued afresh in `group`.
void RequeueCallOnLine(LiveState& s, ActiveCall& c, LineRecord& line, int32_t newId, int32_t group,
                       const DateTime& t) REQUIRES(s.lock) {
    RenumberCall(s, c, newId);
    c.transferPending = 0;
    c.transferFlag = 0;
    c.transferStage = kTransferNone;
    c.overAlarm = 0;
    c.overService = 0;
    line.lineCallId = newId;

    const bool wasOutgoing = c.callKind == kCallLineUnknown;
    // An outgoing call on a line counted in callsOutgoing of its line's group.
    const bool countedOutgoing = wasOutgoing && c.callDirection == kDirectionOutgoing;
    if (wasOutgoing) {
        c.callKind = kCallOnTemporaryLine;
        if (c.callGroup == 0) c.callGroup = line.lineGroup;
        EmitCallRecord(s, OUTCALL, 0, c.callGroup, nullptr, &c, t, LineParty);
    } else {
        int32_t wait = AnswerWait(c);
        const GroupStats* lg = Group(s, line.lineGroup);
        int32_t cls = lg ? ServiceClass(wait, *lg) : 0;
        if (cls == 2) CountLate(s, c.callGroup, c.callGroup);
        EmitCallRecord(s, ANSWERCALL, cls, c.callGroup, nullptr, &c, t,
                       c.callKind == kCallOnConfiguredLine ? LineParty : NoLineParty);
    }

    SetLineState(s, line.lineId, kLineQueued, t);
    SetCallState(s, newId, kCallQueued, t);
    c.queuedAt = LocalNow(s);

    const int32_t old = c.callGroup;
    // A call still waiting in the old queue leaves it; one that had been answered or taken out
    // of the queue was counted out then.
    LeaveQueueCount(s, c);
    if (c.countedIncoming || countedOutgoing) UncountQueueLine(s, c, line, old);
    c.staffedAtQueue = s.groups[group].staffed;
    CountQueueLine(s, c, line, group);
    ++s.groups[group].callsIncoming;
    ++s.groups[group].callsQueued;
    ++s.groups[0].callsQueued;
    if (countedOutgoing) {
        // The outgoing call became an incoming one, in record 0 as in its group.
        if (IsGroupNumber(old)) Lower(s.groups[old].callsOutgoing);
        Lower(s.groups[0].callsOutgoing);
        ++s.groups[0].callsIncoming;
    } else if (c.countedIncoming) {
        if (IsGroupNumber(old)) Lower(s.groups[old].callsIncoming);
    } else {
        // Counted for the first time: record 0 takes the call and its line as well.
        ++s.groups[0].callsIncoming;
        TakeLineInUse(s, s.groups[0]);
    }
    c.countedQueued = 1;
    c.countedIncoming = 1;
    c.callGroup = group;
}

// The records of an incoming line call at its end (CallReleased step 6c).
void EmitIncomingCallRecords(LiveState& s, const ActiveCall& call, const LineRecord& line, const AgentRecord* agent,
                             int32_t g, int32_t a, int32_t cls, const DateTime& t) REQUIRES(s.lock) {
    const bool staffed = call.staffedAtQueue != 0;
    const Party linePartyOf = call.callKind == kCallOnConfiguredLine ? LineParty : NoLineParty;
    if (!staffed && !call.connected && !call.overflowed) {
        EmitCallRecord(s, NIGHTCALL, 3, g, nullptr, &call, t, NoAgentParty);
        return;
    }
    if (call.callState == kCallOutOfQueue) {
        if (staffed)
            EmitCallRecord(s, ANSWERCALL, cls, line.lineGroup, nullptr, &call, t, NoAgentParty);
        else
            EmitCallRecord(s, NIGHTCALL, 3, g, nullptr, &call, t, NoAgentParty);
        return;
    }
    if (!staffed) EmitCallRecord(s, NIGHTCALL, 3, g, nullptr, &call, t, NoAgentParty);
    // A call nobody was there for when it was queued went on elsewhere: it counts as overflowed.
    const bool overflowed = call.overflowed || !staffed;
    const int32_t type = overflowed ? OVERFLOWCALL : ANSWERCALL;
    const int32_t group = overflowed ? a : g;
    const int32_t agentClass = call.transferStage == kTransferResolved ? 0 : cls;
    if (agent) {
        EmitCallRecord(s, type, agentClass, group, agent, &call, t, AgentParty);
        EmitCallRecord(s, type, cls, group, nullptr, &call, t, linePartyOf);
    } else if (staffed) {
        EmitCallRecord(s, type, agentClass, g, nullptr, &call, t, NoAgentParty);
    } else {
        EmitCallRecord(s, type, cls, group, nullptr, &call, t, linePartyOf);
    }
}

// CallHeld and CallHeldOnLine: the call leaves the queue without an agent.
void HoldCall(LiveState& s, ActiveCall& call, int32_t lineId, const DateTime& t) REQUIRES(s.lock) {
    SetCallState(s, call.callId, kCallOutOfQueue, t);
    SetLineState(s, lineId, kLineConnected, t);
    call.answeredAt = LocalNow(s);
    LeaveQueueCount(s, call);
    RefreshOldestCalls(s);
}

}  // namespace

// Type 3 (call, line, ignored, group, ignored, caller text).
void HandleCallQueued(LinkContext& ctx, const LinkEvent& e) {
    LiveState& s = ctx.live;
    const int32_t id = e.Int(1), lineId = e.Int(2), group = e.Int(4);
    const DateTime& t = e.time;
    if (!IsCallId(id) || !IsGroupNumber(group) || lineId == 0) return;

    ActiveCall* call = FindCall(s, id);
    LineRecord* line = FindLine(s, lineId);
    if (call && line) {
        if (call->transferPending && line->lineState == kLineConnected && group == line->lineGroup)
            call->overflowed = 0;
        if (call->overflowed) return;
    }
    int32_t onLine = line ? FindCallByLine(s, lineId) : -1;

    bool asNew = false;
    if (call && call->callLineId != lineId) {
        ReleaseOldLine(s, *call);
        DeleteCall(s, id);
        call = nullptr;
        asNew = true;
        line = FindLine(s, lineId);
    } else if (call && line) {
        onLine = id;  // the call itself holds the line
    }

    if (!asNew && onLine >= 0) {
        if (ActiveCall* held = FindCall(s, onLine)) {
            RequeueCallOnLine(s, *held, *line, id, group, t);
            held->connected = 0;
            RefreshOldestCalls(s);
            return;
        }
    }

    if (!line) {
        line = CreateLine(s, lineId, "Ex_Trans", group, false);
        if (!line) return;
    }
    if (call) {
        call->callGroup = group;
        call->callKind = kCallOnTemporaryLine;
        call->transferPending = 0;
        call->transferFlag = 0;
        call->transferTarget = 0;
        call->transferStage = kTransferNone;
    } else {
        call = CreateCall(s, id, lineId, group, e.Text(6), t);
        if (!call) return;
    }
    call->lineCall = 1;
    call->callDirection = kDirectionIncoming;

    call->staffedAtQueue = s.groups[group].staffed;
    call->countedQueued = 1;
    call->countedIncoming = 1;
    SetLineState(s, lineId, kLineQueued, t);
    line->lineCallId = id;
    // The lambda runs within the caller's hold of the live-state lock.
    ForGroupAndSystem(s, group, [&](int32_t, GroupStats& r) NO_THREAD_SAFETY_ANALYSIS {
        ++r.inCallHour;
        ++r.inCallDay;
        ++r.inCallQuarter;
        ++r.callsIncoming;
        ++r.callsQueued;
        TakeLineInUse(s, r);
    });
    call->connected = 0;
    RefreshOldestCalls(s);
}

// Type 4 (call, ignored, text, line flag, line, group, ignored, caller text).
void HandleCallPresented(LinkContext& ctx, const LinkEvent& e) {
    LiveState& s = ctx.live;
    const int32_t id = e.Int(1), flag = e.Int(4), lineId = e.Int(5);
    const DateTime& t = e.time;
    if (!IsCallId(id)) return;
    if (!e.Text(3).empty() && e.Text(3)[0] == 'L') return;

    ActiveCall* call = FindCall(s, id);
    int32_t group;
    if (call) {
        if (call->callState == kCallAnswered && !call->transferPending) return;
        group = call->callGroup;
    } else {
        group = e.Int(6);
    }

    if (flag == 0 && group == 0) {
        call = CreateCall(s, id, 0, 0, e.Text(8), t);
        if (!call) return;
        call->callDirection = kDirectionInternal;
    } else if (flag == 1 && group != 0) {
        if (!call) return;
        SetLineState(s, lineId, kLinePresented, t);
    } else if (!call) {
        call = CreateCall(s, id, lineId, IsGroupNumber(group) ? group : 0, e.Text(8), t);
        if (!call) return;
        call->callDirection = kDirectionIncoming;
    }
    if (!call->transferPending) SetCallState(s, id, kCallPresented, t);
    call->lineCall = flag;
}

// Type 5 (call, agent, set number, ignored).
void HandleCallAnswered(LinkContext& ctx, const LinkEvent& e) {
    LiveState& s = ctx.live;
    const int32_t id = e.Int(1), agentId = e.Int(2);
    const DateTime& t = e.time;
    if (!IsCallId(id)) return;

    ActiveCall* call = FindCall(s, id);
    if (!call) {
        call = CreateCall(s, id, 0, 0, "none", t);
        if (!call) return;
        call->callDirection = kDirectionInternal;
        call->lineCall = 0;
        call->answeredAt = LocalNow(s);
    }
    const int32_t g = call->callGroup;
    int32_t answering = g;
    // The far end answers an agent's outgoing call on a line: it stays the agent's outgoing call
    // on its line, so that its release frees the line.
    const bool outgoingOnLine = call->callDirection == kDirectionOutgoing && call->lineCall;
    AgentRecord* agent = FindAgent(s, agentId);
    if (agent && agent->state != kSignedOut) {
        if (!call->transferPending) answering = AnsweringGroup(*agent, *call);
        if (IsGroupNumber(g) && agent->signedIn[g]) call->overflowed = 0;
        if (IsLineCallKind(call->callKind))
            SetAgentState(s, agentId, kOnInboundCall, t);
        else if (outgoingOnLine && agent->state == kOnOutboundCall)
            ;
        else if (agent->state != kBusy)
            SetAgentState(s, agentId, kBusy, t);
        SetAgentCall(s, *agent, id);
    } else {
        agent = nullptr;
        if (FindAgentBySet(s, static_cast<int32_t>(e.Long(3))) != 0) return;
    }

    if (!call->transferFlag) {
        SetCallState(s, id, kCallAnswered, t);
        bool converted = false;
        if (call->callKind == kCallLineUnknown && call->callGroup == 0 && !outgoingOnLine) {
            call->callKind = kCallNoLine;
            call->lineCall = 0;
            converted = true;
        }
        if (IsLineCallKind(call->callKind) || converted) call->answeredAt = LocalNow(s);
    }
    SetCallAgent(s, *call, agentId);
    call->transferPending = 0;
    call->connected = 1;
    call->transferTarget = 0;

    if (!call->transferFlag && IsLineCallKind(call->callKind)) {
        // A call presented without being a line call never took its line.
        if (call->lineCall) SetLineState(s, call->callLineId, kLineConnected, t);
        RaiseBoth(s, answering, {&GroupStats::answeredHour, &GroupStats::answeredDay, &GroupStats::answeredQuarter});
        LeaveQueueCount(s, *call);
        if (answering != g && IsGroupNumber(g)) {
            ++s.groups[g].inCallHour;
            ++s.groups[g].inCallDay;
            ++s.groups[g].inCallQuarter;
        }
    }
    RefreshOldestCalls(s);
}

// Type 6 (call, agent, ignored): the end of a call, where most of the accounting happens.
namespace {

// The release of a call that was queued in a staffed group and never connected: the caller
// gave up.
bool IsAbandonedRelease(const ActiveCall& call) {
    return IsLineCallKind(call.callKind) && call.staffedAtQueue && !call.connected;
}

// The release of a call we no longer know: only the agent it left behind.
void ReleaseUnknownCall(LiveState& s, int32_t id, int32_t agentId, const DateTime& t) REQUIRES(s.lock) {
    AgentRecord* a = agentId != 0 ? FindAgent(s, agentId) : nullptr;
    if (!a || a->state == kSignedOut || a->state == kAvailable) return;
    if (a->currentCallId == id) {
        SetAgentCall(s, *a, 0);
        if (a->busyRequested) return;
    } else {
        ActiveCall* current = FindCall(s, a->currentCallId);
        if (current && current->callAgentId == a->agentId) return;
        SetAgentCall(s, *a, 0);
        if (a->busyRequested || a->state == kWrapUp) return;
    }
    SetAgentState(s, a->agentId, kAvailable, t);
    EmitCallRecord(s, AGENT_BUSY_TIME_ONLY, 0, a->primaryGroup, a, nullptr, t, AgentParty);
}

// The agent of a released call, and whether the agent the call names is busy elsewhere.
struct ReleasingAgent {
    AgentRecord* agent = nullptr;
    bool elsewhere = false;
};

ReleasingAgent FindReleasingAgent(LiveState& s, ActiveCall& call, int32_t id, int32_t agentId) REQUIRES(s.lock) {
    ReleasingAgent r;
    if (agentId == 0) {
        r.agent = AgentOnCall(s, id);
        if (!r.agent) {
            AgentRecord* held = FindAgent(s, call.callAgentId);
            if (!held) {
                call.transferPending = 0;
            } else if (held->state != kSignedOut &&
                       (held->currentCallId == id || (held->state == kOnInboundCall && held->currentCallId == 0))) {
                r.agent = held;
            } else {
                r.elsewhere = true;
            }
        }
    } else {
        r.agent = FindAgent(s, agentId);
    }
    if (r.agent && r.agent->state == kSignedOut) r.agent = nullptr;
    return r;
}

// A consult that the target ends while the transferring agent still holds the caller: the
// call goes back to that agent as though no transfer had been started.
void ReturnToTransferringAgent(LiveState& s, ActiveCall& call, AgentRecord& agent, const DateTime& t)
    REQUIRES(s.lock) {
    SetAgentCall(s, agent, 0);
    SetAgentState(s, agent.agentId, kAvailable, t);
    SetCallAgent(s, call, call.transferAgentId);
    call.transferAgentId = 0;
    call.transferFlag = 0;
    call.transferPending = 0;
    call.transferTarget = 0;
    call.transferStage = kTransferNone;
    RefreshOldestCalls(s);
}

// The transferring party hangs up: the transfer completes, the call stays. In a consult
// transfer the target answers first, which ends the pending transfer; the transferring
// agent's release then completes it in the same way, and the call lives on with the target.
// `a` becomes the answering group of an answered transfer. Answers whether the release goes on
// (the call's agent is busy elsewhere).
bool CompleteTransfer(LiveState& s, ActiveCall& call, AgentRecord* agent, int32_t g, int32_t& a, bool agentElsewhere,
                      const DateTime& t) REQUIRES(s.lock) {
    if (agent) {
        SetAgentCall(s, *agent, 0);
        if (IsLineCallKind(call.callKind)) {
            if (call.transferStage == kTransferStarted) {
                a = AnsweringGroup(*agent, call);
                const GroupStats* ag = Group(s, a);
                int32_t cls = ag ? ServiceClass(AnswerWait(call), *ag) : 0;
                call.clearedAt = LocalNow(s);
                EmitCallRecord(s, ANSWERCALL, cls, g, agent, &call, t, AgentParty);
                agent->answerGroup = a;
                SetAgentState(s, agent->agentId, kWrapUp, t);
            } else {
                SetAgentState(s, agent->agentId, kAvailable, t);
            }
        } else if (call.callKind == kCallNoLine) {
            SetAgentState(s, agent->agentId, kAvailable, t);
            if (FindAgentBySet(s, call.transferTarget) == 0) agentElsewhere = true;
        }
    }
    call.transferStage = kTransferResolved;
    return agentElsewhere;
}

// The agent after the call; `a` becomes the group it answered the call for.
void AgentAfterCall(LiveState& s, const ActiveCall& call, AgentRecord& agent, int32_t id, int32_t& a,
                    const DateTime& t) REQUIRES(s.lock) {
    SetAgentCall(s, agent, 0);
    a = AnsweringGroup(agent, call);
    if (IsLineCallKind(call.callKind)) {
        // The agent who started a transfer goes back to what it was doing; the agent who
        // took the call over ends it like any answered call, with its wrap-up.
        if (call.transferFlag && (call.transferAgentId == 0 || call.transferAgentId == agent.agentId)) {
            AgentBackFromCall(s, agent, id, t);
        } else {
            agent.answerGroup = a;
            SetAgentState(s, agent.agentId, kWrapUp, t);
        }
    }
}

// An incoming call on a line ends: its counts, its records, its line.
void ReleaseIncomingLineCall(LiveState& s, ActiveCall& call, LineRecord& line, AgentRecord* agent, int32_t g,
                             int32_t a, const DateTime& t) REQUIRES(s.lock) {
    const GroupStats* gs = Group(s, g);
    const int32_t cls = gs ? ServiceClass(AnswerWait(call), *gs) : 0;
    if (cls == 2) CountLate(s, g, a);
    if (call.countedIncoming) LowerBoth(s, g, &GroupStats::callsIncoming);
    // A call that ends still waiting (never answered in an unstaffed group) leaves the queue now.
    LeaveQueueCount(s, call);
    if (call.countedIncoming) FreeLineInUse(s, g, call.callKind == kCallOnConfiguredLine, t);
    EmitIncomingCallRecords(s, call, line, agent, g, a, cls, t);
    SetLineState(s, line.lineId, kLineIdle, t);
    ReleaseOtherGroupLine(s, call, line, g);
    line.lineCallId = 0;
    if (!line.configured) DeleteLine(s, line.lineId);
}

// An outgoing call on a line ends. A temporary line is released like a configured one (it
// counted no line in use), so neither the line nor its outgoing count outlives the call. An
// outgoing call never names a group, so its kind says nothing of its line: the line itself
// tells whether it is configured, for its all-lines-busy period and its record.
void ReleaseOutgoingLineCall(LiveState& s, const ActiveCall& call, LineRecord& line, AgentRecord* agent,
                             const DateTime& t) REQUIRES(s.lock) {
    const int32_t lg = line.lineGroup;
    const bool configured = line.configured != 0;
    SetLineState(s, line.lineId, kLineIdle, t);
    line.lineCallId = 0;
    LowerBoth(s, lg, &GroupStats::callsOutgoing);
    if (configured) FreeLineInUse(s, lg, true, t);
    if (agent) {
        EmitCallRecord(s, OUTCALL, 0, agent->primaryGroup, agent, &call, t, AgentParty);
        if (agent->state == kOnOutboundCall) SetAgentState(s, agent->agentId, kAvailable, t);
    } else {
        EmitCallRecord(s, OUTCALL, 0, lg, nullptr, &call, t, NoAgentParty);
    }
    EmitCallRecord(s, OUTCALL, 0, lg, nullptr, &call, t, configured ? LineParty : NoLineParty);
    if (!line.configured) DeleteLine(s, line.lineId);
}

}  // namespace

void HandleCallReleased(LinkContext& ctx, const LinkEvent& e) {
    LiveState& s = ctx.live;
    const int32_t id = e.Int(1), agentId = e.Int(2);
    const DateTime& t = e.time;
    if (!IsCallId(id)) return;
    ActiveCall* call = FindCall(s, id);
    if (!call) {
        ReleaseUnknownCall(s, id, agentId, t);
        return;
    }
    if (IsAbandonedRelease(*call)) {
        AbandonCall(s, *call, t);
        return;
    }

    const int32_t g = call->callGroup;
    int32_t a = g;
    const ReleasingAgent releasing = FindReleasingAgent(s, *call, id, agentId);
    AgentRecord* agent = releasing.agent;
    if (TransferringAgentHolds(s, *call, agent)) {
        ReturnToTransferringAgent(s, *call, *agent, t);
        return;
    }
    if ((call->transferPending || TargetHoldsTransfer(s, *call, agent)) &&
        !CompleteTransfer(s, *call, agent, g, a, releasing.elsewhere, t))
        return;
    if (agent) AgentAfterCall(s, *call, *agent, id, a, t);

    LineRecord* line = call->lineCall ? FindLine(s, call->callLineId) : nullptr;
    if (line && IsLineCallKind(call->callKind)) {
        ReleaseIncomingLineCall(s, *call, *line, agent, g, a, t);
    } else if (line && call->callDirection == kDirectionOutgoing) {
        ReleaseOutgoingLineCall(s, *call, *line, agent, t);
    } else if (call->lineCall && !line) {
        // A line call whose line is gone.
        if (agent && call->callDirection == kDirectionOutgoing) {
            EmitCallRecord(s, OUTCALL, 0, agent->primaryGroup, agent, call, t, AgentParty);
            SetAgentState(s, agent->agentId, kAvailable, t);
        }
        if (agent) EndCallBusy(s, *agent, g, t);
    } else if (!call->lineCall && agent) {
        // A call without a line.
        if (agent->state == kOnInboundCall) {
            DeleteCall(s, id);
            return;
        }
        SetAgentCall(s, *agent, 0);
        EndCallBusy(s, *agent, agent->primaryGroup, t);
    }
    DeleteCall(s, id);
    RefreshOldestCalls(s);
}

// Type 7 (call).
void HandleCallAbandoned(LinkContext& ctx, const LinkEvent& e) {
    LiveState& s = ctx.live;
    const int32_t id = e.Int(1);
    if (!IsCallId(id)) return;
    if (ActiveCall* call = FindCall(s, id)) AbandonCall(s, *call, e.time);
}

// Type 8 (call, group, offered group).
void HandleCallOverflowed(LinkContext& ctx, const LinkEvent& e) {
    LiveState& s = ctx.live;
    const int32_t id = e.Int(1), group = e.Int(2), offered = e.Int(3);
    if (!IsCallId(id) || !IsGroupNumber(group) || !IsGroupNumber(offered)) return;
    ActiveCall* call = FindCall(s, id);
    if (!call) return;
    call->overflowed = 1;
    call->overflowGroups[offered] = 1;
}

// Type 9 (call, agent, ignored, line flag, line, group).
void HandleOutgoingCall(LinkContext& ctx, const LinkEvent& e) {
    LiveState& s = ctx.live;
    const int32_t id = e.Int(1), agentId = e.Int(2), flag = e.Int(4), lineId = e.Int(5), group = e.Int(6);
    const DateTime& t = e.time;
    if (!IsCallId(id)) return;

    if (ActiveCall* old = FindCall(s, id)) {
        if (!old->lineCall || old->callLineId == lineId) return;
        ReleaseOldLine(s, *old);
        DeleteCall(s, id);
    }

    AgentRecord* agent = FindAgent(s, agentId);
    if (agent && agent->state != kSignedOut && agent->state != kOnInboundCall) {
        if (flag != 0) {
            SetAgentState(s, agentId, kOnOutboundCall, t);
            RaiseBoth(s, agent->primaryGroup, {&GroupStats::outCallHour, &GroupStats::outCallDay});
        } else if (agent->state != kBusy) {
            SetAgentState(s, agentId, kBusy, t);
        }
        SetAgentCall(s, *agent, id);
    }

    ActiveCall* call = CreateCall(s, id, flag != 0 ? lineId : 0, 0, "none", t);
    if (!call) return;
    SetCallAgent(s, *call, agent ? agentId : 0);
    call->lineCall = flag;
    call->callDirection = flag == 1 ? kDirectionOutgoing : kDirectionInternal;
    if (flag != 1) return;

    call->queuedAt = LocalNow(s);
    SetCallState(s, id, kCallOutgoing, t);
    LineRecord* line = FindLine(s, lineId);
    if (!line) return;
    line->lineCallId = id;
    SetLineState(s, lineId, kLineOutgoing, t);
    // A temporary line stands for a trunk of the group the CC names; it moves there, so that the
    // end of the call finds the outgoing count where this one put it.
    if (!line->configured && IsGroupNumber(group) && group != line->lineGroup) {
        const int32_t from = line->lineGroup;
        SetLineGroup(s, *line, group);
        RecountGroupLines(s, from);
        RecountGroupLines(s, group);
    }
    // The lambda runs within the caller's hold of the live-state lock.
    ForGroupAndSystem(s, line->lineGroup, [&](int32_t, GroupStats& r) NO_THREAD_SAFETY_ANALYSIS {
        ++r.callsOutgoing;
        if (line->configured)
            TakeLineInUse(s, r);
        else if (r.linesInUse == r.linesTotal)
            r.allLinesBusySince = LocalNow(s);
    });
}

// Type 10 (call, agent, target set).
void HandleTransferStarted(LinkContext& ctx, const LinkEvent& e) {
    LiveState& s = ctx.live;
    const int32_t id = e.Int(1), agentId = e.Int(2);
    if (!IsCallId(id)) return;
    ActiveCall* call = FindCall(s, id);
    if (!call) return;
    call->transferTarget = static_cast<int32_t>(e.Long(3));
    call->transferPending = 1;
    call->transferFlag = 1;
    call->transferStage = call->transferStage == kTransferNone ? kTransferStarted : kTransferResolved;
    AgentRecord* agent = FindAgent(s, agentId);
    call->transferAgentId = 0;
    if (agent && agent->state != kSignedOut) {
        SetAgentCall(s, *agent, id);
        call->transferAgentId = agentId;
    }
}

// Type 13 (call, line, ...).
void HandleCallHeld(LinkContext& ctx, const LinkEvent& e) {
    LiveState& s = ctx.live;
    const int32_t id = e.Int(1);
    if (!IsCallId(id)) return;
    ActiveCall* call = FindCall(s, id);
    if (!call) return;
    call->connected = 1;
    if (call->callState != kCallOutOfQueue) HoldCall(s, *call, e.Int(2), e.time);
}

// Type 19 (call, ignored): CallHeld on the call's own line.
void HandleCallHeldOnLine(LinkContext& ctx, const LinkEvent& e) {
    LiveState& s = ctx.live;
    const int32_t id = e.Int(1);
    if (!IsCallId(id)) return;
    ActiveCall* call = FindCall(s, id);
    if (!call) return;
    call->connected = 1;
    HoldCall(s, *call, call->callLineId, e.time);
}

// Type 17 (call, ...).
void HandleCallRequeued(LinkContext& ctx, const LinkEvent& e) {
    LiveState& s = ctx.live;
    const int32_t id = e.Int(1);
    if (!IsCallId(id)) return;
    ActiveCall* call = FindCall(s, id);
    if (!call || call->callState != kCallOutOfQueue) return;
    SetCallState(s, id, kCallQueued, e.time);
    SetLineState(s, call->callLineId, kLineQueued, e.time);
    if (!call->countedQueued) {
        RaiseBoth(s, call->callGroup, {&GroupStats::callsQueued});
        call->countedQueued = 1;
    }
    RefreshOldestCalls(s);
}

// Type 18 (call, from group, to group).
void HandleCallMoved(LinkContext& ctx, const LinkEvent& e) {
    LiveState& s = ctx.live;
    const int32_t id = e.Int(1), from = e.Int(2), to = e.Int(3);
    if (!IsCallId(id) || !IsGroupNumber(from) || !IsGroupNumber(to)) return;
    ActiveCall* call = FindCall(s, id);
    if (!call) return;
    LineRecord* line = FindLine(s, call->callLineId);
    if (!line) return;

    ClearOverflowGroups(*call);
    // The call takes with it what it counts; record 0 counts it wherever it is.
    const bool queued = call->countedQueued != 0, incoming = call->countedIncoming != 0;
    GroupStats& f = s.groups[from];
    if (queued) Lower(f.callsQueued);
    if (incoming) {
        Lower(f.callsIncoming);
        UncountQueueLine(s, *call, *line, from);
    }
    if (!f.staffed) EmitCallRecord(s, NIGHTCALL, 3, from, nullptr, call, e.time, NoAgentParty);

    call->callGroup = to;
    call->staffedAtQueue = s.groups[to].staffed;
    GroupStats& d = s.groups[to];
    if (queued) ++d.callsQueued;
    if (incoming) {
        ++d.callsIncoming;
        CountQueueLine(s, *call, *line, to);
    }
    RefreshOldestCalls(s);
}

}  // namespace mox
