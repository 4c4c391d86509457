// The sum steps from the daily file into the weekly and monthly files, the copies that go with
// them, and the copy of a month's last days into the next month's daily file.
#include <gtest/gtest.h>

#include "reports/period_files.h"
#include "reports/report_writers.h"
#include "reports/rollups.h"
#include "support/report_reader.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using test::LocalTime;
using test::QueryRows;
using test::QueryValue;

// Seconds in a day. Adding it to a local midnight gives the next midnight only where no change to
// or from daylight-saving time lies between.
constexpr int kDay = 86400;

// The three report files all keep a reference to the log, so the log and its clock are declared
// before them. Daily is the source of the sums; weekly and monthly are the targets.
struct Rollup {
    test::TempDir dir;
    FakeClock clock{0};
    ServerLog log{clock};
    ReportFile daily{PeriodType::Daily, log};
    ReportFile weekly{PeriodType::Weekly, log};
    ReportFile monthly{PeriodType::Monthly, log};
    const std::time_t sunday = LocalTime(2002, 3, 3);
    // The ranges passed to the sum steps include their end, so a week ends at the last second of
    // Saturday and not at midnight on Sunday.
    const std::time_t saturdayEnd = LocalTime(2002, 3, 9, 23, 59, 59);

    Rollup() {
        OpenServerLog(log, dir.File("mox.log"));
        // The three files share one absolute directory, so these tests do not depend on the
        // working directory. The path ends in a slash because file names are appended to it.
        for (ReportFile* f : {&daily, &weekly, &monthly}) f->reportDir = dir.Path() + "/stats/";
    }
    std::string Log() const { return dir.Read("mox.log"); }

    // One day of live rows: n grows with the day so that every day's figures differ.
    void Day(std::time_t day, int n, int threshold = 20) {
        // The interval and the half hour must be set before the writes, because the rows are
        // stamped with them. The half hour is 10:30, the time at which the customer route rows
        // later appear.
        SetInterval(daily, day);
        SetHalfHour(daily, day + 10 * 3600 + 1800);
        ReportFigures r;
        // A threshold of 20 gives 20, 40 and so on up to 120. The seventh entry is not set and is
        // expected as 0 in the weekly file.
        for (int i = 0; i < 6; ++i) r.ansTime[i] = r.abnTime[i] = threshold * (i + 1);
        r.incomingTalkTime = n;
        r.busyTime = 2 * n;
        r.allLineBusyCount = 1;
        ASSERT_EQ(UpdateReport(daily, r, LiveEndDate(), false), Status::Ok);
        GroupFigures g;
        g.name.Set("Sales");
        g.number = 3;
        g.numAllLineBusy = n;
        g.totalTimeAllAgentBusy = 10;
        ASSERT_EQ(UpdateGroup(daily, g, true, false), Status::Ok);
        SubgroupFigures s;
        s.name.Set("LnGp01");
        s.number = 1;
        s.busyCount = 1;
        s.busyTime = n;
        ASSERT_EQ(UpdateLineSubgroup(daily, 3, s, true, false), Status::Ok);
        s.name.Set("AgGp01");
        ASSERT_EQ(UpdateAgentSubgroup(daily, 3, s, true, false), Status::Ok);
        LineFigures l;
        l.name.Set("Ln01");
        l.number = 1;
        l.inCall = n;
        l.noCallAnswer = n;
        l.ansCallBin[2] = 1;
        l.abnCallBin[6] = 2;
        l.totalInNormalTime = 60;
        l.totalTransTime = 5;
        ASSERT_EQ(UpdateLine(daily, 3, 1, l, true, false), Status::Ok);
        AgentFigures a;
        a.number = 10;
        a.name.Set("Alice");
        a.inCall = n;
        a.noOverflow = 1;
        a.ansCallBin[1] = 2;
        a.totalTransTime = 3;
        ASSERT_EQ(UpdateAgent(daily, 3, 1, a, true, false), Status::Ok);
        // Two agents book on the same account, giving two daily rows that the weekly file must
        // merge into one row for the group and account.
        for (int agent : {10, 11}) {
            AccountFigures acc;
            acc.groupNumber = 3;
            acc.agentSubgroupNumber = 1;
            acc.agentNumber = agent;
            acc.accountNumber = 77;
            acc.accountName.Set("Billing");
            acc.noAccountBusy = 1;
            acc.totalTalkTime = 30;
            ASSERT_EQ(UpdateAccount(daily, acc, false), Status::Ok);
        }
        CustomerFigures c;
        c.name.Set("Acme");
        c.answer = 1;
        c.totalTalkTime = n;
        ASSERT_EQ(UpdateCustomer(daily, 3, c, false), Status::Ok);
        CustomerRouteFigures route;
        route.tableNumber = 2;
        route.tableName.Set("Main menu");
        route.inCall = 1;
        route.defaultRoute = 1;
        route.waitTime = n;
        ASSERT_EQ(UpdateCustomerRoute(daily, route, false), Status::Ok);
        NodeTrafficFigures node;
        node.tableNumber = 2;
        node.nodeNumber = 5;
        node.name.Set("123");
        node.description.Set("Sales desk");
        node.count = 3;
        ASSERT_EQ(UpdateNodeTraffic(daily, node, false), Status::Ok);
        LineFigures summary;
        // The summary takes the same figures type as a line, but its outgoing calls are read back
        // from the column noOutgoingCall.
        summary.inCall = n;
        summary.noOutcall = 1;
        ASSERT_EQ(UpdateSummary(daily, 3, summary, false), Status::Ok);
        DetailAgentFigures d;
        // A detail row is stamped with the agent's own start time, 09:00, rather than with the
        // interval set above.
        d.startTime = day + 9 * 3600;
        d.endTime = day + 17 * 3600;
        d.number = 10;
        d.name.Set("Alice");
        d.freeTime = n;
        ASSERT_EQ(UpdateDetailAgent(daily, d, false, false), Status::Ok);
    }

