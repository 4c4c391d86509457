// The scheduled messages: the due-today list, the firing at each minute change, and the
// client operations on schedules.
#include <vector>

#include "wallboard/wallboard_duties.h"
#include "wallboard/wallboard_operations.h"

namespace mox {
namespace {

// The most schedules the list holds: a create is refused once it holds more than this.
constexpr size_t kScheduleLimit = 32;

// Keys are compared as signed bytes, so only 0..127 are found again.
bool KeyMatches(uint8_t stored, int32_t wanted) { return static_cast<int8_t>(stored) == wanted; }

WallboardSchedule* FindSchedule(Wallboards& wb, int32_t key) {
    for (WallboardSchedule& s : wb.lists.schedules)
        if (KeyMatches(s.scheduleKey, key)) return &s;
    return nullptr;
}

// Takes the pointer out wherever it stands and does nothing when it is absent, so callers need not
// know whether the schedule has already fired today.
void RemoveFromDueToday(Wallboards& wb, WallboardSchedule* s) { wb.lists.dueToday.remove(s); }

// Weekday runs from 0 for Sunday, so on Saturday (6) a day of 6, 8 or 9 is due and a day of 7 is
// not.
bool DueOn(int32_t day, int weekday) {
    return day == 9 || (day == 7 && weekday >= 1 && weekday <= 5) || (day == 8 && weekday >= 1 && weekday <= 6) ||
           day == weekday;
}

}  // namespace

void AddIfDueToday(Wallboards& wb, WallboardSchedule& schedule) {
    if (DueOn(schedule.day, LocalTm(wb.clock.NowSeconds()).tm_wday)) wb.lists.dueToday.push_front(&schedule);
}

void RebuildDueToday(Wallboards& wb) {
    std::lock_guard work(wb.work);
    wb.lists.dueToday.clear();
    for (WallboardSchedule& s : wb.lists.schedules) AddIfDueToday(wb, s);
}

// Works in two passes: the entries due now are first taken off the list as plain copies, then each
// board is locked once and given its group's messages in that order.
void FireSchedules(Wallboards& wb, int hour, int minute) {
    std::lock_guard work(wb.work);
    struct Firing {
        int group;
        int messageKey;
    };
    std::vector<Firing> firing;
    for (auto it = wb.lists.dueToday.begin(); it != wb.lists.dueToday.end();) {
        const WallboardSchedule& s = **it;
        if (s.hour == hour && s.minute == minute) {
            // A schedule without a message still leaves the list at its minute but queues nothing.
            if (s.messageKey != kNoMessage) firing.push_back({s.group, s.messageKey});
            it = wb.lists.dueToday.erase(it);
        } else {
            ++it;
        }
    }
    if (firing.empty()) return;
    for (int slot = 0; slot < kWallboardSlots; ++slot) {
        LockedBoard b(wb.table, slot);
        if (!b.record().display) continue;
        for (const Firing& f : firing)
            if (b.record().group == f.group) EnqueueScreen(b, kCategoryScheduled, f.messageKey);
    }
}

int CreateSchedule(Wallboards& wb, const ScheduleSetting& in) {
    std::lock_guard work(wb.work);
    if (wb.lists.schedules.size() > kScheduleLimit) return 1;
    WallboardSchedule s;
    s.scheduleKey = static_cast<uint8_t>(in.scheduleKey);
    s.messageKey = static_cast<uint8_t>(in.messageKey);
    s.group = static_cast<uint8_t>(in.group);
    s.day = in.day;
    s.hour = static_cast<uint8_t>(in.hour);
    s.minute = static_cast<uint8_t>(in.minute);
    // The due-today list stores addresses, so it must get the element inside the std::list, which
    // keeps its address while others come and go; the local s ends with the call.
    WallboardSchedule& added = wb.lists.schedules.emplace_back(s);
    AddIfDueToday(wb, added);
    RaiseUseCount(wb, added.messageKey);
    return 0;
}

int DeleteSchedule(Wallboards& wb, int32_t key) {
    std::lock_guard work(wb.work);
    for (auto it = wb.lists.schedules.begin(); it != wb.lists.schedules.end(); ++it) {
        if (!KeyMatches(it->scheduleKey, key)) continue;
        LowerUseCount(wb, it->messageKey);
        // Must come before the erase, which frees the element: the due-today list would otherwise
        // keep a dangling pointer.
        RemoveFromDueToday(wb, &*it);
        wb.lists.schedules.erase(it);
        return 0;
    }
    return 0;
}

int EditSchedule(Wallboards& wb, const ScheduleSetting& in) {
    std::lock_guard work(wb.work);
    WallboardSchedule* s = FindSchedule(wb, in.scheduleKey);
    if (!s) return 0;
    if (in.messageKey != s->messageKey) {
        LowerUseCount(wb, s->messageKey);
        RaiseUseCount(wb, in.messageKey);
        s->messageKey = static_cast<uint8_t>(in.messageKey);
    }
    // Compared before the fields are overwritten. A schedule that fired at 9:00 and is then edited
    // to 14:30 on a day that is due goes back on the list for that time; a change of message alone
    // leaves the list as it is.
    const bool moved = in.day != s->day || in.hour != s->hour || in.minute != s->minute;
    s->hour = static_cast<uint8_t>(in.hour);
    s->minute = static_cast<uint8_t>(in.minute);
    s->day = in.day;
    if (moved) {
        // Removal first keeps an entry that is still waiting from standing in the list twice.
        RemoveFromDueToday(wb, s);
        AddIfDueToday(wb, *s);
    }
    return 0;
}

}  // namespace mox
