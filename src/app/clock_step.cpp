/*
 * Compares the local time of each tick with the fields kept from the step before and runs the
 * duties of whatever has changed. The last-seen fields and the sample are stored after the
 * comparisons, so every test within a tick sees the old values.
 */
#include "app/clock_step.h"

#include "platform/clock.h"

namespace mox {
namespace {
void Run(const std::function<void()>& duty) {
    if (duty) duty();
}
}  // namespace

void NoteTimerMessage(ClockStepState& state, std::time_t now) {
    if (state.haveSample) return;
    state.haveSample = true;
    state.sample = now;
}

void ClockTimerTick(ClockStepState& state, const ClockStepDuties& duties, std::time_t now) {
    NoteTimerMessage(state, now);
    if (LocalTm(now).tm_min / 15 != LocalTm(state.sample).tm_min / 15) Run(duties.startQuarter);
    ClockStep(state, duties, now);
    state.sample = now;
}

void ClockStep(ClockStepState& state, const ClockStepDuties& duties, std::time_t now) {
    state.current = LocalTm(now);
    const std::tm& t = state.current;
    // The last hour starts at 0, so a first step at 00:20 does not count as midnight.
    const bool midnight = t.tm_hour != state.lastHour && t.tm_hour == 0;
    bool rebuilt = false;
    if (t.tm_min != state.lastMinute) {
        Run(duties.handshakePass);
        Run(duties.reportSignInMinutes);
        // At midnight the due-today list becomes the new day's before the schedules of 00:00
        // are looked at; rebuilt after them, a schedule at 00:00 would never fire.
        if (midnight) {
            Run(duties.rebuildDueToday);
            rebuilt = true;
        }
        Run(duties.fireSchedules);
        Run(duties.staffedMarkerPass);
    }
    if (t.tm_hour != state.lastHour) {
        if (duties.queueSummaries) duties.queueSummaries(0);
        if (midnight) {
            // Reached when the hour turns 0 while the minute stays the same, as when the clock is
            // set from 23:10 to 00:10; the minute block was skipped then.
            if (!rebuilt) Run(duties.rebuildDueToday);
            Run(duties.startDay);
        }
        if (!state.firstTick) Run(duties.startHour);
        Run(duties.enqueueHourRecord);
        Run(duties.startQuarter);
    }
    state.lastMinute = t.tm_min;
    state.lastHour = t.tm_hour;
    state.lastDay = t.tm_mday;
    state.lastMonth = t.tm_mon + 1;
    state.lastYear = t.tm_year + 1900;
    state.firstTick = false;
}

}  // namespace mox
