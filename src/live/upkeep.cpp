/*
 * Maintains the derived and periodic figures of the group records: waiting and oldest calls,
 * service percentages, and the quarter, hour and day counters. The two refreshes walk the call
 * list, credit waiting calls to their own group and then fill record 0 from groups 1..50.
 * Percentages are computed from the raw counters, so restored totals show in them at the next
 * recompute.
 */
#include "live/upkeep.h"

#include "live/lines.h"
#include "platform/text.h"

namespace mox {
namespace {

// The calls that count as waiting in their group: queued while the group was staffed, not
// answered, outgoing or taken out of the queue, and on a line with a group.
bool IsWaitingCall(const ActiveCall& c) {
    // A presented call still waits, since only the answered, outgoing and out-of-queue states are
    // ruled out. The kind test drops calls whose line is unknown or absent.
    return c.staffedAtQueue && c.callState != kCallAnswered && c.callState != kCallOutgoing &&
           c.callState != kCallOutOfQueue && (c.callKind == kCallOnConfiguredLine || c.callKind == kCallOnTemporaryLine);
}

// The share of offered calls neither late nor abandoned, held within 0..99. With 40 offered, 4
// late and 2 abandoned it is 34 / 40, so 85; 10 offered and none lost gives 100, cut to 99. With
// none offered the answer is 99, without dividing by zero.
float ServiceLevel(int32_t offered, int32_t late, int32_t abandoned) {
    if (offered == 0) return 99.0f;
    float level = static_cast<float>(offered - late - abandoned) / static_cast<float>(offered) * 100.0f;
    if (level > 99.0f) return 99.0f;
    if (level < 0.0f) return 0.0f;
    return level;
}

void ClampAtZero(int32_t& v) {
    if (v < 0) v = 0;
}

}  // namespace

void RefreshWaitingCalls(LiveState& state) {
    const DateTime now = LocalNow(state);
    GroupStats& sys = state.groups[0];
    sys.waitingOverAlarm = 0;
    sys.waitingOverService = 0;
    for (int g = 1; g <= kGroupCount; ++g) {
        GroupStats& rec = state.groups[g];
        rec.waitingOverAlarm = 0;
        rec.waitingOverService = 0;
    }
    // One walk of the calls serves every group: each call counts only in its own group.
    for (ActiveCall& c : state.calls) {
        // The range check must come before the group is used as an index; it also leaves calls
        // without a group uncounted.
        if (c.callGroup < 1 || c.callGroup > kGroupCount || !IsWaitingCall(c)) continue;
        GroupStats& rec = state.groups[c.callGroup];
        int32_t wait = SpanSeconds(c.queuedAt, now);
        // Strictly longer: with a threshold of 20 seconds, a wait of 20 gives 0 and 21 gives 1,
        // which the group's count then adds.
        c.overAlarm = wait > rec.alarmThreshold;
        c.overService = wait > rec.serviceThreshold;
        rec.waitingOverAlarm += c.overAlarm;
        rec.waitingOverService += c.overService;
    }
    for (int g = 1; g <= kGroupCount; ++g) {
        sys.waitingOverAlarm += state.groups[g].waitingOverAlarm;
        sys.waitingOverService += state.groups[g].waitingOverService;
    }
    // A counter that has fallen to -1 goes back to 0. Record 0 is clamped on its own value, not
    // summed again from the groups.
    for (GroupStats& rec : state.groups) {
        ClampAtZero(rec.agentsOutbound);
        ClampAtZero(rec.agentsInbound);
        ClampAtZero(rec.agentsAvailable);
        ClampAtZero(rec.agentsBusy);
        ClampAtZero(rec.agentsWrapUp);
        ClampAtZero(rec.agentsSignedIn);
        ClampAtZero(rec.linesTotal);
        ClampAtZero(rec.linesInUse);
        ClampAtZero(rec.callsOutgoing);
        ClampAtZero(rec.callsIncoming);
    }
}

void RefreshOldestCalls(LiveState& state) {
    for (GroupStats& rec : state.groups) {
        SetText(rec.oldestCallLineName, "Nil");
        rec.oldestCallLine = 0;
        rec.oldestCallQueuedAt = DateTime{};
    }
    // Calls come in creation order, so the first waiting one found for a group is taken as its
    // oldest.
    bool found[kGroupRecords] = {};
    for (const ActiveCall& c : state.calls) {
        if (c.callGroup < 1 || c.callGroup > kGroupCount || found[c.callGroup] || !IsWaitingCall(c)) continue;
        const LineRecord* line = FindLine(state, c.callLineId);
        // The group is not marked as found, so its next waiting call with a known line can stand
        // in.
        if (!line) continue;
        GroupStats& rec = state.groups[c.callGroup];
        found[c.callGroup] = true;
        rec.oldestCallLine = line->lineId;
        SetText(rec.oldestCallLineName, TextOf(line->lineName));
        rec.oldestCallQueuedAt = c.queuedAt;
    }
    int oldest = 0;
    // The comparison is strict, so on a tie the lower group number wins. With no group found,
    // record 0 keeps the "Nil" set above.
    for (int g = 1; g <= kGroupCount; ++g)
        if (found[g] && (oldest == 0 || state.groups[g].oldestCallQueuedAt.days < state.groups[oldest].oldestCallQueuedAt.days))
            oldest = g;
    if (oldest != 0) {
        GroupStats& sys = state.groups[0];
        sys.oldestCallLine = state.groups[oldest].oldestCallLine;
        SetText(sys.oldestCallLineName, TextOf(state.groups[oldest].oldestCallLineName));
        sys.oldestCallQueuedAt = state.groups[oldest].oldestCallQueuedAt;
    }
    RecomputeServiceLevels(state);
}

void RecomputeServiceLevels(LiveState& state) {
    for (GroupStats& rec : state.groups) {
        rec.serviceQuarter = ServiceLevel(rec.inCallQuarter, rec.lateQuarter, rec.abandonedQuarter);
        rec.serviceHour = ServiceLevel(rec.inCallHour, rec.lateHour, rec.abandonedHour);
        rec.serviceDay = ServiceLevel(rec.inCallDay, rec.lateDay, rec.abandonedDay);
        rec.serviceHourCopy = rec.serviceHour;
    }
}

// Leaves serviceQuarter alone; with inCallQuarter at 0 the next recompute sets it to 99.
void StartQuarter(LiveState& state) {
    for (GroupStats& rec : state.groups) {
        rec.inCallQuarter = 0;
        rec.answeredQuarter = 0;
        rec.lateQuarterAlt = 0;
        rec.lateQuarter = 0;
        rec.abandonedQuarter = 0;
    }
}

void StartHour(LiveState& state) {
    for (GroupStats& rec : state.groups) {
        rec.inCallPrevHour = rec.inCallHour;
        rec.answeredPrevHour = rec.answeredHour;
        rec.latePrevHour = rec.lateHour;
        rec.abandonedPrevHour = rec.abandonedHour;
        rec.outCallPrevHour = rec.outCallHour;
        // The percentage of the hour just ended survives as serviceHourCopy.
        rec.serviceHourCopy = rec.serviceHour;
        rec.inCallHour = rec.answeredHour = rec.lateHour = rec.abandonedHour = rec.outCallHour = 0;
        rec.serviceHour = 0;
    }
}

// Touches day figures only, so its order relative to StartHour and StartQuarter makes no
// difference.
void StartDay(LiveState& state) {
    for (GroupStats& rec : state.groups) {
        rec.inCallDay = rec.answeredDay = rec.lateDay = rec.abandonedDay = rec.outCallDay = 0;
        rec.serviceDay = 0;
    }
}

void ResetGroupRecords(LiveState& state) {
    for (int g = 0; g < kGroupRecords; ++g) {
        // Must be a copy, not a reference: the assignment below wipes the record from which the
        // kept fields are read.
        const GroupStats old = state.groups[g];
        GroupStats& rec = state.groups[g];
        rec = GroupStats{};
        rec.number = g;
        SetText(rec.name, TextOf(old.name));
        rec.alarmThreshold = old.alarmThreshold;
        rec.serviceThreshold = old.serviceThreshold;
        rec.inCallPrevHour = old.inCallPrevHour;
        rec.answeredPrevHour = old.answeredPrevHour;
        rec.latePrevHour = old.latePrevHour;
        rec.abandonedPrevHour = old.abandonedPrevHour;
        rec.outCallPrevHour = old.outCallPrevHour;
        rec.serviceHourCopy = old.serviceHourCopy;
        rec.allLinesBusySince = old.allLinesBusySince;
        rec.lineFreeSince = old.lineFreeSince;
    }
    // The fresh records hold 0 lines although the lines still exist, so the totals are counted
    // again.
    for (int g = 0; g < kGroupRecords; ++g) state.groups[g].linesTotal = CountGroupLines(state, g);
}

// Groups are overwritten but record 0 is added to, so its hour and day counters must be 0
// beforehand.
void RestoreCounters(LiveState& state, const CounterTotals& totals) {
    GroupStats& sys = state.groups[0];
    for (const GroupTotals& t : totals.hour) {
        if (t.group < 1 || t.group > kGroupCount) continue;
        GroupStats& rec = state.groups[t.group];
        // One total fills both hours: an inCall of 12 for group 3 sets both its fields to 12 and
        // adds 12 to both in record 0.
        rec.inCallHour = rec.inCallPrevHour = t.inCall;
        rec.abandonedHour = rec.abandonedPrevHour = t.abandonCall;
        rec.answeredHour = rec.answeredPrevHour = t.noCallAnswer;
        rec.lateHour = rec.latePrevHour = t.noCallABT;
        rec.outCallHour = rec.outCallPrevHour = t.noOutcall;
        sys.inCallHour += t.inCall;
        sys.inCallPrevHour += t.inCall;
        sys.abandonedHour += t.abandonCall;
        sys.abandonedPrevHour += t.abandonCall;
        sys.answeredHour += t.noCallAnswer;
        sys.answeredPrevHour += t.noCallAnswer;
        sys.lateHour += t.noCallABT;
        sys.latePrevHour += t.noCallABT;
        sys.outCallHour += t.noOutcall;
        sys.outCallPrevHour += t.noOutcall;
    }
    for (const GroupTotals& t : totals.day) {
        if (t.group < 1 || t.group > kGroupCount) continue;
        GroupStats& rec = state.groups[t.group];
        rec.inCallDay = t.inCall;
        rec.abandonedDay = t.abandonCall;
        rec.answeredDay = t.noCallAnswer;
        rec.lateDay = t.noCallABT;
        rec.outCallDay = t.noOutcall;
        sys.inCallDay += t.inCall;
        sys.abandonedDay += t.abandonCall;
        sys.answeredDay += t.noCallAnswer;
        sys.lateDay += t.noCallABT;
        sys.outCallDay += t.noOutcall;
    }
}

void RestoreCounters(LiveState& state, const CounterTotalsSource& source, std::time_t time) {
    if (!source) return;
    CounterTotals totals;
    // When the source answers false the counters stay as they were, and anything it put into
    // totals is dropped.
    if (source(time, totals)) RestoreCounters(state, totals);
}

}  // namespace mox
