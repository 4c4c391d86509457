// The whole-state operations that no single event performs: the refreshes of waiting calls,
// oldest calls and service levels, the quarter-hour, hour and day roll-overs, the re-set of
// the group records, and the restore of the hour and day counters from the report store.
#pragma once

#include <ctime>
#include <functional>
#include <vector>

#include "live/live_state.h"
#include "platform/thread_annotations.h"

namespace mox {

// The waiting-call counts of every group (waitingOverAlarm, waitingOverService and the calls'
// overAlarm and overService flags) from the calls now queued in staffed groups, summed into
// record 0; then every negative counter from agentsOutbound to callsIncoming becomes 0.
// Caller holds the live-state lock.
void RefreshWaitingCalls(LiveState& state) REQUIRES(state.lock);
// The oldest queued call of every group (its line, line name and queue time; "Nil", 0 and a
// zero time when none), record 0 taking the earliest; then RecomputeServiceLevels.
// Caller holds the live-state lock.
void RefreshOldestCalls(LiveState& state) REQUIRES(state.lock);
// serviceQuarter, serviceHour and serviceDay of every record: the share of offered calls
// neither late nor abandoned, in percent, 0..99, 99 when none were offered;
// serviceHourCopy = serviceHour. Caller holds the live-state lock.
void RecomputeServiceLevels(LiveState& state) REQUIRES(state.lock);

// Zero the quarter-hour counters. Caller holds the live-state lock.
void StartQuarter(LiveState& state) REQUIRES(state.lock);
// Move the hour counters into their previous-hour fields and zero them. Caller holds the
// live-state lock.
void StartHour(LiveState& state) REQUIRES(state.lock);
// Zero the day counters. Caller holds the live-state lock.
void StartDay(LiveState& state) REQUIRES(state.lock);

// The group records after a reset: as InitGroupRecords, but the names, thresholds, previous-
// hour fields (with serviceHourCopy) and the two line-busy times stay; linesTotal is counted
// again. Caller holds the live-state lock.
void ResetGroupRecords(LiveState& state) REQUIRES(state.lock);

// One group's totals for an hour or a day, as the report store sums them.
struct GroupTotals {
    int32_t group = 0;
    int32_t inCall = 0;
    int32_t abandonCall = 0;
    int32_t noCallAnswer = 0;
    int32_t noCallABT = 0;
    int32_t noOutcall = 0;  // from agent subgroup 1
};
struct CounterTotals {
    std::vector<GroupTotals> hour;  // the hour that contains the time asked for
    std::vector<GroupTotals> day;   // the day that contains it
};
// The report store's query for the totals of the hour and the day containing `time` (local
// seconds since 1970); false when they cannot be read. Handed in at start-up, as the live
// state never reads a database itself. It may be called on the link thread while the
// live-state lock is held, so it must not wait without a time-out for anything that waits
// for that lock.
using CounterTotalsSource = std::function<bool(std::time_t time, CounterTotals& out)>;

// Sets the hour counters (and their previous-hour fields) of each group 1..50 found in the
// hour rows, and the day counters of each group found in the day rows, adding the same values
// to record 0. Rows of other group numbers are ignored. Caller holds the live-state lock.
void RestoreCounters(LiveState& state, const CounterTotals& totals) REQUIRES(state.lock);
// Reads the totals for `time` from the source and applies them; nothing when the source is
// empty or fails. Caller holds the live-state lock.
void RestoreCounters(LiveState& state, const CounterTotalsSource& source, std::time_t time) REQUIRES(state.lock);

}  // namespace mox