    // The week of 3 to 9 March 2002, with a day on each side of it.
    void Week() {
        ASSERT_GT(OpenPeriod(daily, sunday), 0);
        for (int i = -1; i <= 7; ++i) Day(sunday + i * kDay, i + 2, i == 6 ? 25 : i == 7 ? 99 : 20);
    }

    // Turns the report tables into one text, so that two states of a file can be compared as a
    // whole. Sorting by the first five columns keeps the order of storage from mattering, and a
    // null is written as a word to keep it apart from an empty text.
    static std::string Dump(const std::string& path) {
        std::string out;
        for (const char* table : {"Report", "Group Report", "Line Subgroup Report", "Agent Subgroup Report",
                                  "Line Report", "Agent Report", "Account Report", "Customer Report",
                                  "Customer Route Report", "Detail Agent Report", "Node Traffic Report",
                                  "Summary Report", "Total Report"}) {
            out += std::string("[") + table + "]\n";
            for (auto& row : QueryRows(path, std::string("SELECT * FROM [") + table + "] ORDER BY 1, 2, 3, 4, 5")) {
                for (auto& v : row) out += (v.IsNull() ? std::string("null") : v.AsText()) + "|";
                out += "\n";
            }
        }
        return out;
    }
};

int64_t Int(const std::string& path, const std::string& sql) { return QueryValue(path, sql).AsInt(); }

