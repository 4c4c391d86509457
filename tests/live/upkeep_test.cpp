// The whole-state upkeep: service levels, waiting and oldest calls, roll-overs, the group
// reset and the counter restore.
#include <gtest/gtest.h>

#include "live/calls.h"
#include "live/lines.h"
#include "live/upkeep.h"

namespace mox {
namespace {

constexpr std::time_t kNoon = 1022932800;  // 1 June 2002 12:00:00 UTC

struct Upkeep : ::testing::Test {
    FakeClock clock{kNoon};
    Logs logs{clock};
    PendingQueue queue;
    // Built from the three members above, so it must be declared after them.
    LiveState live{clock, queue, logs};
    GroupStats& G(int g) { return live.groups[g]; }
};

TEST_F(Upkeep, ServiceLevelIsTheShareOfCallsNeitherLateNorAbandoned) {
    struct Case {
        int inCall, late, abandoned;
        // The level is 100 * (inCall - late - abandoned) / inCall, held between 0 and 99. So 10,
        // 2, 1 gives 70; 10, 0, 0 would be 100 but gives 99; 2, 2, 1 would be -50 but gives 0. No
        // calls at all also reads as 99, which avoids a division by zero.
        float level;
    } cases[] = {{10, 2, 1, 70}, {0, 0, 0, 99}, {10, 0, 0, 99}, {2, 2, 1, 0}, {3, 1, 0, 200.0f / 3}};
    for (const auto& c : cases) {
        G(4).inCallHour = c.inCall;
        G(4).lateHour = c.late;
        G(4).abandonedHour = c.abandoned;
        G(4).inCallQuarter = c.inCall;
        G(4).lateQuarter = c.late;
        G(4).abandonedQuarter = c.abandoned;
        RecomputeServiceLevels(live);
        EXPECT_FLOAT_EQ(G(4).serviceHour, c.level) << c.inCall << "," << c.late << "," << c.abandoned;
        EXPECT_FLOAT_EQ(G(4).serviceQuarter, c.level);
        EXPECT_FLOAT_EQ(G(4).serviceHourCopy, c.level);
        // The day counters are left at 0 here, so the day keeps the level of a period without
        // calls.
        EXPECT_FLOAT_EQ(G(4).serviceDay, 99);
    }
}

// A call queued in group `g` on line `line` `ago` seconds ago.
ActiveCall* Queue(LiveState& live, int id, int line, int g, int ago) {
    if (!FindLine(live, line)) CreateLine(live, line, std::string("L").append(std::to_string(line)), g, true);
    ActiveCall* c = CreateCall(live, id, line, g, "0161", LocalNow(live));
    // The queue time is moved back after creation, so a wait of any length needs no clock change.
    c->queuedAt = LocalNow(live).PlusSeconds(-ago);
    // Set by hand because the groups here have no staff, and calls queued unstaffed are left out
    // of the waiting counts.
    c->staffedAtQueue = 1;
    return c;
}

TEST_F(Upkeep, OldestCallsAreNilWithoutQueuedCallsAndTheEarliestOtherwise) {
    RefreshOldestCalls(live);
    for (const GroupStats& g : live.groups) {
        EXPECT_STREQ(g.oldestCallLineName, "Nil");
        EXPECT_EQ(g.oldestCallLine, 0);
    }
    Queue(live, 1, 11, 3, 30);
    Queue(live, 2, 12, 3, 90);  // later in the list: the first one counts for the group
    Queue(live, 3, 13, 5, 60);
    ActiveCall* answered = Queue(live, 4, 14, 6, 500);
    // At 500 seconds this would be the oldest call of all, but an answered call no longer counts
    // as queued.
    answered->callState = kCallAnswered;
    RefreshOldestCalls(live);
    EXPECT_EQ(G(3).oldestCallLine, 11);
    EXPECT_EQ(G(5).oldestCallLine, 13);
    EXPECT_STREQ(G(5).oldestCallLineName, "L13");
    EXPECT_EQ(G(6).oldestCallLine, 0);
    // The system takes the earliest among the groups' own entries: 30 seconds for group 3 against
    // 60 for group 5. The 90-second call is not group 3's entry, so it does not win here either.
    EXPECT_EQ(G(0).oldestCallLine, 13);
    EXPECT_EQ(G(0).oldestCallQueuedAt, G(5).oldestCallQueuedAt);
}

TEST_F(Upkeep, WaitingCallsOverTheThresholdsAreCountedAndNegativeCountersCleared) {
    G(3).alarmThreshold = 20;
    G(3).serviceThreshold = 40;
    ActiveCall* a = Queue(live, 1, 11, 3, 10);
    ActiveCall* b = Queue(live, 2, 12, 3, 30);
    ActiveCall* c = Queue(live, 3, 13, 3, 50);
    ActiveCall* unstaffed = Queue(live, 4, 14, 3, 500);
    unstaffed->staffedAtQueue = 0;
    G(3).agentsBusy = -2;
    G(0).callsIncoming = -1;
    G(3).callsQueued = -1;  // beyond callsIncoming: left alone
    RefreshWaitingCalls(live);
    // Waits of 10, 30 and 50 seconds against thresholds of 20 and 40: two are over the alarm and
    // one is over the service limit. The 500-second call is skipped as unstaffed.
    EXPECT_EQ(G(3).waitingOverAlarm, 2);
    EXPECT_EQ(G(3).waitingOverService, 1);
    EXPECT_EQ(G(0).waitingOverAlarm, 2);
    EXPECT_FALSE(a->overAlarm);
    EXPECT_TRUE(b->overAlarm);
    EXPECT_FALSE(b->overService);
    EXPECT_TRUE(c->overService);
    EXPECT_FALSE(unstaffed->overAlarm);
    EXPECT_EQ(G(3).agentsBusy, 0);
    EXPECT_EQ(G(0).callsIncoming, 0);
    EXPECT_EQ(G(3).callsQueued, -1);
}

TEST_F(Upkeep, RollOversMoveAndZeroTheirCounters) {
    GroupStats& g = G(2);
    g.inCallQuarter = g.answeredQuarter = g.lateQuarter = g.lateQuarterAlt = g.abandonedQuarter = 3;
    g.inCallHour = 10;
    g.lateHour = 2;
    g.abandonedHour = 1;
    g.outCallHour = 4;
    g.inCallDay = 20;
    // Must run before the hour is zeroed: (10 - 2 - 1) / 10 gives the 70 that serviceHourCopy
    // still holds after StartHour.
    RecomputeServiceLevels(live);
    StartQuarter(live);
    EXPECT_EQ(g.inCallQuarter + g.answeredQuarter + g.lateQuarter + g.lateQuarterAlt + g.abandonedQuarter, 0);
    EXPECT_EQ(g.inCallHour, 10);
    StartHour(live);
    EXPECT_EQ(g.inCallPrevHour, 10);
    EXPECT_EQ(g.latePrevHour, 2);
    EXPECT_EQ(g.outCallPrevHour, 4);
    EXPECT_FLOAT_EQ(g.serviceHourCopy, 70);
    EXPECT_EQ(g.inCallHour + g.lateHour + g.abandonedHour + g.outCallHour, 0);
    EXPECT_EQ(g.inCallDay, 20);
    StartDay(live);
    EXPECT_EQ(g.inCallDay, 0);
}

TEST_F(Upkeep, RestoreSetsTheGroupsAndAddsThemToTheSystem) {
    CounterTotals t;
    // Each row is group, inCall, abandoned, answered, late, outCall. The rows for 0 and 51 are not
    // numbered groups and must be skipped, or their 99s would show up in the system sums.
    t.hour = {{2, 10, 1, 8, 2, 3}, {5, 4, 0, 4, 0, 1}, {0, 99, 99, 99, 99, 99}, {51, 99, 99, 99, 99, 99}};
    t.day = {{2, 30, 3, 25, 4, 9}};
    G(0).inCallHour = 1;
    RestoreCounters(live, [&](std::time_t when, CounterTotals& out) {
        EXPECT_EQ(when, kNoon);
        out = t;
        return true;
    }, kNoon);
    EXPECT_EQ(G(2).inCallHour, 10);
    EXPECT_EQ(G(2).inCallPrevHour, 10);
    EXPECT_EQ(G(2).abandonedHour, 1);
    EXPECT_EQ(G(2).answeredPrevHour, 8);
    EXPECT_EQ(G(2).lateHour, 2);
    EXPECT_EQ(G(2).outCallHour, 3);
    EXPECT_EQ(G(2).inCallDay, 30);
    EXPECT_EQ(G(2).outCallDay, 9);
    // The system record is added to, not overwritten: 1 + 10 + 4 = 15. Its previous hour started
    // at 0, so it ends at 14.
    EXPECT_EQ(G(0).inCallHour, 15);
    EXPECT_EQ(G(0).inCallPrevHour, 14);
    EXPECT_EQ(G(0).lateDay, 4);
    RestoreCounters(live, [](std::time_t, CounterTotals&) { return false; }, kNoon);  // unreadable: nothing
    EXPECT_EQ(G(2).inCallHour, 10);
}

TEST_F(Upkeep, ResetKeepsNamesThresholdsPreviousHourAndLineBusyTimes) {
    G(2).inCallHour = 5;
    G(2).inCallPrevHour = 6;
    G(2).serviceHourCopy = 42;
    G(2).alarmThreshold = 20;
    G(2).lineFreeSince = LocalNow(live);
    G(2).agentsAvailable = 3;
    std::strcpy(G(2).name, "Sales");
    CreateLine(live, 1, "L1", 2, true);
    ResetGroupRecords(live);
    EXPECT_STREQ(G(2).name, "Sales");
    EXPECT_STREQ(G(0).name, "System");
    EXPECT_EQ(G(2).number, 2);
    EXPECT_EQ(G(2).inCallHour, 0);
    EXPECT_EQ(G(2).agentsAvailable, 0);
    EXPECT_EQ(G(2).inCallPrevHour, 6);
    EXPECT_FLOAT_EQ(G(2).serviceHourCopy, 42);
    EXPECT_EQ(G(2).alarmThreshold, 20);
    EXPECT_EQ(G(2).lineFreeSince, LocalNow(live));
    EXPECT_EQ(G(2).linesTotal, 1);
    EXPECT_EQ(G(0).linesTotal, 1);
}

}  // namespace
}  // namespace mox
