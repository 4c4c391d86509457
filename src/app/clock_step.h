// The clock timer's work (timer 732, once a second on the UI thread): the quarter-hour check,
// then the clock step that rolls the live counters over at the minute, the hour and midnight
// and queues the hour record that moves the report clock when no calls arrive.
#pragma once

#include <ctime>
#include <functional>

namespace mox {

// What the clock step calls; each duty takes the locks it needs (the live-state work runs
// under the live-state lock). An empty duty is skipped.
struct ClockStepDuties {
    std::function<void()> startQuarter;          // zero the per-quarter-hour group counters
    std::function<void()> startHour;             // shift current-hour counters to previous-hour
    std::function<void()> startDay;              // zero the per-day group counters
    std::function<void()> reportSignInMinutes;   // queue the signed-in minutes of every agent
    std::function<void()> enqueueHourRecord;     // queue the record that moves the report clock
    // Wallboard duties, in their places in the step.
    std::function<void()> handshakePass;
    std::function<void()> fireSchedules;
    std::function<void()> staffedMarkerPass;
    std::function<void(int group)> queueSummaries;
    std::function<void()> rebuildDueToday;
};

struct ClockStepState {
    bool firstTick = false;  // set at the end of start-up; while set the hourly shift is skipped
    // The wall-clock fields as last seen by the clock step; all start at 0.
    int lastMinute = 0, lastHour = 0, lastDay = 0, lastMonth = 0, lastYear = 0;
    // The previous clock-timer tick, taken at the first timer message of any kind.
    bool haveSample = false;
    std::time_t sample = 0;
    std::tm current{};       // the local time broken down, refreshed by every step
};

// Any timer message: the first one takes the quarter-hour sample.
void NoteTimerMessage(ClockStepState& state, std::time_t now);
// Timer 732: the quarter-hour check against the previous sample, the clock step, then the
// new sample.
void ClockTimerTick(ClockStepState& state, const ClockStepDuties& duties, std::time_t now);
// The clock step alone: the minute work, the hour work, the last-seen fields. At midnight the
// due-today list is rebuilt before the minute's schedules fire.
void ClockStep(ClockStepState& state, const ClockStepDuties& duties, std::time_t now);

}  // namespace mox
