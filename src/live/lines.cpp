#include "live/lines.h"

#include <new>

#include "live/groups.h"
#include "platform/text.h"

namespace mox {

LineRecord* FindLine(LiveState& state, int32_t lineId) {
    for (auto& l : state.lines)
        if (l.lineId == lineId) return &l;
    return nullptr;
}

int32_t CountGroupLines(const LiveState& state, int32_t group) {
    if (group == 0) return static_cast<int32_t>(state.lines.size());
    int32_t n = 0;
    for (const auto& l : state.lines)
        if (l.lineGroup == group) ++n;
    // A call queued here from a line of another group brings its line along.
    for (const auto& c : state.calls) {
        if (c.callGroup != group || c.callLineId == 0) continue;
        for (const auto& l : state.lines) {
            if (l.lineId == c.callLineId) {
                if (l.lineGroup != group) ++n;
                break;
            }
        }
    }
    return n;
}

void RecountGroupLines(LiveState& state, int32_t group) {
    if (IsGroupNumber(group)) state.groups[group].linesTotal = CountGroupLines(state, group);
    state.groups[0].linesTotal = CountGroupLines(state, 0);
}

LineRecord* CreateLine(LiveState& state, int32_t lineId, std::string_view name, int32_t group, bool configured) {
    LineRecord* line = FindLine(state, lineId);
    int32_t oldGroup = line ? line->lineGroup : 0;
    if (!line) {
        try {
            line = &state.lines.emplace_back();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    *line = LineRecord{};
    line->lineId = lineId;
    SetText(line->lineName, name);
    line->lineGroup = group;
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
    if (name.size() < sizeof line->lineName) SetText(line->lineName, name);
    if (!IsGroupNumber(group)) return;
    if (line->lineState != kLineIdle) {
        line->pendingLineGroup = group;
        return;
    }
    int32_t oldGroup = line->lineGroup;
    line->lineGroup = group;
    line->pendingLineGroup = 0;
    RecountGroupLines(state, oldGroup);
    RecountGroupLines(state, group);
}

bool DeleteLine(LiveState& state, int32_t lineId) {
    for (auto it = state.lines.begin(); it != state.lines.end(); ++it) {
        if (it->lineId != lineId) continue;
        if (it->lineState != kLineIdle) return false;
        int32_t group = it->lineGroup;
        state.lines.erase(it);
        RecountGroupLines(state, group);
        return true;
    }
    return false;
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
        line->lineGroup = line->pendingLineGroup;
        line->pendingLineGroup = 0;
        RecountGroupLines(state, oldGroup);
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
    CountLineOut(state.groups[0], line.lineState);
    int32_t group = line.lineGroup;
    if (call.countedInOtherGroup && IsGroupNumber(call.callGroup) && call.callGroup != line.lineGroup) {
        group = call.callGroup;
        Lower(state.groups[group].linesTotal);
    }
    if (IsGroupNumber(group)) CountLineOut(state.groups[group], line.lineState);
    int32_t lineId = line.lineId;
    SetLineState(state, lineId, kLineIdle, LocalNow(state));
    if (!line.configured)
        DeleteLine(state, lineId);
    else
        line.lineCallId = 0;
}

}  // namespace mox
