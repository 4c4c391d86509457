/*
 * Feeds chosen times to ClockTimerTick and compares the duties it runs, by name and in order, with
 * an expected list. The duties are callbacks that append to the recorder's list, while a
 * ClockStepState carries the last seen time from one tick to the next. The ticks of a test
 * therefore depend on each other and must stay in rising time order. Clearing the list between
 * ticks limits a check to the tick that follows.
 */
#include <gtest/gtest.h>

#include "app/clock_step.h"

namespace mox {
namespace {

// 18 December 2026 at h:m:s, UTC (tests run with TZ=UTC).
std::time_t At(int h, int m, int s) { return 1797552000 + h * 3600 + m * 60 + s; }

// The callbacks capture this recorder by pointer, so it must outlive the duties and stay where it
// is.
struct Recorder {
    // Read once, inside Duties(), so it must be set before that call. When false, the five
    // wallboard callbacks stay unset.
    bool wallboards = false;
    std::vector<std::string> calls;
    ClockStepDuties Duties() {
        auto note = [this](const char* n) { return [this, n] { calls.push_back(n); }; };
        ClockStepDuties d;
        d.startQuarter = note("quarter");
        d.startHour = note("hour");
        d.startDay = note("day");
        d.reportSignInMinutes = note("signin");
        d.enqueueHourRecord = note("hourRecord");
        if (wallboards) {
            d.handshakePass = note("handshake");
            d.fireSchedules = note("fire");
            d.staffedMarkerPass = note("staffed");
            d.queueSummaries = [this](int g) { calls.push_back("summaries" + std::to_string(g)); };
            d.rebuildDueToday = note("rebuild");
        }
        return d;
    }
};

using Calls = std::vector<std::string>;

TEST(ClockStep, FirstStepAt1030RunsMinuteAndHourWorkWithoutTheShift) {
    Recorder r;
    ClockStepState s;
    s.firstTick = true;
    auto d = r.Duties();
    ClockTimerTick(s, d, At(10, 30, 0));
    EXPECT_EQ(r.calls, (Calls{"signin", "hourRecord", "quarter"}));
    r.calls.clear();
    ClockTimerTick(s, d, At(10, 30, 1));
    EXPECT_TRUE(r.calls.empty());
    ClockTimerTick(s, d, At(10, 59, 59));
    r.calls.clear();
    ClockTimerTick(s, d, At(11, 0, 0));
    // The quarter duty is expected twice on an hour change: first of all, and again after the hour
    // record.
    EXPECT_EQ(r.calls, (Calls{"quarter", "signin", "hour", "hourRecord", "quarter"}));
}

// Unlike the first step at 10:30, one in hour 0 is expected to bring no hour record and no
// quarter.
TEST(ClockStep, FirstStepAt0020RunsTheMinuteWorkOnly) {
    Recorder r;
    ClockStepState s;
    s.firstTick = true;
    ClockTimerTick(s, r.Duties(), At(0, 20, 0));
    EXPECT_EQ(r.calls, (Calls{"signin"}));
}

TEST(ClockStep, QuarterHourZeroedOnceBeforeTheStepOf1015) {
    Recorder r;
    ClockStepState s;
    auto d = r.Duties();
    ClockTimerTick(s, d, At(10, 14, 58));
    ClockTimerTick(s, d, At(10, 14, 59));
    // Drops whatever the first ticks ran, since this state starts without firstTick and only the
    // change to 10:15 matters.
    r.calls.clear();
    ClockTimerTick(s, d, At(10, 15, 0));
    EXPECT_EQ(r.calls, (Calls{"quarter", "signin"}));
    r.calls.clear();
    ClockTimerTick(s, d, At(10, 15, 1));
    EXPECT_TRUE(r.calls.empty());
}

TEST(ClockStep, MidnightZeroesTheDayBeforeTheHourShift) {
    Recorder r;
    ClockStepState s;
    auto d = r.Duties();
    ClockTimerTick(s, d, At(23, 59, 59));
    r.calls.clear();
    // Hour 24 is plain arithmetic in At: 86400 seconds on, so 00:00:00 of 19 December.
    ClockTimerTick(s, d, At(24, 0, 0));
    EXPECT_EQ(r.calls, (Calls{"quarter", "signin", "day", "hour", "hourRecord", "quarter"}));
    EXPECT_EQ(s.lastHour, 0);
    EXPECT_EQ(s.lastDay, 19);
    EXPECT_EQ(s.lastMonth, 12);
    EXPECT_EQ(s.lastYear, 2026);
}

// The wallboard duties in their places; at midnight the due-today list is the new day's before
// the schedules of 00:00 are fired, and it is rebuilt once.
TEST(ClockStep, WallboardDutiesInTheirPlaces) {
    Recorder r;
    r.wallboards = true;
    ClockStepState s;
    auto d = r.Duties();
    ClockTimerTick(s, d, At(10, 30, 59));
    r.calls.clear();
    ClockTimerTick(s, d, At(10, 31, 0));
    EXPECT_EQ(r.calls, (Calls{"handshake", "signin", "fire", "staffed"}));
    ClockTimerTick(s, d, At(10, 59, 59));
    r.calls.clear();
    ClockTimerTick(s, d, At(11, 0, 0));
    EXPECT_EQ(r.calls, (Calls{"quarter", "handshake", "signin", "fire", "staffed", "summaries0", "hour", "hourRecord",
                              "quarter"}));
    ClockTimerTick(s, d, At(23, 59, 59));
    r.calls.clear();
    ClockTimerTick(s, d, At(24, 0, 0));
    EXPECT_EQ(r.calls, (Calls{"quarter", "handshake", "signin", "rebuild", "fire", "staffed", "summaries0", "day",
                              "hour", "hourRecord", "quarter"}));
    // A clock set from 23:00 to 00:00 changes the hour alone: the list is still rebuilt.
    s.lastHour = 23;
    r.calls.clear();
    // The minute is still 0, as in the tick before, so the handshake, signin, fire and staffed
    // duties are not expected again.
    ClockTimerTick(s, d, At(24, 0, 1));
    EXPECT_EQ(r.calls, (Calls{"summaries0", "rebuild", "day", "hour", "hourRecord", "quarter"}));
}

TEST(ClockStep, TheFirstTimerMessageOfAnyKindTakesTheSample) {
    Recorder r;
    ClockStepState s;
    NoteTimerMessage(s, At(10, 14, 59));   // the queue timer came first
    NoteTimerMessage(s, At(10, 15, 0));    // later messages do not move it
    // With minute and hour already at 10:15 the tick sees no change in either. The quarter duty
    // can then come only from the sample kept at 10:14:59.
    s.lastMinute = 15;
    s.lastHour = 10;
    ClockTimerTick(s, r.Duties(), At(10, 15, 0));
    EXPECT_EQ(r.calls, (Calls{"quarter"}));
}

}  // namespace
}  // namespace mox