TEST(Rollups, WeeklyFileSumsTheWeekAndASecondRunChangesNothing) {
    Rollup r;
    r.Week();
    // Any day of the week opens that week's file: this is Tuesday 5 March, yet the rows are dated
    // from Sunday 3 March.
    ASSERT_GT(OpenPeriod(r.weekly, r.sunday + 2 * kDay), 0);
    ASSERT_EQ(SumReportAll(r.daily, r.weekly, r.sunday, r.saturdayEnd), Status::Ok);
    ASSERT_EQ(InsertSummaryTable(r.daily, r.weekly, r.sunday, r.saturdayEnd), Status::Ok);
    ASSERT_EQ(InsertDetailAgentTable(r.daily, r.weekly, r.sunday, r.saturdayEnd), Status::Ok);
    // The state after the first run is kept before the same three steps run again. Adding to
    // existing rows would double the sums, and copying without replacing would double the summary
    // and detail rows; either would change the dump.
    const std::string first = Rollup::Dump(r.weekly.path);
    ASSERT_EQ(SumReportAll(r.daily, r.weekly, r.sunday, r.saturdayEnd), Status::Ok);
    ASSERT_EQ(InsertSummaryTable(r.daily, r.weekly, r.sunday, r.saturdayEnd), Status::Ok);
    ASSERT_EQ(InsertDetailAgentTable(r.daily, r.weekly, r.sunday, r.saturdayEnd), Status::Ok);
    EXPECT_EQ(Rollup::Dump(r.weekly.path), first);
    EXPECT_NE(r.Log().find("Updating Weekly Report (02/03/03 00:00 - 02/03/09 23:59)."), std::string::npos);

    const std::string& w = r.weekly.path;
    // Days n = 2..8 fall into the week: their sum is 35.
    auto report = QueryRows(w, "SELECT datetime, datetimeEnd, reportType, incomingTalkTime, busyTime, "
                               "allLineBusyCount, ansTime0, abnTime5, ansTime6 FROM [Report]");
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0][0].AsText(), "2002-03-03 00:00:00");
    EXPECT_EQ(report[0][1].AsText(), "2002-03-09 23:59:59");
    EXPECT_EQ(report[0][2].AsInt(), 3);
    EXPECT_EQ(report[0][3].AsInt(), 35);
    EXPECT_EQ(report[0][4].AsInt(), 70);
    // One for each of the seven days, which shows that the two days outside the week were left
    // out.
    EXPECT_EQ(report[0][5].AsInt(), 7);
    EXPECT_EQ(report[0][6].AsInt(), 25) << "the thresholds of the week's newest day";
    // The sixth threshold of Saturday, 6 * 25 = 150. Thresholds are taken over from one day and
    // not summed.
    EXPECT_EQ(report[0][7].AsInt(), 150);
    EXPECT_EQ(report[0][8].AsInt(), 0);

    EXPECT_EQ(Int(w, "SELECT numAllLineBusy FROM [Group Report] WHERE groupName = 'Sales'"), 35);
    EXPECT_EQ(Int(w, "SELECT totalTimeAllAgentBusy FROM [Group Report]"), 70);
    EXPECT_EQ(Int(w, "SELECT totalTimeAllLineBusy FROM [Line Subgroup Report]"), 35);
    EXPECT_EQ(Int(w, "SELECT numAllAgentBusy FROM [Agent Subgroup Report]"), 7);
    EXPECT_EQ(Int(w, "SELECT count(*) FROM [Line Report]"), 1);
    EXPECT_EQ(Int(w, "SELECT inCall FROM [Line Report]"), 35);
    EXPECT_EQ(Int(w, "SELECT ansCallBin2 FROM [Line Report]"), 7);
    // Two calls a day in the last bin give 14, so the bins are summed one by one, up to the
    // highest.
    EXPECT_EQ(Int(w, "SELECT abnCallBin6 FROM [Line Report]"), 14);
    EXPECT_EQ(Int(w, "SELECT totalTransTime FROM [Line Report]"), 35);
    EXPECT_EQ(Int(w, "SELECT noOverflow FROM [Agent Report]"), 7);
    EXPECT_EQ(Int(w, "SELECT ansCallBin1 FROM [Agent Report]"), 14);
    EXPECT_EQ(Int(w, "SELECT totalTransTime FROM [Agent Report]"), 21);
    auto account = QueryRows(w, "SELECT agentSubgroupNumber, agentNumber, noAccountBusy, totalTalkTime, accountName "
                                "FROM [Account Report]");
    ASSERT_EQ(account.size(), 1u) << "one row per group and account";
    // The merged row stands for no single agent, so subgroup and agent are 0. Two agents on seven
    // days give 14 busy counts and 14 * 30 = 420 seconds of talk.
    EXPECT_EQ(account[0][0].AsInt(), 0);
    EXPECT_EQ(account[0][1].AsInt(), 0);
    EXPECT_EQ(account[0][2].AsInt(), 14);
    EXPECT_EQ(account[0][3].AsInt(), 420);
    EXPECT_EQ(account[0][4].AsText(), "Billing");
    EXPECT_EQ(Int(w, "SELECT totalTalkTime FROM [Customer Report] WHERE customerName = 'Acme'"), 35);
    auto routes = QueryRows(w, "SELECT datetime, waitTime, tableName, [default] FROM [Customer Route Report] "
                               "ORDER BY datetime");
    ASSERT_EQ(routes.size(), 7u) << "the half-hour rows as they are";
    EXPECT_EQ(routes[0][0].AsText(), "2002-03-03 10:30:00");
    // The row of the week's first day still has its own n = 2. Routes are copied row by row and
    // not added up.
    EXPECT_EQ(routes[0][1].AsInt(), 2);
    EXPECT_TRUE(routes[0][2].IsNull()) << "copied without the table name";
    EXPECT_EQ(routes[0][3].AsInt(), 1);
    auto node = QueryRows(w, "SELECT count, name, [desc] FROM [Node Traffic Report]");
    ASSERT_EQ(node.size(), 1u);
    EXPECT_EQ(node[0][0].AsInt(), 21);
    EXPECT_EQ(node[0][1].AsText(), "123");
    // The name of the node is kept, but the description written to the daily file does not reach
    // the weekly one.
    EXPECT_EQ(node[0][2].AsText(), "");
    // Summary and detail rows are copied, so seven days give seven rows, where the summed tables
    // above have one.
    EXPECT_EQ(Int(w, "SELECT count(*) FROM [Summary Report]"), 7);
    EXPECT_EQ(Int(w, "SELECT sum(noOutgoingCall) FROM [Summary Report]"), 7);
    auto detail = QueryRows(w, "SELECT datetime, datetimeEnd, freeTime FROM [Detail Agent Report] ORDER BY datetime");
    ASSERT_EQ(detail.size(), 7u);
    // The last row is Saturday's sign-in, which ended at 17:00; its n is 8. The Sunday after it is
    // not copied.
    EXPECT_EQ(detail[6][1].AsText(), "2002-03-09 17:00:00");
    EXPECT_EQ(detail[6][2].AsInt(), 8);
}

