// The running totals and peaks of the "Total Report", their resets and their carry-over.
#include <gtest/gtest.h>

#include "reports/report_writers.h"
#include "reports/total_report.h"
#include "support/report_reader.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using test::LocalTime;
using test::QueryRows;

// An open daily file for March 2002. The days stored by these tests lie in that month, so one file
// holds them all.
struct TotalsFile {
    test::TempDir dir;
    FakeClock clock{0};
    ServerLog log{clock};
    ReportFile file{PeriodType::Daily, log};
    TotalsFile() {
        OpenServerLog(log, dir.File("mox.log"));
        file.reportDir = dir.Path() + "/stats/";
        EXPECT_GT(OpenPeriod(file, LocalTime(2002, 3, 4)), 0);
    }
    // The period total of a group for one day, as the accounting writes it.
    void PeriodTotal(std::time_t day, int group, int inCall, int answer = 0) {
        SetInterval(file, day);
        TotalFigures f;
        f.groupNumber = group;
        f.inCall = inCall;
        f.answer = answer;
        f.answerAfterThres = 1;
        ASSERT_EQ(UpdateTotalReport(file, f, day, false), Status::Ok);
    }
    // (datetime, numDays, inCall, answer, answerAfterThres) of the rows of a type and group.
    std::vector<std::tuple<std::string, int64_t, int64_t, int64_t, double>> Rows(int type, int group) {
        std::vector<std::tuple<std::string, int64_t, int64_t, int64_t, double>> out;
        for (auto& r : QueryRows(file.path,
                                 "SELECT datetime, numDays, inCall, answer, answerAfterThres FROM [Total Report] "
                                 "WHERE type = ? AND groupNumber = ? ORDER BY datetime, weekDay",
                                 {type, group}))
            out.emplace_back(r[0].AsText(), r[1].AsInt(), r[2].AsInt(), r[3].AsInt(), r[4].AsDouble());
        return out;
    }
};

// The same weekday four times in one month. In the table Monday has weekDay 2, as the row inserted
// by hand below shows.
const std::time_t kMondays[] = {LocalTime(2002, 3, 4), LocalTime(2002, 3, 11), LocalTime(2002, 3, 18),
                                LocalTime(2002, 3, 25)};

TEST(TotalReport, RunningTotalsSumTheSameWeekdayAndGroupZeroSumsAllGroups) {
    TotalsFile t;
    // Group 3 gets 10, 20, 30 and 40 calls, together 100, and 1 + 2 + 3 + 4 = 10 answers.
    for (int i = 0; i < 4; ++i) t.PeriodTotal(kMondays[i], 3, 10 * (i + 1), i + 1);
    t.PeriodTotal(kMondays[1], 7, 5);
    t.PeriodTotal(kMondays[2], 7, 6);
    t.PeriodTotal(LocalTime(2002, 3, 12), 3, 1000);  // a Tuesday: another weekday's totals
    // An existing Monday running total of group 3 with stale figures.
    ASSERT_TRUE(Execute(t.file.database,
                        "INSERT INTO [Total Report] (datetime, groupNumber, type, weekDay, numDays, inCall) "
                        "VALUES ('2002-03-04 00:00:00', 3, 1, 2, 99, 999)"));

    // The time of day plays no part: an hour past midnight still gives rows dated 2002-03-25
    // 00:00:00.
    ASSERT_EQ(ComputeDailyTotalReport(t.file, kMondays[3] + 3600), Status::Ok);

    using Row = std::tuple<std::string, int64_t, int64_t, int64_t, double>;
    // The stale 99 and 999 are replaced and not added to. The row keeps its old date, and its day
    // count becomes the 4 Mondays found.
    EXPECT_EQ(t.Rows(1, 3), (std::vector<Row>{{"2002-03-04 00:00:00", 4, 100, 10, 4.0}})) << "the existing row, refilled";
    // The sum 5 + 6 = 11 covers two Mondays, and the last column says so with 2.0. The day count
    // starts at 1 all the same, because the row did not exist before.
    EXPECT_EQ(t.Rows(1, 7), (std::vector<Row>{{"2002-03-25 00:00:00", 1, 11, 0, 2.0}})) << "a new row counts 1 day";
    // Group 0 adds the groups' running totals, 100 + 11 = 111, from six period totals.
    EXPECT_EQ(t.Rows(1, 0), (std::vector<Row>{{"2002-03-25 00:00:00", 1, 111, 10, 6.0}}));
    // The day's own totals make the first peaks; group 7 had none that Monday.
    EXPECT_EQ(t.Rows(2, 3), (std::vector<Row>{{"2002-03-25 00:00:00", 1, 40, 4, 1.0}}));
    EXPECT_TRUE(t.Rows(2, 7).empty());
    // Only group 3 has calls on 25 March, so the peak over all groups is also 40.
    EXPECT_EQ(t.Rows(2, 0), (std::vector<Row>{{"2002-03-25 00:00:00", 1, 40, 4, 1.0}}));

    // Once the group 0 row exists, its day count is the largest group count.
    ASSERT_EQ(ComputeDailyTotalReport(t.file, kMondays[3]), Status::Ok);
    EXPECT_EQ(std::get<1>(t.Rows(1, 0).at(0)), 4);
    // A second run leaves the sum at 111, since it is computed anew from the period totals each
    // time.
    EXPECT_EQ(std::get<2>(t.Rows(1, 0).at(0)), 111);

    ReportFile hourly(PeriodType::Hourly, t.log);
    // The call fails for this hourly file, which has not been opened either.
    EXPECT_EQ(ComputeDailyTotalReport(hourly, kMondays[3]), Status::Failed);
}

