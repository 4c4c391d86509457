// Agents: lookups and the state machine that keeps the group counters in step.
#pragma once

#include <string_view>

#include "live/live_state.h"
#include "platform/thread_annotations.h"

namespace mox {

// The lookups take no walk of the list; "first" is first in the list's order.
// The agent with this id, or nullptr. Caller holds the live-state lock.
AgentRecord* FindAgent(LiveState& state, int32_t agentId) REQUIRES(state.lock);
// The agentId of the first agent on this set, or 0. Caller holds the live-state lock.
int32_t FindAgentBySet(LiveState& state, int32_t setId) REQUIRES(state.lock);
// The agentId of the first agent whose current call this is, or 0. Caller holds the live-state lock.
int32_t FindAgentByCall(LiveState& state, int32_t callId) REQUIRES(state.lock);

// The agent's set and current call change only here, so that the lookups above stay true; when
// memory runs out the old value stays. Caller holds the live-state lock.
void SetAgentSet(LiveState& state, AgentRecord& agent, int32_t setId) REQUIRES(state.lock);
void SetAgentCall(LiveState& state, AgentRecord& agent, int32_t callId) REQUIRES(state.lock);
// Caller holds the live-state lock.
bool AgentExists(LiveState& state, int32_t agentId) REQUIRES(state.lock);
// Whether this very record is still in the agent list. Caller holds the live-state lock.
bool AgentInList(const LiveState& state, const AgentRecord* agent) REQUIRES(state.lock);

// Appends a SignedOut agent, or re-initialises the agent with this id in place; the name is
// cut to 19 characters. nullptr when memory runs out, or when the list already holds
// state.agentLimit agents (a server-log line, at most one a minute, says so). Caller holds the
// live-state lock.
AgentRecord* CreateAgent(LiveState& state, int32_t agentId, std::string_view name) REQUIRES(state.lock);
// Removes the agent only while it is SignedOut. True when removed. Caller holds the live-state lock.
bool DeleteAgent(LiveState& state, int32_t agentId) REQUIRES(state.lock);
// Names of 20 characters or more are ignored. Caller holds the live-state lock.
void RenameAgent(LiveState& state, int32_t agentId, std::string_view name) REQUIRES(state.lock);

// The signed-in group with the earliest groupStateTime (lowest number on a tie); 1 when the
// agent is in no group. Caller holds the live-state lock.
int32_t PrimaryGroup(const AgentRecord& agent);
// The lowest signed-in group the call was offered to, else the lowest signed-in group; 0 when
// the agent is in no group. `call` may be null. Caller holds the live-state lock.
int32_t AnswerGroup(const AgentRecord& agent, const ActiveCall* call);

// The agent state change in its nine ordered steps: the busy-request rules, the refusals, the
// previous-state fields, and (unless the change is SigningIn or SignedOut, whose handlers keep
// the counters) the counters of record 0 and every signed-in group with the busy-time,
// wrap-up and idle records they cut. Caller holds the live-state lock.
void SetAgentState(LiveState& state, int32_t agentId, int32_t newState, const DateTime& eventTime) REQUIRES(state.lock);
// A make-busy (busy with reason 2), counted into agentsBusy over the current state; an agent
// already Busy only takes the reason. Caller holds the live-state lock.
void MakeBusy(LiveState& state, AgentRecord& agent, const DateTime& eventTime) REQUIRES(state.lock);
// The end of a busy with reason 1. Caller holds the live-state lock.
void EndBusy(LiveState& state, AgentRecord& agent, const DateTime& eventTime) REQUIRES(state.lock);

// The group counter of an agent state (agentsAvailable for Available, ...), or nullptr for
// states that are not counted (SigningIn, SignedOut). Caller holds the live-state lock.
int32_t* StateCounter(GroupStats& group, int32_t agentState);

}  // namespace mox