// Each day's value fits a 32-bit column, but two days make 4000000000. The sum has to be taken
// wider and cut to 2147483647 when stored, and the step must still report Ok.
TEST(Rollups, SumsOfTheWeekStayAtTheLimitOfTheColumn) {
    Rollup r;
    ASSERT_GT(OpenPeriod(r.daily, r.sunday), 0);
    ASSERT_GT(OpenPeriod(r.weekly, r.sunday), 0);
    for (int day = 0; day < 2; ++day) {
        SetInterval(r.daily, r.sunday + day * kDay);
        LineFigures l;
        l.name.Set("Ln01");
        l.number = 1;
        l.totalLineBusyTime = 2000000000;
        ASSERT_EQ(UpdateLine(r.daily, 3, 1, l, true, false), Status::Ok);
        AgentFigures a;
        a.number = 5;
        a.name.Set("Ag05");
        a.totalSigninTime = 2000000000;
        ASSERT_EQ(UpdateAgent(r.daily, 3, 1, a, true, false), Status::Ok);
    }
    ASSERT_EQ(SumReportAll(r.daily, r.weekly, r.sunday, r.saturdayEnd), Status::Ok) << r.Log();
    EXPECT_EQ(Int(r.weekly.path, "SELECT totalLineBusyTime FROM [Line Report]"), 2147483647);
    EXPECT_EQ(Int(r.weekly.path, "SELECT totalSigninTime FROM [Agent Report]"), 2147483647);
}

TEST(Rollups, AFailedStepRollsBackEveryStepBeforeIt) {
    Rollup r;
    r.Week();
    ASSERT_GT(OpenPeriod(r.weekly, r.sunday), 0);
    // The last step's table goes missing from the daily file.
    CloseCursor(r.daily.tables[static_cast<int>(ReportTable::NodeTraffic)]);
    ASSERT_TRUE(Execute(r.daily.database, "DROP TABLE [Node Traffic Report]"));
    EXPECT_EQ(SumReportAll(r.daily, r.weekly, r.sunday, r.saturdayEnd), Status::Failed);
    std::string log = r.Log();
    EXPECT_NE(log.find("Sum Node Traffic: Throwing exception"), std::string::npos) << log;
    EXPECT_NE(log.find("Sum Report All: DB error, rolling back; "), std::string::npos) << log;
    // Report and line rows are written by steps that come before the failing one, so empty tables
    // prove that those were undone as well.
    EXPECT_EQ(Int(r.weekly.path, "SELECT count(*) FROM [Report]"), 0);
    EXPECT_EQ(Int(r.weekly.path, "SELECT count(*) FROM [Line Report]"), 0);
    // A transaction left open would turn the next one into a nested one, and its commit would not
    // be final.
    EXPECT_EQ(TransactionDepth(r.weekly.database), 0);
}

TEST(Rollups, PeriodTotalsOfTheRangeAddUpInTheTarget) {
    Rollup r;
    ASSERT_GT(OpenPeriod(r.daily, r.sunday), 0);
    ASSERT_GT(OpenPeriod(r.monthly, r.sunday), 0);
    for (int i = 0; i < 3; ++i) {
        SetInterval(r.daily, r.sunday + i * kDay);
        // Three days with 10, 11 and 12 calls add up to 33, and the answer times to 300.
        TotalFigures t;
        t.groupNumber = 4;
        t.inCall = 10 + i;
        t.answerTime = 100;
        ASSERT_EQ(UpdateTotalReport(r.daily, t, r.sunday + i * kDay, false), Status::Ok);
    }
    const std::time_t from = LocalTime(2002, 3, 1), to = LocalTime(2002, 3, 31, 23, 59, 59);
    for (int run = 0; run < 2; ++run) ASSERT_EQ(UpdateTotalReportUsingDaily(r.daily, r.monthly, from, to), Status::Ok);
    auto rows = QueryRows(r.monthly.path,
                          "SELECT datetime, weekDay, inCall, answerTime FROM [Total Report] WHERE type = 0");
    ASSERT_EQ(rows.size(), 1u);
    // The summed row is dated at the start of the range and has weekday 0, because it belongs to
    // no single day.
    EXPECT_EQ(rows[0][0].AsText(), "2002-03-01 00:00:00");
    EXPECT_EQ(rows[0][1].AsInt(), 0);
    EXPECT_EQ(rows[0][2].AsInt(), 33) << "cleared before each run, so a second run gives the same";
    EXPECT_EQ(rows[0][3].AsInt(), 300);
}

