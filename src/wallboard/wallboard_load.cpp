/*
 * Rebuilds the in-memory wallboards from a loaded configuration, discarding whatever they held.
 * The lists are emptied under the lists lock, the boards are then rebuilt one at a time under
 * their own locks, and the lists are filled under the lists lock in a last pass. The lists lock is
 * let go in between because the lock order puts a board lock before it; holding it across the
 * board loop would invert that order.
 */
#include "wallboard/wallboard_load.h"

#include "platform/text.h"
#include "wallboard/screens.h"

namespace mox {

void InstallWallboardConfig(Wallboards& wb, const WallboardConfig& config) {
    const std::time_t now = wb.clock.NowSeconds();
    {
        std::lock_guard lock(wb.lists.lock);
        wb.lists.messages.fill(std::nullopt);
        wb.lists.dueToday.clear();
        wb.lists.alarms.clear();
        wb.lists.schedules.clear();
        wb.lists.staffedMarker.fill(0);
        for (int g = 1; g < kGroupRecords; ++g) wb.lists.staffedMarker[g] = 1;
    }
    bool anyActive = false;
    for (int slot = 0; slot < kWallboardSlots; ++slot) {
        LockedBoard board(wb.table, slot);
        WallboardRecord& r = board.record();
        // A fresh record also frees the old display state, so a slot beyond the last row ends
        // inactive with nothing queued.
        r = WallboardRecord{};
        if (static_cast<size_t>(slot) < config.boards.size()) {
            const WallboardBoardRow& row = config.boards[slot];
            r.type = row.type;
            r.displayClass = DisplayClassOfType(row.type);
            if (row.active) {
                anyActive = true;
                r.group = row.group;
                r.titleOn = row.titleOn ? 1 : 0;
                SetText(r.title, r.titleOn ? row.title : std::string());
                SetText(r.address, row.address);
                r.summary = row.summary ? 1 : 0;
                r.buzzer = row.buzzer ? 1 : 0;
                for (int i = 0; i < kFigurePositions; ++i) r.figures[i] = row.figures[i];
                r.handshake = BoardHandshake{};
            }
        }
        if (r.displayClass != kClassInactive) r.display = NewDisplayState(now);
        r.shown = MakeBoardScreen(r.displayClass == kClassOneLine);
    }
    wb.table.anyActive = anyActive;
    {
        std::lock_guard lock(wb.lists.lock);
        const int language = wb.language.load();
        // A key outside the message slots is skipped, and of two rows with the same key the later
        // one stays.
        for (const WallboardMessageRow& m : config.messages)
            if (m.key >= 0 && m.key < kMessageSlots) wb.lists.messages[m.key] = MakeMessage(m.text, 1, language);
        for (const WallboardAlarmRow& a : config.alarms)
            wb.lists.alarms.push_back(
                WallboardAlarm{a.alarmKey, a.messageKey, a.group, a.threshold, 0, a.figure, a.comparison});
        for (const WallboardScheduleRow& s : config.schedules)
            wb.lists.schedules.push_back(WallboardSchedule{s.scheduleKey, s.messageKey, s.group, s.day, s.hour, s.minute});
    }
    EndAllBusyWindows(wb);
}

}  // namespace mox
