// Cutting call records from the live state: EmitCallRecord builds one record from the group,
// agent and call it is given and enqueues it. Records are value copies; once enqueued they
// no longer depend on the live state.
//
// This folder is built into the live-state library: the agent state machine cuts records as it
// changes counters, and the emission reads nothing but the live state and the queue.
#pragma once

#include "core/queue/call_record.h"
#include "live/live_state.h"
#include "platform/thread_annotations.h"

namespace mox {

// Which side of a call a record describes.
enum Party : int32_t {
    AgentParty = 0,      // agentSubgroup 1, agentId the agent
    NoAgentParty = 1,    // agentSubgroup 0, agentId 1000 (ANSWERCALL: the configured line)
    LineParty = 2,       // lineSubgroup 1, lineId the call's line
    NoLineParty = 3,     // lineSubgroup 1, lineId 1000
    WrapUpParty = 4,     // agentSubgroup 1, agentId the agent, lineId 2000 (ANSWERCALL)
};

// Internal codes of EmitCallRecord besides the call types.
inline constexpr int32_t kEmitAbandonedCall = 40;   // a caller-number record (kind 2)
inline constexpr int32_t kEmitSignInMinute = 41;    // AGENT_SIGNIN_TIME for the per-minute report

// Builds one call record and enqueues it. `agent` and `call` are records of the live state or
// null; one that is no longer in its list, or a record time that is not valid, produces
// nothing. An unknown type logs "Unknown CallRecordType: %d". Returns true when a record was
// enqueued. Caller holds the live-state lock.
bool EmitCallRecord(LiveState& state, int32_t type, int32_t cls, int32_t group, const AgentRecord* agent,
                    const ActiveCall* call, const DateTime& recordTime, Party party) REQUIRES(state.lock);

// The records of a group whose agents were all busy and one became free, stamped `stamp`:
// GROUP_BUSY_TIME and AGENT_GROUP_BUSY_TIME (class 0) for a group, SYSTEM_BUSY_TIME for
// record 0. Caller holds the live-state lock.
void EmitAgentFreeRecords(LiveState& state, int32_t group, const DateTime& stamp) REQUIRES(state.lock);
// The records of a group whose lines were all busy and one became free: GROUP_BUSY_TIME
// (class 1) for a group, SYSTEM_BUSY_TIME (class 1) for record 0. Caller holds the live-state lock.
void EmitLineFreeRecords(LiveState& state, int32_t group, const DateTime& stamp) REQUIRES(state.lock);

// The per-minute sign-in report (clock step, when the minute changes): for every agent and
// every group it is signed in to, the signed-in time since the last report, stamped with the
// CC's now. Takes the
// live-state lock itself (waiting as the link does); false when the wait timed out.
bool ReportSignInMinutes(LiveState& state);

// The hourly clock record (clock step, each hour): kind 0, HELP_CALL, every field 0, stamped
// with the CC's now. Its accounting only moves the report clock. Any thread.
void EnqueueHourRecord(LiveState& state);

// Seconds since 1970 of a date-time for a record's time stamp, by the C library's local-time
// conversion with the daylight-saving flag of the current local time.
int32_t RecordTimeStampOf(const DateTime& t, const Clock& clock);
// The same, the conversions taken through the live state's caches: a call record's stamp costs no
// library call while the record and the clock stay in the hours of the ones before.
int32_t RecordTimeStampOf(LiveState& state, const DateTime& t) REQUIRES(state.lock);

}  // namespace mox
