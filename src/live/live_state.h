// The live picture of the call centre as the CC reports it: 51 group records (0 the whole
// system, 1..50 the groups), the agents, lines and calls in creation order, and the
// configuration transfer list. The server owns one LiveState; every test builds its own.
//
// Every change holds the live-state lock ("Vireo ACD Call Processing"): the link thread and the
// change requests wait up to 1000 ms for it (wait::kLiveStateLink), the reset 5000 ms, the
// data-transfer request 250 ms. While holding it a thread may take the acknowledgement,
// heart-beat or queue lock, never the other way round. The live-figure requests read a copy
// published after each change (live/live_snapshot.h) and never wait for the lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/log/log_throttle.h"
#include "core/log/logs.h"
#include "core/queue/pending_queue.h"
#include "live/indexed_list.h"
#include "platform/cc_clock.h"
#include "platform/clock.h"
#include "platform/datetime.h"
#include "platform/local_time_cache.h"
#include "platform/locks.h"
#include "platform/thread_annotations.h"

namespace mox {

inline constexpr int kGroupCount = 50;           // groups 1..50; record 0 is the system
inline constexpr int kGroupRecords = kGroupCount + 1;
inline constexpr int kMaxCallId = 255;           // the CC numbers calls 0..255
inline constexpr int kMaxAgentLevel = 20;
inline constexpr size_t kDefaultAgentLimit = 32767;  // every agent number the reports hold

enum AgentState : int32_t {
    kAvailable = 0,
    kSigningIn = 1,      // passes at once to Available
    kBusy = 2,
    kOnInboundCall = 4,
    kOnOutboundCall = 5,
    kSignedOut = 6,
    kWrapUp = 7,
};

enum LineState : int32_t {
    kLineIdle = 0,
    kLineConnected = 5,
    kLinePresented = 6,
    kLineQueued = 8,
    kLineOutgoing = 9,
};

enum CallState : int32_t {
    kCallAnswered = 4,
    kCallOutgoing = 5,
    kCallPresented = 7,
    kCallQueued = 11,
    kCallOutOfQueue = 15,
};

enum CallKind : int32_t {
    kCallOnConfiguredLine = 1,
    kCallOnTemporaryLine = 2,
    kCallLineUnknown = 3,    // line unknown or no group given
    kCallNoLine = 4,
};

// Which way a call goes.
enum CallDirection : int32_t {
    kDirectionInternal = 0,  // unknown or internal
    kDirectionIncoming = 1,  // queued to a group
    kDirectionOutgoing = 2,  // made by an agent on a trunk line
};

// How far a call's transfer has come.
enum TransferStage : int32_t {
    kTransferNone = 1,
    kTransferStarted = 2,   // a transfer started
    kTransferResolved = 3,  // a second transfer started, or the transfer was answered
};

struct GroupStats {
    int32_t number = 0;
    char name[30] = {};
    int32_t staffed = 0;

    int32_t inCallHour = 0, inCallPrevHour = 0, inCallDay = 0, inCallQuarter = 0;
    int32_t answeredHour = 0, answeredPrevHour = 0, answeredDay = 0, answeredQuarter = 0;
    int32_t lateQuarterAlt = 0;
    int32_t lateHour = 0, latePrevHour = 0, lateDay = 0, lateQuarter = 0;
    int32_t abandonedHour = 0, abandonedPrevHour = 0, abandonedDay = 0, abandonedQuarter = 0;
    int32_t outCallHour = 0, outCallPrevHour = 0, outCallDay = 0;
    float serviceHour = 0, serviceHourCopy = 0, serviceDay = 0, serviceQuarter = 0;

    // Kept at 0 or above: the waiting-call refresh sets a negative one to 0.
    int32_t agentsOutbound = 0, agentsInbound = 0, agentsAvailable = 0, agentsBusy = 0, agentsWrapUp = 0;
    int32_t agentsSignedIn = 0;
    int32_t linesTotal = 0;
    int32_t linesInUse = 0;
    int32_t callsOutgoing = 0, callsIncoming = 0;
    int32_t callsQueued = 0;