// Running totals and the sums over all groups are taken wider than a column and stored at its
// limit; they never fail the computation nor wrap.
TEST(TotalReport, SumsBeyondThirtyTwoBitsStayAtTheLimit) {
    TotalsFile t;
    for (int group : {3, 7}) t.PeriodTotal(kMondays[0], group, 2000000000);
    // The two Mondays of group 3 exceed the limit together, and the sum over both groups exceeds
    // it by still more.
    t.PeriodTotal(kMondays[1], 3, 2000000000);
    ASSERT_EQ(ComputeDailyTotalReport(t.file, kMondays[1]), Status::Ok) << t.dir.Read("mox.log");
    EXPECT_EQ(std::get<2>(t.Rows(1, 3).at(0)), 2147483647);
    EXPECT_EQ(std::get<2>(t.Rows(1, 0).at(0)), 2147483647);
}

// The peak row is replaced only when the day's calls are strictly greater. Of 20, 30, 30 and 25
// the second stays, so the date remains 11 March, while the running total goes on to count all
// four days.
TEST(TotalReport, PeakMovesOnlyToAGreaterInCall) {
    TotalsFile t;
    t.PeriodTotal(kMondays[0], 3, 20);
    ASSERT_EQ(ComputeDailyTotalReport(t.file, kMondays[0]), Status::Ok);
    t.PeriodTotal(kMondays[1], 3, 30);
    ASSERT_EQ(ComputeDailyTotalReport(t.file, kMondays[1]), Status::Ok);
    t.PeriodTotal(kMondays[2], 3, 30);  // a tie keeps the older peak
    ASSERT_EQ(ComputeDailyTotalReport(t.file, kMondays[2]), Status::Ok);
    t.PeriodTotal(kMondays[3], 3, 25);
    ASSERT_EQ(ComputeDailyTotalReport(t.file, kMondays[3]), Status::Ok);
    auto peak = t.Rows(2, 3);
    ASSERT_EQ(peak.size(), 1u);
    EXPECT_EQ(std::get<0>(peak[0]), "2002-03-11 00:00:00");
    EXPECT_EQ(std::get<2>(peak[0]), 30);
    EXPECT_EQ(std::get<1>(t.Rows(1, 3).at(0)), 4);
}

