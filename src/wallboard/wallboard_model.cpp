/*
 * Keeps the state of each wallboard slot and the short queue of screens waiting for it. Activation
 * creates the display state, deactivation frees it, and in between screens are queued by category
 * and key and alarm screens taken out again. The overloads that take a table check the slot, lock
 * it and call the overload that takes a LockedBoard; code already holding the lock must call the
 * latter, as the board mutex is not recursive. The queue is packed from position 0, and
 * pendingCount says how many places are used.
 */
#include "wallboard/wallboard_model.h"

#include "platform/text.h"

namespace mox {
namespace {

// Moves the entries behind position `from` up one place and drops the count by one.
void ShiftUp(WallboardDisplayState& d, int from) {
    // Moving from position 0 turns A, B, C into B, C; the last place is then cleared so that a
    // full queue does not keep its last entry twice.
    for (int i = from; i + 1 < kDisplayQueueSize; ++i) d.pending[i] = d.pending[i + 1];
    d.pending[kDisplayQueueSize - 1] = DisplayEntry{};
    if (d.pendingCount > 0) --d.pendingCount;
}

}  // namespace

int32_t DisplayClassOfType(int32_t type) {
    static constexpr int32_t kClass[11] = {0, 1, 2, 2, 1, 2, 1, 2, 1, 2, 1};
    return type >= 0 && type <= 10 ? kClass[type] : kClassInactive;
}

std::array<int32_t, kFigurePositions> DefaultFigures(int32_t displayClass) {
    if (displayClass == kClassOneLine) return {1, 5, 3, kFigureNone, kFigureNone, kFigureNone};
    return {13, 3, 1, 14, 7, 5};
}

std::unique_ptr<WallboardDisplayState> NewDisplayState(std::time_t now) {
    auto d = std::make_unique<WallboardDisplayState>();
    d->holdStart = now;
    d->figureAttributes.fill(kAttributeNormal);
    d->lastValues.fill(kNoLastValue);
    return d;
}

int ActivateWallboard(LockedBoard& board, int32_t displayClass, std::time_t now) {
    WallboardRecord& r = board.record();
    // Replaces any earlier display state together with its queue, while group, type, title and
    // address stay as they were.
    r.display = NewDisplayState(now);
    r.displayClass = displayClass;
    r.figures = DefaultFigures(displayClass);
    r.shown = MakeBoardScreen(displayClass == kClassOneLine);
    return 0;
}

int ActivateWallboard(WallboardTable& table, int slot, int32_t displayClass, std::time_t now) {
    if (!ValidSlot(slot)) return -1;
    LockedBoard b(table, slot);
    return ActivateWallboard(b, displayClass, now);
}

int DeactivateWallboard(LockedBoard& board) {
    WallboardRecord& r = board.record();
    r.display.reset();
    r.group = 0;
    r.displayClass = kClassInactive;
    return 0;
}

int DeactivateWallboard(WallboardTable& table, int slot) {
    if (!ValidSlot(slot)) return -1;
    LockedBoard b(table, slot);
    return DeactivateWallboard(b);
}

int EnqueueScreen(LockedBoard& board, int32_t category, int32_t key) {
    WallboardDisplayState* d = board.record().display.get();
    if (!d || d->pendingCount >= kDisplayQueueSize) return -1;
    // Category 0 marks an empty position; it is never a queued screen.
    if (category <= kCategoryNormal || category > kCategoryScheduled) return -1;
    const DisplayEntry entry{key, category};
    if (d->current == entry) return 0;
    // Looks at the first pending position alone; the alarm that is dropped here still counts as
    // done, so the caller gets 0.
    if (category == kCategoryAlarm && d->pending[0].category >= kCategoryAlarm) return 0;
    if (d->pendingCount <= 0) {
        d->pending[0] = entry;
    } else {
        // Summary 4 queued against broadcast 9 goes in front of it, as 1 <= 3 and 9 > 4; broadcast
        // 4 behind scheduled 3 fails the category test and takes the next empty place.
        for (int i = 0; i < kDisplayQueueSize; ++i) {
            DisplayEntry& at = d->pending[i];
            if (at == entry) return 0;
            if (at.category == kCategoryNormal) {
                at = entry;
                break;
            }
            if (at.category <= category && at.key > key) {
                // Copies from the back so that no entry is overwritten before it has moved. The
                // count check at the top means the last place is empty, so nothing falls off the
                // end.
                for (int j = kDisplayQueueSize - 1; j > i; --j) d->pending[j] = d->pending[j - 1];
                at = entry;
                break;
            }
        }
    }
    ++d->pendingCount;
    return 0;
}

int EnqueueScreen(WallboardTable& table, int slot, int32_t category, int32_t key) {
    if (!ValidSlot(slot)) return -1;
    LockedBoard b(table, slot);
    return EnqueueScreen(b, category, key);
}

void RemoveAlarmScreen(LockedBoard& board, int32_t key) {
    WallboardDisplayState* d = board.record().display.get();
    if (!d) return;
    const DisplayEntry alarm{key, kCategoryAlarm};
    if (d->current == alarm) {
        if (d->pendingCount > 0) {
            d->current = d->pending[0];
            ShiftUp(*d, 0);
        } else {
            d->current = DisplayEntry{};
        }
    }
    if (d->pendingCount > 0 && d->pending[0] == alarm) ShiftUp(*d, 0);
}

void RemoveAlarmScreen(WallboardTable& table, int slot, int32_t key) {
    if (!ValidSlot(slot)) return;
    LockedBoard b(table, slot);
    RemoveAlarmScreen(b, key);
}

BoardScreen ShownScreen(WallboardTable& table, int slot) {
    if (!ValidSlot(slot)) return MakeBoardScreen(false);
    LockedBoard b(table, slot);
    // The copy is made before the lock is released at the end of the scope.
    return b.record().shown;
}

std::optional<WallboardView> ViewWallboard(WallboardTable& table, int slot) {
    if (!ValidSlot(slot)) return std::nullopt;
    LockedBoard b(table, slot);
    const WallboardRecord& r = b.record();
    WallboardView v;
    v.board = b.board();
    v.displayClass = r.displayClass;
    v.type = r.type;
    v.group = r.group;
    v.address = std::string(TextOf(r.address));
    if (r.titleOn) v.title = std::string(TextOf(r.title));
    if (r.display) {
        v.current = r.display->current;
        v.pendingCount = r.display->pendingCount;
    }
    v.screen = r.shown;
    return v;
}

}  // namespace mox