    int32_t alarmThreshold = 0, serviceThreshold = 0;   // seconds
    int32_t waitingOverAlarm = 0, waitingOverService = 0;
    DateTime noAgentSince, agentFreeSince;
    DateTime allLinesBusySince, lineFreeSince;
    int32_t oldestCallLine = 0;
    char oldestCallLineName[20] = "Nil";
    DateTime oldestCallQueuedAt;
};

// Arrays indexed by group number 1..50 (index 0 unused). The IndexKey fields change through
// the agent list (SetAgentSet, SetAgentCall).
struct AgentRecord {
    IndexKey agentId;
    char agentName[20] = {};
    int32_t state = kSignedOut;
    DateTime stateSince;
    DateTime groupSignInTime[kGroupRecords];   // sign-in time, later the per-minute report mark
    DateTime groupStateTime[kGroupRecords];    // sign-in time, to choose the primary group
    int32_t primaryGroup = 0;
    int32_t previousState = kSignedOut;
    TimeSpan previousStateSpan;
    DateTime previousStateSince;
    DateTime stateChangedLocal;                // not changed by a change to wrap-up
    int32_t busyRequested = 0;
    int32_t wrapUpRequested = 0;
    int32_t busyAfterCall = 0;
    int32_t busyReason = 4;
    IndexKey currentCallId;
    IndexKey setId;
    int32_t agentLevel = 3;
    int32_t answerGroup = 0;
    int32_t signedIn[kGroupRecords] = {};
};

// The IndexKey fields change through the line list (SetLineGroup).
struct LineRecord {
    IndexKey lineId;
    char lineName[20] = {};
    IndexKey lineGroup;
    int32_t pendingLineGroup = 0;      // group to move to once idle; 0 none
    int32_t lineState = kLineIdle;
    DateTime lineStateSince;
    DateTime lineStateChangedLocal;
    int32_t previousLineState = kLineIdle;
    TimeSpan previousLineStateSpan;
    int32_t configured = 0;            // 0: temporary, removed when its call ends
    int32_t lineCallId = 0;
    int32_t confirmed = 0;             // listed in the CC's last line-list reply
};

// The IndexKey fields change through the call list (RenumberCall, SetCallAgent).
struct ActiveCall {
    IndexKey callId;
    int32_t callKind = kCallNoLine;
    IndexKey callLineId;
    IndexKey callAgentId;
    int32_t callGroup = 0;
    int32_t overflowed = 0;
    int32_t overflowGroups[kGroupRecords] = {};
    int32_t transferTarget = 0;
    int32_t transferPending = 0, transferFlag = 0;
    int32_t transferAgentId = 0;       // the agent who started the transfer, 0 none
    int32_t transferStage = kTransferNone;
    int32_t lineCall = 0;              // 1 on a trunk line, 0 internal
    char callerText[31] = {};
    int32_t callDirection = kDirectionInternal;
    int32_t staffedAtQueue = 0;
    int32_t overAlarm = 0, overService = 0;
    int32_t callState = kCallQueued;
    DateTime callStateSince;
    DateTime queuedAt;                 // local
    DateTime answeredAt, clearedAt;    // local
    int32_t previousCallState = 0;
    TimeSpan previousCallStateSpan;
    int32_t countedInOtherGroup = 0;
    int32_t connected = 0;
    // What the call has put into the counters of its group and record 0, so that it takes out
    // only what it put in: a call presented or answered without ever being queued, or one with
    // no line and no group, counts in neither.
    int32_t countedQueued = 0;     // in callsQueued: from the queue until answered, held or ended
    int32_t countedIncoming = 0;   // in callsIncoming, its line in linesInUse: from the queue to its end
};

enum ConfigEntryType : int32_t {
    kEntryAgent = 0,
    kEntryLine = 1,
    kEntryQueue = 2,
    kEntryNothingYet = 3,   // only in replies, never stored
    kEntryEnd = 4,
    kEntryNotSent = 5,
};

struct ConfigEntry {
    int32_t entryType = kEntryEnd;
    int32_t entryId = 0;
    char entryName[20] = {};
    int32_t entryExtra = 0;   // line: its group; agent and queue: 1; end entries: 0
    int32_t delivered = 0;
};

// Agents by number, set and current call; lines by number and group; calls by number, line
// and agent.
using AgentList = IndexedList<AgentRecord, &AgentRecord::agentId, &AgentRecord::setId, &AgentRecord::currentCallId>;
using LineList = IndexedList<LineRecord, &LineRecord::lineId, &LineRecord::lineGroup>;
using CallList = IndexedList<ActiveCall, &ActiveCall::callId, &ActiveCall::callLineId, &ActiveCall::callAgentId>;

struct LiveSnapshotSlot;

struct LiveState {
    // The clock gives every "now"; call records go to the queue; the logs take the messages.
    LiveState(const Clock& clock, PendingQueue& queue, Logs& logs);
    ~LiveState();
    LiveState(const LiveState&) = delete;
    LiveState& operator=(const LiveState&) = delete;

    NamedMutex lock{kLiveStateLockName};

    const Clock& clock;
    PendingQueue& queue;
    Logs& logs;
    // The CC's clock; the link sets its offset from every record (SetCcClockOffset).
    CcClock ccClock;
    // The local-time conversions of the call records' time stamps, under the live-state lock:
    // the records' own times (on the CC's clock, which may be hours away from ours), and the
    // local now whose daylight-saving flag they take, each in a cache of its own so that
    // neither pushes the other out of its hour.
    LocalTimeCache localTime, localNowHour;

    GroupStats groups[kGroupRecords];
    AgentList agents;  // creation order
    // CreateAgent adds no agent beyond this many ("Agent Limit").
    size_t agentLimit = kDefaultAgentLimit;
    LogThrottle agentLimitLog;
    LineList lines;    // creation order
    CallList calls;    // creation order
    std::vector<ConfigEntry> configEntries;
    // The copies published for readers that never wait for the lock (live/live_snapshot.h).
    std::shared_ptr<LiveSnapshotSlot> snapshots;
};

// The local "now" of the live state as a date-time.
DateTime LocalNow(const LiveState& state);
// `ToCcClock` of the local now.
DateTime CcNow(const LiveState& state);

// Record 0 named "System" and groups 1..50 numbered, every counter, threshold and time 0,
// oldestCallLineName "Nil". Caller holds the live-state lock.
void InitGroupRecords(LiveState& state) REQUIRES(state.lock);

}  // namespace mox