TEST(TotalReport, ResetOfARunningTotalDropsTheGroupsOtherPeriods) {
    TotalsFile t;
    for (int group : {5, 6})
        for (std::time_t day : kMondays) t.PeriodTotal(day, group, 10 + group);
    ASSERT_EQ(ComputeDailyTotalReport(t.file, kMondays[3]), Status::Ok);
    // Sets which period total counts as today's. The reset keeps the row of this interval and
    // deletes the group's earlier ones; otherwise the next computation would sum them again and
    // undo the reset.
    SetInterval(t.file, kMondays[3]);

    const std::time_t now = LocalTime(2002, 3, 25, 14, 0);
    ASSERT_EQ(ResetTotalReport(t.file, 5, false, now), Status::Ok);
    using Row = std::tuple<std::string, int64_t, int64_t, int64_t, double>;
    // The cleared row stays in the table with a day count of 0 and bears the time of the reset,
    // 14:00, not the start of the day.
    EXPECT_EQ(t.Rows(1, 5), (std::vector<Row>{{"2002-03-25 14:00:00", 0, 0, 0, 0.0}}));
    EXPECT_EQ(t.Rows(0, 5), (std::vector<Row>{{"2002-03-25 00:00:00", 0, 15, 0, 1.0}})) << "only today's period total";
    EXPECT_EQ(t.Rows(0, 6).size(), 4u) << "other groups are untouched";
    // Four Mondays with 10 + 6 = 16 calls give 64.
    EXPECT_EQ(std::get<2>(t.Rows(1, 6).at(0)), 64);
    EXPECT_EQ(std::get<2>(t.Rows(2, 5).at(0)), 15) << "the peak stays";

    ASSERT_EQ(ResetTotalReport(t.file, 6, true, now), Status::Ok);
    EXPECT_EQ(t.Rows(2, 6), (std::vector<Row>{{"2002-03-25 14:00:00", 0, 0, 0, 0.0}}));
    // A peak is not summed from the period totals, so they can stay when it is cleared.
    EXPECT_EQ(t.Rows(0, 6).size(), 4u) << "a peak reset leaves the period totals";
}

TEST(TotalReport, CarryOverCopiesEveryRowAndOverwritesTheSameKey) {
    TotalsFile t;
    t.PeriodTotal(kMondays[0], 3, 20);
    t.PeriodTotal(kMondays[1], 4, 7);
    ASSERT_EQ(ComputeDailyTotalReport(t.file, kMondays[1]), Status::Ok);

    ReportFile next(PeriodType::Daily, t.log);
    next.reportDir = t.file.reportDir;
    // A day in April, because a day in March would open the very file that serves as the source.
    ASSERT_GT(OpenPeriod(next, LocalTime(2002, 4, 1)), 0);
    // This row has the date, group, type and weekday of a row in the source. Its 555 must be
    // overwritten, and the equal row counts below show that the copy does not add a second row
    // beside it.
    ASSERT_TRUE(Execute(next.database,
                        "INSERT INTO [Total Report] (datetime, groupNumber, type, weekDay, inCall) "
                        "VALUES ('2002-03-04 00:00:00', 3, 0, 2, 555)"));
    ASSERT_EQ(CarryOverTotalReport(next, t.file.database), Status::Ok);
    const char* sql =
        "SELECT datetime, type, groupNumber, weekDay, numDays, inCall FROM [Total Report] ORDER BY datetime, type, "
        "groupNumber";
    auto copied = QueryRows(next.path, sql);
    auto original = QueryRows(t.file.path, sql);
    ASSERT_EQ(copied.size(), original.size());
    for (size_t i = 0; i < copied.size(); ++i)
        for (size_t c = 0; c < copied[i].size(); ++c)
            EXPECT_EQ(copied[i][c].AsText(), original[i][c].AsText()) << "row " << i << " column " << c;
    // The first row in this order is the period total of 4 March. The null is checked by itself,
    // because the comparison above looks only at texts.
    EXPECT_TRUE(copied[0][4].IsNull()) << "a period total has no day count";
}

}  // namespace
}  // namespace mox
