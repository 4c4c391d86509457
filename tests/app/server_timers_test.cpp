// The three timers of the running server, wired to its own tables and driven by the fake clock:
// the clock step rolls the live counters over under the live-state lock and queues the hour
// record, which the queue timer drains into the report clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include "config/config_create.h"
#include "app/server.h"
#include "server_in_dir.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using std::chrono::seconds;

// 18 December 2026 at h:m:s, UTC (tests run with TZ=UTC).
std::time_t At(int h, int m, int s) { return 1797552000 + h * 3600 + m * 60 + s; }

struct ServerTimers : test::ServerInDir {
    ServerTimers() : ServerInDir(At(10, 59, 58)) {}

    void SetUp() override {
        ServerInDir::SetUp();
        ASSERT_TRUE(StartServer(*server));
    }
    // One second of the fake clock and one turn of the UI loop: the timers 731, 732, 8001.
    void Tick(int secondsOn = 1) {
        clock.Advance(seconds(secondsOn));
        server->loop.RunOnce();
    }
    GroupStats Group(int g) {
        TimedLock lock(server->live.lock, wait::kLiveStateLink);
        return server->live.groups[g];
    }
    void SetCounters(int g, int32_t quarter, int32_t hour, int32_t day) {
        TimedLock lock(server->live.lock, wait::kLiveStateLink);
        server->live.groups[g].inCallQuarter = quarter;
        server->live.groups[g].inCallHour = hour;
        server->live.groups[g].inCallDay = day;
    }
};

TEST_F(ServerTimers, TheHourShiftsTheCountersAndMidnightZeroesTheDay) {
    Tick();  // 10:59:59, the first step: its hour work shifts nothing
    SetCounters(1, 2, 5, 9);
    Tick();  // 11:00:00
    GroupStats g = Group(1);
    EXPECT_EQ(g.inCallQuarter, 0);
    EXPECT_EQ(g.inCallHour, 0);
    EXPECT_EQ(g.inCallPrevHour, 5);
    EXPECT_EQ(g.inCallDay, 9);
    // The hour record reaches the report clock at the next drain.
    Tick();
    EXPECT_EQ(server->reports.reportClock.time, At(11, 0, 0));

    SetCounters(1, 1, 3, 9);
    Tick(13 * 3600 - 1);  // from 11:00:01 to 00:00:00 the next day
    g = Group(1);
    EXPECT_EQ(g.inCallDay, 0);
    EXPECT_EQ(g.inCallPrevHour, 3);
    EXPECT_EQ(g.inCallHour, 0);
    EXPECT_EQ(g.inCallQuarter, 0);
}

TEST_F(ServerTimers, AQuarterHourZeroesOnlyTheQuarterCounters) {
    Tick();
    clock.SetSeconds(At(11, 14, 59));
    server->loop.RunOnce();
    SetCounters(2, 4, 6, 8);
    Tick();  // 11:15:00
    GroupStats g = Group(2);
    EXPECT_EQ(g.inCallQuarter, 0);
    EXPECT_EQ(g.inCallHour, 6);
    EXPECT_EQ(g.inCallDay, 8);
}

}  // namespace
}  // namespace mox
