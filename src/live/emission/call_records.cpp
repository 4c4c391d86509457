#include "live/emission/call_records.h"

#include <cstring>

#include "core/queue/call_record.h"
#include "live/agents.h"
#include "live/calls.h"
#include "live/groups.h"
#include "live/lines.h"
#include "platform/format.h"
#include "platform/text.h"

namespace mox {

int32_t RecordTimeStampOf(const DateTime& t, const Clock& clock) {
    std::tm tm{};
    if (!t.ToFields(tm)) return 0;
    tm.tm_isdst = LocalTm(clock.NowSeconds()).tm_isdst;
    return static_cast<int32_t>(mktime(&tm));
}

int32_t RecordTimeStampOf(LiveState& state, const DateTime& t) {
    std::tm tm{};
    if (!t.ToFields(tm)) return 0;
    tm.tm_isdst = LocalTm(state.localNowHour, state.clock.NowSeconds()).tm_isdst;
    return static_cast<int32_t>(MakeLocalTime(state.localTime, tm));
}

namespace {

// Spans of call records: absolute, and 0 when either end is not valid or was never set.
int32_t Secs(const DateTime& from, const DateTime& to) {
    return from.IsSet() && to.IsSet() ? AbsSpanSeconds(from, to) : 0;
}

void SetAgentSide(CallRecord& c, const AgentRecord* agent) {
    c.agentSubgroup = 1;
    c.agentId = agent ? agent->agentId : kNoAgent;
}

// The party fields of the party table; ANSWERCALL's line fields of NoAgentParty and
// WrapUpParty are set by its own case.
void SetParty(CallRecord& c, Party party, const AgentRecord* agent, const ActiveCall* call) {
    switch (party) {
        case AgentParty:
        case WrapUpParty:
            SetAgentSide(c, agent);
            break;
        case NoAgentParty:
            c.agentSubgroup = 0;
            c.agentId = kNoAgent;
            break;
        case LineParty:
            c.lineSubgroup = 1;
            c.lineId = call ? call->callLineId : kNoLine;
            break;
        case NoLineParty:
            c.lineSubgroup = 1;
            c.lineId = kNoLine;
            break;
    }
}

// The line number a record names for a call: its line when that is a configured line.
int32_t ConfiguredLineOf(LiveState& state, const ActiveCall* call) REQUIRES(state.lock) {
    if (!call || call->callLineId == 0) return kNoLine;
    LineRecord* line = FindLine(state, call->callLineId);
    return line && line->configured ? call->callLineId : kNoLine;
}

// Wait and talk of the agent's side of an answered or overflowed call.
void AgentSideTimes(CallRecord& c, const ActiveCall* call, const DateTime& now, bool talkFromAnswerInStage2) {
    if (!call) return;
    c.waitTime = call->transferStage == kTransferResolved ? 0 : Secs(call->queuedAt, call->answeredAt);
    bool fromAnswer = call->transferStage == kTransferNone || (talkFromAnswerInStage2 && call->transferStage == kTransferStarted);
    c.talkTime = fromAnswer ? Secs(call->answeredAt, now) : Secs(call->clearedAt, now);
}

void LineSideTimes(CallRecord& c, const ActiveCall* call, const DateTime& now) {
    if (!call || !call->connected) return;
    c.waitTime = Secs(call->queuedAt, call->answeredAt);
    c.talkTime = Secs(call->answeredAt, now);
}

// The kind-2 record of an abandoned call, stamped with the time it was queued. The call's times
// are local; the stamp is moved onto the CC's clock like every other record's.
bool EmitAbandonedCall(LiveState& state, int32_t group, const ActiveCall* call, const DateTime& now)
    REQUIRES(state.lock) {
    if (!call) return false;
    PendingRecord r;
    SetRecordKind(r, kKindCallerRecord);
    SetRecordTimeStamp(r, RecordTimeStampOf(state, ToCcClock(state.ccClock, call->queuedAt)));
    WriteI32(r, caller::kGroup, group);
    r.bytes[caller::kLineGroup] = 1;
    WriteI32(r, caller::kLine, ConfiguredLineOf(state, call));
    std::string_view text = TextOf(call->callerText).substr(0, caller::kPhoneSize - 1);
    std::memcpy(r.bytes + caller::kPhone, text.data(), text.size());
    int32_t waited = Secs(call->queuedAt, now);
    WriteI16(r, caller::kWaited, static_cast<int16_t>(waited > 32767 ? 32767 : waited));
    return Enqueue(state.queue, r) == 0;
}

// The sides of an answered call: its agent's (the agent, or no agent, with the call's times
// from the answer), its wrap-up, or its line's. False when the call never connected.
bool FillAnsweredCall(LiveState& state, CallRecord& c, Party party, const AgentRecord* agent, const ActiveCall* call,
                      const DateTime& now) REQUIRES(state.lock) {
    if (call && !call->connected) return false;
    SetParty(c, party, agent, call);
    if (party == AgentParty || party == NoAgentParty) {
        AgentSideTimes(c, call, now, true);
        if (party == NoAgentParty) {
            c.lineSubgroup = 1;
            c.lineId = ConfiguredLineOf(state, call);
        }
    } else if (party == WrapUpParty) {
        c.lineId = kWrapUpLine;
        if (agent) c.wrapUpTime = Secs(agent->previousStateSince, ToCcClock(state.ccClock, now));
    } else {
        LineSideTimes(c, call, now);
    }
    return true;
}

// The times of a busy period: all agents or all lines of the system or a group busy, or an
// agent subgroup without a free agent.
void FillBusyTime(const LiveState& state, CallRecord& c, int32_t type, int32_t cls, int32_t group)
    REQUIRES(state.lock) {
    const bool groupIndex = group >= 0 && group <= kGroupCount;
    if (type == AGENT_GROUP_BUSY_TIME) {
        c.agentSubgroup = 1;
        const GroupStats& g = state.groups[groupIndex ? group : 0];
        c.talkTime = Secs(g.noAgentSince, g.agentFreeSince);
        return;
    }
    const GroupStats& g = state.groups[type == SYSTEM_BUSY_TIME || !groupIndex ? 0 : group];
    c.talkTime = cls == 0 ? Secs(g.noAgentSince, g.agentFreeSince) : Secs(g.allLinesBusySince, g.lineFreeSince);
}

// An agent's signed-in time in a group: up to the record's time from the last whole minute
// reported, or from when the agent signed in to the group.
void FillSignInTime(const LiveState& state, CallRecord& c, const AgentRecord* agent, int32_t group,
                    const DateTime& recordTime, const DateTime& now) REQUIRES(state.lock) {
    SetAgentSide(c, agent);
    if (!agent || !IsGroupNumber(group)) return;
    const DateTime& mark = agent->groupSignInTime[group];
    const DateTime& since = agent->groupStateTime[group];
    if (mark.IsValid() && since.IsValid() && mark.days > since.days)
        c.talkTime = recordTime.days > mark.days ? Secs(mark, recordTime) : 0;
    else
        c.talkTime = Secs(since, ToCcClock(state.ccClock, now));
}

}  // namespace

bool EmitCallRecord(LiveState& state, int32_t type, int32_t cls, int32_t group, const AgentRecord* agent,
                    const ActiveCall* call, const DateTime& recordTime, Party party) {
    const DateTime now = LocalNow(state);
    if (agent && !AgentInList(state, agent)) return false;
    if (call && !CallInList(state, call)) return false;
    if (!recordTime.IsValid()) return false;

    CallRecord c;
    c.callType = type;
    c.cls = cls;
    c.group = group;
    switch (type) {
        case ANSWERCALL:
            if (!FillAnsweredCall(state, c, party, agent, call, now)) return false;
            break;
        case OVERFLOWCALL:
            SetParty(c, party, agent, call);
            if (party == AgentParty || party == NoAgentParty || party == WrapUpParty)
                AgentSideTimes(c, call, now, false);
            else
                LineSideTimes(c, call, now);
            break;
        case ABANDONCALL:
        case NIGHTCALL:
            c.lineSubgroup = 1;
            c.lineId = call && call->callKind == kCallOnConfiguredLine ? call->callLineId : kNoLine;
            if (call) c.waitTime = Secs(call->queuedAt, now);
            break;
        case OUTCALL:
            SetParty(c, party, agent, call);
            if (party == AgentParty || party == NoAgentParty || party == WrapUpParty) c.lineId = 0;
            if (call) c.talkTime = Secs(call->queuedAt, now);
            // A call of a moment is a misdial, not an outgoing call.
            if (c.talkTime < 2) return false;
            break;
        case SYSTEM_BUSY_TIME:
        case GROUP_BUSY_TIME:
        case AGENT_GROUP_BUSY_TIME: FillBusyTime(state, c, type, cls, group); break;
        case AGENT_SIGNIN_TIME: FillSignInTime(state, c, agent, group, recordTime, now); break;
        case AGENT_BUSY_TIME_ONLY:
            SetAgentSide(c, agent);
            if (agent) c.talkTime = Secs(agent->previousStateSince, agent->stateSince);
            break;
        case SIGNIN_AGENT:
        case SIGOUT_AGENT:
            SetAgentSide(c, agent);
            break;
        case AGENT_IDLE_TIME:
            // The agent's side in the group it is signed in to: the free time reaches the
            // detail-agent row only through a record that names the agent subgroup.
            SetAgentSide(c, agent);
            if (agent) c.waitTime = Secs(agent->previousStateSince, ToCcClock(state.ccClock, now));
            break;
        case AGENT_FIRST_SIGN_IN:
        case AGENT_LAST_SIGN_OUT:
            c.group = 0;
            c.agentId = agent ? agent->agentId : kNoAgent;
            break;
        case kEmitAbandonedCall:
            return EmitAbandonedCall(state, group, call, now);
        case kEmitSignInMinute:
            c.callType = AGENT_SIGNIN_TIME;
            SetAgentSide(c, agent);
            if (agent && IsGroupNumber(group)) c.talkTime = Secs(agent->groupSignInTime[group], recordTime);
            break;
        default:
            AddUiLine(state.logs.ui, Format("Unknown CallRecordType: %d", type));
            return false;
    }
    return Enqueue(state.queue, PackCallRecord(c, RecordTimeStampOf(state, recordTime))) == 0;
}

void EmitAgentFreeRecords(LiveState& state, int32_t group, const DateTime& stamp) {
    if (group == 0) {
        EmitCallRecord(state, SYSTEM_BUSY_TIME, 0, 0, nullptr, nullptr, stamp, AgentParty);
        return;
    }
    EmitCallRecord(state, GROUP_BUSY_TIME, 0, group, nullptr, nullptr, stamp, AgentParty);
    EmitCallRecord(state, AGENT_GROUP_BUSY_TIME, 0, group, nullptr, nullptr, stamp, AgentParty);
}

void EmitLineFreeRecords(LiveState& state, int32_t group, const DateTime& stamp) {
    EmitCallRecord(state, group == 0 ? SYSTEM_BUSY_TIME : GROUP_BUSY_TIME, 1, group, nullptr, nullptr, stamp,
                   AgentParty);
}

bool ReportSignInMinutes(LiveState& state) {
    TimedLock lock(state.lock, wait::kLiveStateLink);
    if (!lock) return false;
    // On the CC's clock, like the sign-ins it measures from and every record around it.
    const DateTime t = CcNow(state);
    for (auto& agent : state.agents) {
        for (int g = 1; g <= kGroupCount; ++g) {
            if (!agent.signedIn[g]) continue;
            EmitCallRecord(state, kEmitSignInMinute, 0, g, &agent, nullptr, t, AgentParty);
            agent.groupSignInTime[g] = t;
        }
    }
    return true;
}

void EnqueueHourRecord(LiveState& state) {
    CallRecord c;
    c.callType = HELP_CALL;
    Enqueue(state.queue, PackCallRecord(c, RecordTimeStampOf(CcNow(state), state.clock)));
}

}  // namespace mox
