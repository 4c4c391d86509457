// The alarms: the check against the live figures after every drain, and the client operations
// on alarms.
#include <vector>

#include "wallboard/figure_codes.h"
#include "wallboard/wallboard_duties.h"
#include "wallboard/wallboard_operations.h"

namespace mox {
namespace {

// The most alarms the list holds: an add is refused once it holds more than this.
constexpr size_t kAlarmLimit = 32;

// The stored byte is read as signed: 5 matches 5, but a stored 255 matches -1 and not 255.
bool KeyMatches(uint8_t stored, int32_t wanted) { return static_cast<int8_t>(stored) == wanted; }

// Both bounds include the threshold: with a threshold of 10, comparison 1 holds at 10 and below,
// comparison 2 at 10 and above. An unknown comparison does not hold, so such an alarm is not
// raised.
bool Holds(const WallboardAlarm& a, int32_t value) {
    switch (a.comparison) {
        case 0: return value == a.threshold;
        case 1: return value <= a.threshold;
        case 2: return value >= a.threshold;
        default: return false;
    }
}

bool HasMessage(const WallboardAlarm& a) { return a.messageKey != kNoMessage; }

// The figure positions showing `figure` go back to normal; those that were highlighted are
// drawn again. With `onlyBlinking` only a blinking position is drawn again.
void ClearHighlight(WallboardRecord& r, int32_t figure, bool onlyBlinking) {
    WallboardDisplayState& d = *r.display;
    for (int i = 0; i < kFigurePositions; ++i) {
        if (r.figures[i] != figure) continue;
        uint8_t& a = d.figureAttributes[i];
        // Emptying lastScreen is what asks for the redraw. The attribute must be read before it is
        // reset below; one that also carries the buzzer bit is not equal to kAttrBlinkRed, so with
        // `onlyBlinking` it is reset without a redraw.
        if (onlyBlinking ? a == kAttrBlinkRed : a != kAttributeNormal) d.lastScreen[0] = '\0';
        a = kAttributeNormal;
    }
}

// Runs again at each evaluation while the condition holds, so it has to cope with an alarm that is
// already showing. A two-line board shows the alarm's message as a screen instead of a highlight;
// other boards, and alarms without a message, highlight the figure.
void Raise(LockedBoard& b, const WallboardAlarm& a) {
    WallboardRecord& r = b.record();
    if (HasMessage(a) && r.displayClass == kClassTwoLine) {
        EnqueueScreen(b, kCategoryAlarm, a.messageKey);
        return;
    }
    WallboardDisplayState& d = *r.display;
    for (int i = 0; i < kFigurePositions; ++i) {
        if (r.figures[i] != a.figure) continue;
        uint8_t& at = d.figureAttributes[i];
        if (at == kAttributeNormal) {
            // A new highlight is drawn at once, with the buzzer where the board has it; the
            // refresh turns it into plain blinking after that.
            d.lastScreen[0] = '\0';
            at = r.buzzer == 1 ? kAttrBlinkRed | kAttrBuzzer : kAttrBlinkRed;
        } else {
            // A repeat for a position already highlighted: plain blinking replaces the value,
            // which drops the buzzer bit, and no redraw is forced.
            at = kAttrBlinkRed;
        }
    }
}

void Lower(LockedBoard& b, const WallboardAlarm& a) {
    WallboardRecord& r = b.record();
    ClearHighlight(r, a.figure, false);
    if (HasMessage(a) && r.displayClass == kClassTwoLine) RemoveAlarmScreen(b, a.messageKey);
}

// The first match wins. The pointer leads into the list itself, so it may be used just while the
// caller holds wb.work and leaves the list's length alone.
WallboardAlarm* FindAlarm(Wallboards& wb, int32_t key) {
    for (WallboardAlarm& a : wb.lists.alarms)
        if (KeyMatches(a.alarmKey, key)) return &a;
    return nullptr;
}

}  // namespace

// Holds wb.work to the end, since the collected changes point into the alarm list.
void EvaluateAlarms(Wallboards& wb) {
    std::lock_guard work(wb.work);
    if (wb.lists.alarms.empty()) return;
    std::vector<FigureRequest> asks;
    asks.reserve(wb.lists.alarms.size());
    // One ask per alarm, in list order; the loop below relies on this to pair values with alarms.
    for (const WallboardAlarm& a : wb.lists.alarms) asks.push_back({a.group, a.figure});
    std::optional<LiveSnapshot> live = ReadLiveSnapshot(wb.live, asks);
    // Without a snapshot the alarms keep their state and the boards stay as they are.
    if (!live) return;
    const bool anyStaffed = live->AnyGroupStaffed();

    // What each board is to do, decided first, so that every board's lock is taken once.
    struct Change {
        const WallboardAlarm* alarm;
        bool raise;
    };
    std::vector<Change> changes;
    size_t i = 0;
    for (WallboardAlarm& a : wb.lists.alarms) {
        // A raise is noted at each evaluation while the condition holds, a lowering once, when it
        // ends. With threshold 5 and comparison 2, the values 4, 6, 7, 3 give nothing, raise,
        // raise, lower.
        if (Holds(a, live->values[i++])) {
            a.active = 1;
            changes.push_back({&a, true});
        } else if (a.active == 1) {
            a.active = 0;
            changes.push_back({&a, false});
        }
    }
    if (changes.empty()) return;
    for (int slot = 0; slot < kWallboardSlots; ++slot) {
        LockedBoard b(wb.table, slot);
        WallboardRecord& r = b.record();
        // Raise and Lower use the display state without a check, so a slot that has none must be
        // passed over here.
        if (!r.display) continue;
        for (const Change& c : changes) {
            const WallboardAlarm& a = *c.alarm;
            if (r.group != a.group) continue;
            // Lowering does not ask for staff, so a highlight goes out even when the group has
            // emptied since it was raised.
            if (!c.raise) {
                Lower(b, a);
                continue;
            }
            // Group 0 counts as staffed when any group is. For others the range test must come
            // before the index. An alarm held back here is already marked active, and shows at a
            // later evaluation once there is staff, because raises repeat.
            const bool staffed = a.group != 0 ? a.group < kGroupRecords && live->staffed[a.group] : anyStaffed;
            if (staffed) Raise(b, a);
        }
    }
}

// The keys and the group are kept in one byte each, so callers must pass values that fit. Nothing
// is drawn here; the next evaluation raises the alarm if its condition holds.
int AddAlarm(Wallboards& wb, const AlarmSetting& in) {
    std::lock_guard work(wb.work);
    if (wb.lists.alarms.size() > kAlarmLimit) return 1;
    WallboardAlarm a;
    a.alarmKey = static_cast<uint8_t>(in.alarmKey);
    a.messageKey = static_cast<uint8_t>(in.messageKey);
    a.group = static_cast<uint8_t>(in.group);
    a.threshold = in.threshold;
    a.active = 0;
    a.figure = in.figure;
    a.comparison = in.comparison;
    wb.lists.alarms.push_back(a);
    RaiseUseCount(wb, a.messageKey);
    return 0;
}

// An unknown key gives 1 before anything has changed. Otherwise the boards are cleaned up first
// and the alarm leaves the list last.
int DeleteAlarm(Wallboards& wb, int32_t key) {
    std::lock_guard work(wb.work);
    auto it = wb.lists.alarms.begin();
    while (it != wb.lists.alarms.end() && !KeyMatches(it->alarmKey, key)) ++it;
    if (it == wb.lists.alarms.end()) return 1;
    const WallboardAlarm a = *it;
    if (HasMessage(a)) LowerUseCount(wb, a.messageKey);
    for (int slot = 0; slot < kWallboardSlots; ++slot) {
        LockedBoard b(wb.table, slot);
        WallboardRecord& r = b.record();
        if (!r.display) continue;
        if (HasMessage(a))
            RemoveAlarmScreen(b, a.messageKey);
        else if (r.group == a.group)
            ClearHighlight(r, a.figure, false);
    }
    wb.lists.alarms.erase(it);
    return 0;
}

int EditAlarm(Wallboards& wb, const AlarmSetting& in) {
    std::lock_guard work(wb.work);
    WallboardAlarm* a = FindAlarm(wb, in.alarmKey);
    if (!a) return 1;
    // Must run before the new figure is stored, because the highlight to clear sits at the
    // positions of the old one.
    if (!HasMessage(*a)) {
        for (int slot = 0; slot < kWallboardSlots; ++slot) {
            LockedBoard b(wb.table, slot);
            WallboardRecord& r = b.record();
            if (r.display && r.group == a->group) ClearHighlight(r, a->figure, true);
        }
    }
    a->figure = in.figure;
    a->comparison = in.comparison;
    a->threshold = in.threshold;
    // Use counts move just when the message changes, and the old key is released before it is
    // overwritten.
    if (in.messageKey != a->messageKey) {
        LowerUseCount(wb, a->messageKey);
        RaiseUseCount(wb, in.messageKey);
        a->messageKey = static_cast<uint8_t>(in.messageKey);
    }
    return 0;
}

}  // namespace mox
