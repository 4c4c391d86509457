// The per-group hour and day figures read back for the live counters.
#include <gtest/gtest.h>

#include "reports/report_writers.h"
#include "reports/wallboard_summary.h"
#include "support/report_reader.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using test::LocalTime;

// Stores the same line and agent figures in an hourly and a daily report file, then has
// ReportStoreSummary read both back into one array and checks the totals per group. A test opens
// the period of both files with OpenPeriod first, then adds rows through the two helpers, which
// write each figure to both files. The hour's groups fill the array from entry 0 and the day's
// from entry 50.
struct SummaryFiles {
    test::TempDir dir;
    FakeClock clock{0};
    ServerLog log{clock};
    ReportFile hourly{PeriodType::Hourly, log};
    ReportFile daily{PeriodType::Daily, log};
    SummaryFiles() {
        OpenServerLog(log, dir.File("mox.log"));
        hourly.reportDir = daily.reportDir = dir.Path() + "/stats/";
    }
    void Line(std::time_t t, int group, int line, int inCall, int abandon, int answered, int late) {
        for (ReportFile* f : {&hourly, &daily}) {
            // Both files get the same time, so a row lands in one hour of the hourly file and in
            // the day of the daily one.
            SetInterval(*f, t);
            LineFigures l;
            l.number = line;
            l.name.Set("Ln");
            l.inCall = inCall;
            l.abandonCall = abandon;
            l.noCallAnswer = answered;
            l.noCallABT = late;
            // A failed ASSERT returns only from this helper; the calling test carries on with its
            // next row.
            ASSERT_EQ(UpdateLine(*f, group, 1, l, true, false), Status::Ok);
        }
    }
    void Agent(std::time_t t, int group, int subgroup, int agent, int outCalls) {
        for (ReportFile* f : {&hourly, &daily}) {
            SetInterval(*f, t);
            AgentFigures a;
            a.number = agent;
            a.name.Set("Ag");
            a.noOutcall = outCalls;
            ASSERT_EQ(UpdateAgent(*f, group, subgroup, a, true, false), Status::Ok);
        }
    }
};

TEST(WallBoardSummary, HourAndDayPerGroupWithTheOutgoingCallsOfSubgroupsOneToFour) {
    SummaryFiles s;
    const std::time_t t = LocalTime(2002, 3, 14, 10, 20);
    ASSERT_GT(OpenPeriod(s.hourly, t), 0);
    ASSERT_GT(OpenPeriod(s.daily, t), 0);
    s.Line(t, 2, 1, 5, 1, 4, 1);
    s.Line(t, 2, 2, 3, 0, 3, 0);
    s.Line(t, 9, 7, 1, 1, 0, 0);
    s.Line(t - 2 * 3600, 2, 1, 100, 0, 0, 0);  // an earlier hour of the same day
    s.Agent(t, 2, 1, 10, 2);
    s.Agent(t, 2, 1, 11, 3);
    s.Agent(t, 2, 4, 12, 7);
    s.Agent(t, 9, 0, 13, 50);  // agent subgroups 0 and 5 store nothing
    s.Agent(t, 9, 5, 14, 60);
    s.Agent(t, 9, 2, 15, 1);
    s.Agent(t, 30, 1, 16, 8);  // a group without line rows ends the walk

    WallboardGroupSummary out[kSummaryEntries];
    ReportStoreSummary(s.hourly.reportDir, t, out, s.log);
    const WallboardGroupSummary& h2 = out[0];
    EXPECT_EQ(h2.group, 2);
    EXPECT_EQ(h2.inCall, 8);
    EXPECT_EQ(h2.abandonCall, 1);
    EXPECT_EQ(h2.noCallAnswer, 7);
    EXPECT_EQ(h2.noCallABT, 1);
    // outCall is indexed by subgroup minus one: agents 10 and 11 of subgroup 1 add up to 2 + 3 = 5
    // in entry 0, and subgroup 4 lands in entry 3.
    EXPECT_EQ(h2.outCall[0], 5);
    EXPECT_EQ(h2.outCall[3], 7);
    const WallboardGroupSummary& h9 = out[1];
    EXPECT_EQ(h9.group, 9);
    EXPECT_EQ(h9.outCall[0], 0);
    EXPECT_EQ(h9.outCall[1], 1);
    EXPECT_EQ(h9.outCall[2], 0);
    EXPECT_EQ(h9.outCall[3], 0);
    EXPECT_EQ(out[2].group, 0) << "only groups with line rows";
    EXPECT_EQ(out[50].group, 2);
    EXPECT_EQ(out[50].inCall, 108) << "the day holds the earlier hour too";
    EXPECT_EQ(out[51].group, 9);
    EXPECT_EQ(s.dir.Read("mox.log").find("Wall Board Summary"), std::string::npos);
}

TEST(WallBoardSummary, MissingFilesAreLoggedAndLeaveTheEntriesEmpty) {
    SummaryFiles s;
    WallboardGroupSummary out[kSummaryEntries];
    // OpenPeriod was not called here, so there are no report files to read.
    ReportStoreSummary(s.dir.Path() + "/stats/", LocalTime(2002, 3, 14, 10), out, s.log);
    EXPECT_EQ(out[0].group, 0);
    EXPECT_NE(s.dir.Read("mox.log").find("Wall Board Summary: "), std::string::npos);
}

}  // namespace
}  // namespace mox
