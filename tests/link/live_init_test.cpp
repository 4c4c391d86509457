// The start-up initialisation of the live state.
#include <gtest/gtest.h>

#include "link/live_init.h"
#include "link_harness.h"
#include "live/agents.h"
#include "live/lines.h"

namespace mox {
namespace {

TEST(LiveInit, LoadsTheConfigurationAndStartsTheLinkAfresh) {
    test::LinkHarness h;
    // These values differ from the ones expected after the call, so the checks below prove a reset
    // and not merely a fresh object.
    h.link.numberedMode = true;
    h.link.lastEventNumber = 99;
    h.link.rebootAtNextConnect = false;
    h.link.sendAgentList = true;
    h.link.firstConnection = false;
    AppendAck(h.link.acks, 5, h.fx.logs);
    int restores = 0, registered = 0;
    std::string recorded;
    h.ctx.totals = [&](std::time_t, CounterTotals& t) {
        ++restores;
        // The leading 3 is the group, and the 10 comes back as its inCallHour.
        t.hour.push_back({3, 10, 1, 9, 0, 0});
        return true;
    };
    LiveStartup start;
    start.config.agents = {{101, "Ann"}, {102, "Bob"}};
    // The third value is the group: two lines in group 3 and one in group 4.
    start.config.lines = {{1, "Line001", 3}, {2, "Line002", 3}, {3, "Line003", 4}};
    start.config.groups = {{3, "Sales", true, 20, 40}, {4, "Support", false, 0, 0}};
    start.registerGroups = [&] { ++registered; };
    start.recordDataLog = [&](const std::string& name) { recorded = name; };
    start.dataLogDir = h.fx.dir.Path();
    InitLiveState(h.ctx, start);

    EXPECT_EQ(h.live.agents.size(), 2u);
    EXPECT_EQ(FindAgent(h.live, 102)->state, kSignedOut);
    EXPECT_EQ(h.live.lines.size(), 3u);
    EXPECT_EQ(h.live.groups[3].linesTotal, 2);
    // Group 0 stands for the whole system, so it counts the lines of both groups.
    EXPECT_EQ(h.live.groups[0].linesTotal, 3);
    EXPECT_STREQ(h.live.groups[3].name, "Sales");
    EXPECT_EQ(h.live.groups[3].alarmThreshold, 20);
    EXPECT_EQ(h.live.groups[3].serviceThreshold, 40);
    // Group 4 is configured with thresholds of 0 and group 17 not at all. Both end up with 45,
    // while group 3 keeps its own 20 and 40.
    EXPECT_EQ(h.live.groups[4].alarmThreshold, 45);
    EXPECT_EQ(h.live.groups[17].serviceThreshold, 45);
    EXPECT_STREQ(h.live.groups[0].name, "System");
    EXPECT_EQ(h.live.groups[3].inCallHour, 10);
    EXPECT_FLOAT_EQ(h.live.groups[3].serviceHour, 90);  // 10 offered, 1 abandoned
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(registered, 1);
    EXPECT_FALSE(h.link.numberedMode);
    EXPECT_EQ(h.link.lastEventNumber, -1);
    EXPECT_TRUE(h.link.rebootAtNextConnect);
    EXPECT_FALSE(h.link.sendAgentList);
    EXPECT_TRUE(h.link.firstConnection);
    EXPECT_TRUE(h.Acks().empty());
    // The name is built from the clock as month, day, hour, minute and second, and the hook
    // receives it without the directory.
    EXPECT_EQ(recorded, "0601120000.log");
    EXPECT_TRUE(h.link.dataLog.on);
    EXPECT_EQ(h.live.ccClock.offsetDays.load(), 0.0);
    auto lines = h.fx.UiLines();
    // Stops here if there are no lines, because back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    // Only the start of the line is compared, up to the bracket.
    EXPECT_EQ(lines.back().rfind("Ardenvale ZTL 2.5.060 [Cmp: ", 0), 0u);
}

}  // namespace
}  // namespace mox
