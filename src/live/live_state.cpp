/*
 * Sets up a live state with numbered group records and reads its clock as local time or as the
 * CC's time.
 */
#include "live/live_state.h"

#include "live/live_snapshot.h"
#include "platform/text.h"

namespace mox {

LiveState::LiveState(const Clock& c, PendingQueue& q, Logs& l)
    : clock(c), queue(q), logs(l), snapshots(MakeSnapshotSlot()) {
    InitGroupRecords(*this);
}

LiveState::~LiveState() = default;

DateTime LocalNow(const LiveState& state) { return DateTime::FromTimeT(state.clock.NowSeconds()); }

DateTime CcNow(const LiveState& state) { return ToCcClock(state.ccClock, LocalNow(state)); }

void InitGroupRecords(LiveState& state) {
    for (int g = 0; g < kGroupRecords; ++g) {
        state.groups[g] = GroupStats{};
        state.groups[g].number = g;
    }
    // The loop has just cleared each name, so record 0 gets its name afterwards.
    SetText(state.groups[0].name, "System");
}

}  // namespace mox