// The week of Sunday 28 April 2002 is summed from May's daily file, which holds the last days
// of April copied at the month change.
TEST(Rollups, MonthChangeCarriesTheLastDaysOfAprilIntoMay) {
    Rollup r;
    ASSERT_GT(OpenPeriod(r.daily, LocalTime(2002, 4, 1)), 0);
    // Each day uses its own number as n, so a later sum shows which of the days were taken.
    for (int day : {21, 22, 28, 30}) r.Day(LocalTime(2002, 4, day), day);
    SetInterval(r.daily, LocalTime(2002, 4, 30));
    TotalFigures t;
    t.groupNumber = 3;
    t.inCall = 9;
    ASSERT_EQ(UpdateTotalReport(r.daily, t, LocalTime(2002, 4, 30), false), Status::Ok);

    // The same ReportFile changes from April's file to May's here. From this line on, r.daily.path
    // names the May file.
    ASSERT_TRUE(StartNewPeriod(r.daily, LocalTime(2002, 5, 1, 0, 5)));
    EXPECT_NE(r.daily.path.find("D0502.MDB"), std::string::npos);
    auto days = QueryRows(r.daily.path, "SELECT datetime FROM [Group Report] ORDER BY datetime");
    ASSERT_EQ(days.size(), 3u) << "22 to 30 April, not 21";
    EXPECT_EQ(days[0][0].AsText(), "2002-04-22 00:00:00");
    EXPECT_EQ(days[2][0].AsText(), "2002-04-30 00:00:00");
    EXPECT_EQ(Int(r.daily.path, "SELECT count(*) FROM [Summary Report]"), 3);
    EXPECT_EQ(Int(r.daily.path, "SELECT count(*) FROM [Detail Agent Report]"), 3);
    // The totals go over as well, since they must continue across the month change.
    EXPECT_EQ(Int(r.daily.path, "SELECT inCall FROM [Total Report] WHERE groupNumber = 3"), 9);
    EXPECT_EQ(Int(r.daily.path, "SELECT ansTime0 FROM [Report] WHERE datetime = '2002-04-30 00:00:00'"), 20);
    // The copied rows have older dates, but copying them must not move the interval under which
    // the next rows are written.
    EXPECT_EQ(r.daily.intervalText, "2002-05-01 00:00:00") << "the file's own interval stays";

    SetInterval(r.daily, LocalTime(2002, 5, 1, 0, 5));
    r.Day(LocalTime(2002, 5, 1), 1);
    r.Day(LocalTime(2002, 5, 4), 4);
    ASSERT_GT(OpenPeriod(r.weekly, LocalTime(2002, 5, 1)), 0);
    EXPECT_NE(r.weekly.path.find("W280402.MDB"), std::string::npos);
    ASSERT_EQ(SumReportAll(r.daily, r.weekly, LocalTime(2002, 4, 28), LocalTime(2002, 5, 4, 23, 59, 59)), Status::Ok);
    // The sum takes 28 and 30 April from the copied rows and 1 and 4 May from the new ones, 63 in
    // all. 22 April is in the same file but lies before the range.
    EXPECT_EQ(Int(r.weekly.path, "SELECT numAllLineBusy FROM [Group Report]"), 28 + 30 + 1 + 4);
}

// Noon on 5 March finds the row of that day's midnight. The cursor of the report table is left on
// the row, so its fields can be read directly afterwards.
TEST(Rollups, LatestReportRowAtOrBeforeADate) {
    Rollup r;
    r.Week();
    bool found = false;
    ASSERT_TRUE(FindLatestReport(r.daily, LocalTime(2002, 3, 5, 12, 0), found));
    ASSERT_TRUE(found);
    EXPECT_EQ(FieldText(r.daily.tables[static_cast<int>(ReportTable::Report)], "datetime"), "2002-03-05 00:00:00");
    // The first row is dated 2 March, so nothing lies at or before 1 March. The call still returns
    // true: finding no row is a result, reported through found, and not an error.
    ASSERT_TRUE(FindLatestReport(r.daily, LocalTime(2002, 3, 1), found));
    EXPECT_FALSE(found);
}

}  // namespace
}  // namespace mox
