// Lines: lookups and changes, with linesTotal of the groups kept in step.
#pragma once

#include <string_view>

#include "live/live_state.h"
#include "platform/thread_annotations.h"

namespace mox {

// The first line with this id, or nullptr; no walk of the list. Caller holds the live-state lock.
LineRecord* FindLine(LiveState& state, int32_t lineId) REQUIRES(state.lock);
// For 0 the number of lines; otherwise the lines of that line group plus one for each call
// queued in the group whose line belongs to another line group. Caller holds the live-state lock.
int32_t CountGroupLines(const LiveState& state, int32_t group) REQUIRES(state.lock);
// A line's group changes only here, so that the count by group stays true; the caller recounts
// the groups' lines. When memory runs out the old group stays. Caller holds the live-state lock.
void SetLineGroup(LiveState& state, LineRecord& line, int32_t group) REQUIRES(state.lock);
// linesTotal of the group and of record 0 from CountGroupLines. Caller holds the live-state lock.
void RecountGroupLines(LiveState& state, int32_t group) REQUIRES(state.lock);

// Appends an idle line, or re-initialises the line with this id in place; the name is cut to
// 19 characters. nullptr when memory runs out (a line that was re-initialised is then
// removed). Caller holds the live-state lock.
LineRecord* CreateLine(LiveState& state, int32_t lineId, std::string_view name, int32_t group, bool configured) REQUIRES(state.lock);
// A new group (1..50) for the line: at once when idle, else kept until the line goes idle. The
// name is replaced when shorter than 20 characters. Caller holds the live-state lock.
void MoveLine(LiveState& state, int32_t lineId, int32_t group, std::string_view name) REQUIRES(state.lock);
// Removes the line only while idle. True when removed. Caller holds the live-state lock.
bool DeleteLine(LiveState& state, int32_t lineId) REQUIRES(state.lock);
// A new line state; going idle applies a pending group move. Caller holds the live-state lock.
void SetLineState(LiveState& state, int32_t lineId, int32_t lineState, const DateTime& eventTime) REQUIRES(state.lock);
// Undoes the call's line counters and frees the line. A temporary line is removed, so `line`
// must not be used afterwards. Caller holds the live-state lock.
void ReleaseCallLine(LiveState& state, LineRecord& line, const ActiveCall& call) REQUIRES(state.lock);

}  // namespace mox
