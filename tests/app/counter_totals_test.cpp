// The live hour and day counters restored from the report files.
#include <gtest/gtest.h>

#include "core/queue/pending_queue.h"
#include "app/counter_totals.h"
#include "live/live_state.h"
#include "reports/report_set.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

TEST(CounterTotals, TheHourAndTheDayOfTheReportFilesReachTheLiveCounters) {
    test::TempDir dir;
    FakeClock clock(DateTime::FromFields(2002, 3, 14, 10, 20, 0).ToTimeT());
    Logs logs(clock);
    OpenServerLog(logs.server, dir.File("mox.log"));
    ReportSet reports(logs.server, dir.Path() + "/stats/");
    const std::time_t now = clock.NowSeconds();
    // The hourly file starts in the interval of 09:20 and the daily one on the current day, so the
    // first figures land an hour before the clock's 10:20.
    ASSERT_GT(OpenPeriod(reports.hourly, now - 3600), 0);
    ASSERT_GT(OpenPeriod(reports.daily, now), 0);
    // Answered calls are derived as incoming minus abandoned. The assertion inside leaves only the
    // lambda, not the test.
    auto line = [&](int group, int inCall, int abandoned) {
        LineFigures l;
        l.number = 1;
        l.name.Set("Ln01");
        l.inCall = inCall;
        l.abandonCall = abandoned;
        l.noCallAnswer = inCall - abandoned;
        ASSERT_EQ(UpdateLine(reports, group, 1, l, true, false), Status::Ok);
    };
    line(2, 9, 1);  // 09:00 to 10:00: the day only
    // Moves only the hourly file on to the current hour; the daily one keeps adding to the same
    // day.
    SetInterval(reports.hourly, now);
    line(2, 4, 0);
    line(7, 3, 3);
    AgentFigures a;
    a.number = 5;
    a.name.Set("Ag05");
    a.noOutcall = 2;
    ASSERT_EQ(UpdateAgent(reports, 2, 1, a, true, false), Status::Ok);
    a.number = 6;
    ASSERT_EQ(UpdateAgent(reports, 2, 3, a, true, false), Status::Ok);  // subgroup 3: not an outgoing figure here

    CounterTotals totals;
    // Reads from the report directory while the report set is still open, so the updates must
    // already be in the files.
    ASSERT_TRUE(ReportStoreTotals(reports.reportDir, logs.server)(now, totals));
    ASSERT_EQ(totals.hour.size(), 2u);
    EXPECT_EQ(totals.hour[0].group, 2);
    EXPECT_EQ(totals.hour[0].inCall, 4);
    // Both agents made 2 outgoing calls, but only the one in subgroup 1 counts, hence 2 and not 4.
    EXPECT_EQ(totals.hour[0].noOutcall, 2);
    EXPECT_EQ(totals.hour[1].group, 7);
    EXPECT_EQ(totals.hour[1].abandonCall, 3);
    ASSERT_EQ(totals.day.size(), 2u);
    // The day adds both hours of group 2: 9 + 4 = 13 incoming, and 8 + 4 = 12 answered.
    EXPECT_EQ(totals.day[0].inCall, 13);
    EXPECT_EQ(totals.day[0].noCallAnswer, 12);

    PendingQueue queue;
    LiveState live(clock, queue, logs);
    InitGroupRecords(live);
    RestoreCounters(live, ReportStoreTotals(reports.reportDir, logs.server), now);
    EXPECT_EQ(live.groups[2].inCallHour, 4);
    // The previous-hour counter is restored with the current hour's 4, not with the 9 calls from
    // 09:00 to 10:00.
    EXPECT_EQ(live.groups[2].inCallPrevHour, 4);
    EXPECT_EQ(live.groups[2].outCallHour, 2);
    EXPECT_EQ(live.groups[2].inCallDay, 13);
    // Entry 0 holds the sum over the groups: 13 of group 2 and 3 of group 7. Its abandoned calls
    // of the hour are group 7's 3, without the one from 09:00.
    EXPECT_EQ(live.groups[0].inCallDay, 16);
    EXPECT_EQ(live.groups[0].abandonedHour, 3);

    // Without report files there is nothing to restore from.
    EXPECT_FALSE(ReportStoreTotals(dir.Path() + "/elsewhere/", logs.server)(now, totals));
}

}  // namespace
}  // namespace mox
