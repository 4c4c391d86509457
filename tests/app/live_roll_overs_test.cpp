/*
 * Checks that ApplyRollOvers carries pending clock changes into every group's live counters and
 * clears them, and that it gives up and keeps them when another thread holds the live-state lock.
 * SetCounters gives each counter a different value, so a number that lands in the wrong counter
 * shows.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/live_roll_overs.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

struct RollOvers : testing::Test {
    FakeClock clock{1797552000};
    PendingQueue queue;
    Logs logs{clock};
    LiveState live{clock, queue, logs};
    PendingRollOvers pending;

    void SetCounters() {
        for (auto& g : live.groups) {
            g.inCallQuarter = 3;
            g.inCallHour = 7;
            g.inCallPrevHour = 1;
            g.inCallDay = 20;
        }
    }
};

TEST_F(RollOvers, MidnightZeroesTheDayShiftsTheHourAndZeroesTheQuarter) {
    SetCounters();
    pending.day = true;
    pending.hours = 1;
    pending.quarter = true;
    ASSERT_TRUE(ApplyRollOvers(pending, live, logs.server));
    for (const auto& g : live.groups) {
        EXPECT_EQ(g.inCallQuarter, 0);
        EXPECT_EQ(g.inCallHour, 0);
        EXPECT_EQ(g.inCallPrevHour, 7);
        EXPECT_EQ(g.inCallDay, 0);
    }
    EXPECT_FALSE(pending.day || pending.hours || pending.quarter);
}

TEST_F(RollOvers, ABusyLiveStateKeepsTheRollOverForTheNextTick) {
    test::TempDir dir;
    OpenServerLog(logs.server, dir.File("mox.log"));
    SetCounters();
    pending.hours = 1;
    // Another thread holds the lock for longer than the wait.
    std::promise<void> taken, release;
    std::thread holder([&] {
        live.lock.Lock();
        taken.set_value();
        release.get_future().wait();
        live.lock.Unlock();
    });
    // Without this wait the call below could take the lock first and succeed.
    taken.get_future().wait();
    // EXPECT, not ASSERT: returning here would destroy a thread that is still joinable, which ends
    // the whole process.
    EXPECT_FALSE(ApplyRollOvers(pending, live, logs.server));
    release.set_value();
    holder.join();
    EXPECT_EQ(live.groups[3].inCallHour, 7);
    EXPECT_EQ(pending.hours, 1);
    // A second hour change arrives before the lock is had: the previous hour ends up empty.
    ++pending.hours;
    // Two hours are applied at once: the first shift moves 7 to the previous hour, the second
    // overwrites it with the 0 left behind.
    ASSERT_TRUE(ApplyRollOvers(pending, live, logs.server));
    EXPECT_EQ(live.groups[3].inCallHour, 0);
    EXPECT_EQ(live.groups[3].inCallPrevHour, 0);
    EXPECT_EQ(live.groups[3].inCallQuarter, 3);
    CloseServerLog(logs.server);
    EXPECT_NE(dir.Read("mox.log").find(kRollOverWaitText), std::string::npos);
}

}  // namespace
}  // namespace mox
