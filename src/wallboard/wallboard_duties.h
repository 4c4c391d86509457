// The wallboard work of the UI thread's timers: the alarm check after every drain, the
// schedules and the staffed markers at each minute change, the summary series at each hour
// change, and the due-today list rebuilt at midnight. Each takes Wallboards::work for its run.
#pragma once

#include "wallboard/wallboards.h"

namespace mox {

// Every alarm in list order against its figure's live value: while it holds, its message is
// queued (category 2) on the two-line boards of its group, or its figure highlighted (blinking
// red, with the buzzer first when the board's buzzer is on) on the others; when it stops
// holding, the highlight and the message go. A group-0 alarm acts only on group-0 boards and
// only while some group 1..50 is staffed; another only while its group is staffed. A pass that
// cannot have the live-state lock changes nothing.
void EvaluateAlarms(Wallboards& wb);

// Queues (category 4) the message of every due-today schedule at hour:minute on the boards of
// its group and takes it off the due-today list; the schedule stays.
void FireSchedules(Wallboards& wb, int hour, int minute);

// Groups 1..50 that have lost their last agent since the last pass get their summary series
// (QueueSummaries(g)); the markers follow the staffed flags.
void StaffedMarkerPass(Wallboards& wb);

// The summary series (category 3, keys 0..3, and 0..7 on types 3 and 4) on the boards with the
// summary flag: group 0 (the hour change) on every board whose group is staffed; group g on the
// boards of g, and on the group-0 boards when g is 1. Nothing while no wallboard is active.
void QueueSummaries(Wallboards& wb, int group);

// Empties the due-today list and adds every schedule that is due on today's weekday.
void RebuildDueToday(Wallboards& wb);

// Within the subsystem, with Wallboards::work held: adds the schedule at the head of the
// due-today list when its day is today's weekday (0 Sunday), 7 on Monday to Friday, 8 on Monday
// to Saturday, or 9.
void AddIfDueToday(Wallboards& wb, WallboardSchedule& schedule);

}  // namespace mox
