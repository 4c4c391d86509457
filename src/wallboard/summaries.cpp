// The summary series: every hour on the boards of staffed groups, and when a group loses its
// last agent (the staffed-marker pass at each minute change).
#include "wallboard/figure_codes.h"
#include "wallboard/wallboard_duties.h"

namespace mox {
namespace {

void QueueSeries(LockedBoard& b) {
    const int32_t type = b.record().type;
    // Types 3 and 4 queue eight screens; the pairs beyond the fourth show nothing (refresh.h).
    const int screens = type == 3 || type == 4 ? 8 : 4;
    for (int k = 0; k < screens; ++k) EnqueueScreen(b, kCategorySummary, k);
}

// With Wallboards::work held; `staffed` only for group 0.
void QueueSummariesHeld(Wallboards& wb, int group, const LiveSnapshot* staffed) {
    if (!wb.table.anyActive.load()) return;
    for (int slot = 0; slot < kWallboardSlots; ++slot) {
        LockedBoard b(wb.table, slot);
        const WallboardRecord& r = b.record();
        if (!r.display || r.summary != 1) continue;
        const bool wanted = group == 0 ? r.group >= 0 && r.group < kGroupRecords && staffed->staffed[r.group]
                                       : r.group == group || (r.group == 0 && group == 1);
        if (wanted) QueueSeries(b);
    }
}

}  // namespace

void QueueSummaries(Wallboards& wb, int group) {
    std::lock_guard work(wb.work);
    if (!wb.table.anyActive.load()) return;
    if (group != 0) {
        QueueSummariesHeld(wb, group, nullptr);
        return;
    }
    std::optional<LiveSnapshot> live = ReadLiveSnapshot(wb.live, {});
    if (live) QueueSummariesHeld(wb, 0, &*live);
}

void StaffedMarkerPass(Wallboards& wb) {
    std::lock_guard work(wb.work);
    std::optional<LiveSnapshot> live = ReadLiveSnapshot(wb.live, {});
    if (!live) return;
    for (int g = 1; g < kGroupRecords; ++g) {
        uint8_t& marker = wb.lists.staffedMarker[g];
        if (!live->staffed[g] && marker != 0) {
            QueueSummariesHeld(wb, g, nullptr);
            marker = 0;
        } else if (live->staffed[g] && marker != 1) {
            marker = 1;
        }
    }
}

}  // namespace mox
