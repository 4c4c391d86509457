/*
 * Keeps the line records and the group counters that depend on them. Creating, moving or deleting
 * a line ends in a recount of linesTotal for the groups touched and for record 0, while releasing
 * a call's line lowers the counters one by one. A move asked for while a line is busy waits in
 * pendingLineGroup until SetLineState makes the line idle.
 */
#include "live/lines.h"

#include <new>

#include "live/groups.h"
#include "platform/text.h"

namespace mox {

LineRecord* FindLine(LiveState& state, int32_t lineId) { return state.lines.First<&LineRecord::lineId>(lineId); }

int32_t CountGroupLines(const LiveState& state, int32_t group) {
    if (group == 0) return static_cast<int32_t>(state.lines.size());
    // With 4 lines of its own and one call queued here from a line of group 5, group 3 counts 5.
    // Group 5 still counts that line too, so the groups can add up to more than record 0.
    int32_t n = static_cast<int32_t>(state.lines.Count<&LineRecord::lineGroup>(group));
    // A call queued here from a line of another group brings its line along.
    for (const auto& c : state.calls) {
        if (c.callGroup != group || c.callLineId == 0) continue;
        const LineRecord* l = state.lines.First<&LineRecord::lineId>(c.callLineId);
        if (l && l->lineGroup != group) ++n;
    }
    return n;
}

void SetLineGroup(LiveState& state, LineRecord& line, int32_t group) {
    static_cast<void>(state.lines.TrySet<&LineRecord::lineGroup>(line, group));
}

void RecountGroupLines(LiveState& state, int32_t group) {
    if (IsGroupNumber(group)) state.groups[group].linesTotal = CountGroupLines(state, group);
    state.groups[0].linesTotal = CountGroupLines(state, 0);
}

LineRecord* CreateLine(LiveState& state, int32_t lineId, std::string_view name, int32_t group, bool configured) {
    LineRecord* line = FindLine(state, lineId);
    // Read before the change, because the group the line leaves must be recounted too.
    int32_t oldGroup = line ? line->lineGroup : 0;
    try {
        if (!line) {
            line = &state.lines.Append();
            state.lines.Set<&LineRecord::lineId>(*line, lineId);
        } else {
            state.lines.Refill(*line);
        }
        state.lines.Set<&LineRecord::lineGroup>(*line, group);
    } catch (const std::bad_alloc&) {
        // An existing line is removed as well, so its old group is recounted; for a new line
        // oldGroup is 0, which recounts record 0 alone.
        if (line) {
            state.lines.Erase(*line);
            RecountGroupLines(state, oldGroup);
        }
        return nullptr;
    }
    SetText(line->lineName, name);
    line->configured = configured ? 1 : 0;
    line->lineStateSince = LocalNow(state);
    line->lineStateChangedLocal = line->lineStateSince;
    if (oldGroup != group) RecountGroupLines(state, oldGroup);
    RecountGroupLines(state, group);
    return line;
}

void MoveLine(LiveState& state, int32_t lineId, int32_t group, std::string_view name) {
    LineRecord* line = FindLine(state, lineId);
    if (!line) return;
    // The name is taken even when the group is refused or the move has to wait; one too long for
    // the field is ignored.
    if (name.size() < sizeof line->lineName) SetText(line->lineName, name);
    if (!IsGroupNumber(group)) return;
    if (line->lineState != kLineIdle) {
        line->pendingLineGroup = group;
        return;
    }
    int32_t oldGroup = line->lineGroup;
    SetLineGroup(state, *line, group);
    line->pendingLineGroup = 0;
    RecountGroupLines(state, oldGroup);
    RecountGroupLines(state, group);
}

bool DeleteLine(LiveState& state, int32_t lineId) {
    LineRecord* line = FindLine(state, lineId);
    if (!line || line->lineState != kLineIdle) return false;
    // Copied first, since Erase frees the record.
    int32_t group = line->lineGroup;
    state.lines.Erase(*line);
    RecountGroupLines(state, group);
    return true;
}

void SetLineState(LiveState& state, int32_t lineId, int32_t lineState, const DateTime& eventTime) {
    LineRecord* line = FindLine(state, lineId);
    if (!line) return;
    line->previousLineState = line->lineState;
    line->previousLineStateSpan = SpanBetween(line->lineStateSince, eventTime);
    line->lineState = lineState;
    line->lineStateSince = eventTime;
    line->lineStateChangedLocal = LocalNow(state);
    if (lineState == kLineIdle && line->pendingLineGroup != 0) {
        int32_t oldGroup = line->lineGroup;
        SetLineGroup(state, *line, line->pendingLineGroup);
        line->pendingLineGroup = 0;
        RecountGroupLines(state, oldGroup);
        // Read back from the line, which still holds the old group if memory ran out.
        RecountGroupLines(state, line->lineGroup);
    }
}

namespace {

void Lower(int32_t& counter) {
    if (counter > 0) --counter;
}

// Takes a line that carries a call out of one group record's counters, by its state.
void CountLineOut(GroupStats& g, int32_t lineState) {
    switch (lineState) {
        case kLinePresented:
        case kLineQueued:
            Lower(g.callsQueued);
            Lower(g.callsIncoming);
            break;
        case kLineConnected:
            Lower(g.callsIncoming);
            break;
        case kLineOutgoing:
            Lower(g.callsOutgoing);
            break;
        default:
            return;
    }
    Lower(g.linesInUse);
}

}  // namespace

void ReleaseCallLine(LiveState& state, LineRecord& line, const ActiveCall& call) {
    // The counters go by the state the line still has, so they are lowered before SetLineState
    // makes it idle.
    CountLineOut(state.groups[0], line.lineState);
    int32_t group = line.lineGroup;
    // A line counted in the call's group is taken out there, not in its own: a group 5 line with a
    // call in group 3 lowers group 3's counters, linesTotal included.
    if (call.countedInOtherGroup && IsGroupNumber(call.callGroup) && call.callGroup != line.lineGroup) {
        group = call.callGroup;
        Lower(state.groups[group].linesTotal);
    }
    if (IsGroupNumber(group)) CountLineOut(state.groups[group], line.lineState);
    int32_t lineId = line.lineId;
    // DeleteLine accepts only an idle line, so this comes first. A line that is not configured is
    // then freed, and the caller must not use its reference afterwards.
    SetLineState(state, lineId, kLineIdle, LocalNow(state));
    if (!line.configured)
        DeleteLine(state, lineId);
    else
        line.lineCallId = 0;
}

}  // namespace mox
