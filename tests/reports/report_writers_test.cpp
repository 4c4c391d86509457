// The writers: adding versus setting, the rows they create, their failures and the forwarding
// of the report set to the hourly and daily files.
#include <gtest/gtest.h>

#include "reports/report_set.h"
#include "reports/report_writers.h"
#include "support/report_reader.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using test::LocalTime;
using test::QueryRows;
using test::QueryValue;

// Every test starts with the hourly and the daily file open for the same moment, 10:40. Their rows
// are keyed by the start of the interval, so that one time becomes 10:00 in the hourly file and
// midnight in the daily one, or 10:30 where rows go by the half-hour.
struct Files {
    test::TempDir dir;
    FakeClock clock{0};
    ServerLog log{clock};
    ReportSet reports{log, dir.Path() + "/stats/"};
    const std::time_t t = LocalTime(2002, 3, 13, 10, 40);  // a Wednesday
    Files() {
        OpenServerLog(log, dir.File("mox.log"));
        // A constructor cannot use the fatal ASSERT macros, which return from the function, so a
        // failed opening is recorded here and the test goes on.
        EXPECT_GT(OpenPeriod(reports.hourly, t), 0);
        EXPECT_GT(OpenPeriod(reports.daily, t), 0);
    }
    std::string Log() const { return dir.Read("mox.log"); }
    // Reads the whole log again on each call, so a count includes what earlier steps of the same
    // test wrote.
    size_t Count(const std::string& text) const {
        std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
};

// Sets only what the tests look at; the other figures keep their defaults.
GroupFigures Group(int number, const char* name, int lineBusy) {
    GroupFigures g;
    g.number = number;
    g.name.Set(name);
    g.numAllLineBusy = lineBusy;
    return g;
}

TEST(ReportWriters, LiveGroupWritesAddUpInBothFiles) {
    Files f;
    EXPECT_EQ(UpdateGroup(f.reports, Group(3, "Sales", 1), true, false), Status::Ok);
    EXPECT_EQ(UpdateGroup(f.reports, Group(3, "Sales", 2), true, false), Status::Ok);
    // The datetime column comes first on purpose: QueryValue below gives back the first column,
    // while the figures are read by position through QueryRows.
    const char* sql = "SELECT datetime, numAllLineBusy, totalTimeAllLineBusy FROM [Group Report] WHERE groupNumber = 3";
    auto hourly = QueryRows(f.reports.hourly.path, sql);
    auto daily = QueryRows(f.reports.daily.path, sql);
    ASSERT_EQ(hourly.size(), 1u);
    ASSERT_EQ(daily.size(), 1u);
    EXPECT_EQ(hourly[0][0].AsText(), "2002-03-13 10:00:00");
    EXPECT_EQ(daily[0][0].AsText(), "2002-03-13 00:00:00");
    EXPECT_EQ(hourly[0][1].AsInt(), 3);
    EXPECT_EQ(daily[0][1].AsInt(), 3);
    // A new row has every figure set, zeros included.
    EXPECT_FALSE(hourly[0][2].IsNull());

    // Replacing overwrites, zeros included.
    EXPECT_EQ(UpdateGroup(f.reports.daily, Group(3, "Sales", 0), true, true), Status::Ok);
    EXPECT_EQ(QueryValue(f.reports.daily.path, sql).AsText(), "2002-03-13 00:00:00");
    EXPECT_EQ(QueryRows(f.reports.daily.path, sql)[0][1].AsInt(), 0);
}

TEST(ReportWriters, AddingZeroLeavesANullColumnNull) {
    Files f;
    DetailAgentFigures d;
    // A detail row is keyed by the exact sign-in time, 09:15, not by the start of an interval.
    // Later calls with the same start time reach the same row.
    d.startTime = LocalTime(2002, 3, 13, 9, 15);
    d.number = 12;
    d.name.Set("Alice");
    d.busyTime = 30;
    EXPECT_EQ(UpdateDetailAgent(f.reports, d, false, false), Status::Ok);
    const char* sql =
        "SELECT freeTime, busyTime, datetimeEnd FROM [Detail Agent Report] WHERE agentNum = 12 AND "
        "datetime = '2002-03-13 09:15:00'";
    auto row = QueryRows(f.reports.daily.path, sql).at(0);
    // The free time was 0, and adding zero is skipped even when the row is new. Null therefore
    // means that nothing was ever counted, unlike the group rows, which begin with zeros.
    EXPECT_TRUE(row[0].IsNull());
    EXPECT_EQ(row[1].AsInt(), 30);
    EXPECT_TRUE(row[2].IsNull());  // an open sign-in period has no end

    // This second write ends the period: the zero busy time leaves the 30 alone, and the end time
    // is now stored.
    d.busyTime = 0;
    d.endTime = LocalTime(2002, 3, 13, 11, 0);
    EXPECT_EQ(UpdateDetailAgent(f.reports, d, true, false), Status::Ok);
    row = QueryRows(f.reports.daily.path, sql).at(0);
    EXPECT_TRUE(row[0].IsNull());
    EXPECT_EQ(row[1].AsInt(), 30);
    EXPECT_EQ(row[2].AsText(), "2002-03-13 11:00:00");

    // Replacing writes the zeros as well, so the busy time drops from 30 to 0 and the free time
    // turns from null into a real 0.
    EXPECT_EQ(UpdateDetailAgent(f.reports, d, true, true), Status::Ok);
    row = QueryRows(f.reports.daily.path, sql).at(0);
    EXPECT_EQ(row[0].AsInt(), 0);
    EXPECT_FALSE(row[0].IsNull());
    EXPECT_EQ(row[1].AsInt(), 0);
    // Detail rows live in the daily file only.
    EXPECT_TRUE(QueryRows(f.reports.hourly.path, "SELECT name FROM sqlite_schema WHERE name = 'Detail Agent Report'").empty());
}

TEST(ReportWriters, ReportRowTakesTheIntervalAsEndAndOverwritesThresholds) {
    Files f;
    ReportFigures r;
    // Both threshold lists start as 20, 40 up to 120. The second write changes the answer list to
    // 10 up to 60 and leaves the abandon list as it was.
    for (int i = 0; i < 6; ++i) r.ansTime[i] = r.abnTime[i] = 20 * (i + 1);
    r.busyTime = 5;
    EXPECT_EQ(UpdateReport(f.reports, r, LiveEndDate(), false), Status::Ok);
    for (int i = 0; i < 6; ++i) r.ansTime[i] = 10 * (i + 1);
    r.ansTime[6] = 99;  // the seventh label is always 0
    EXPECT_EQ(UpdateReport(f.reports, r, LiveEndDate(), false), Status::Ok);
    auto row = QueryRows(f.reports.hourly.path,
                         "SELECT datetime, datetimeEnd, reportType, version, busyTime, ansTime0, ansTime5, ansTime6, "
                         "abnTime5, notes FROM Report")
                   .at(0);
    EXPECT_EQ(row[0].AsText(), "2002-03-13 10:00:00");
    // With the live end date, the end stored is the start of the interval itself, not the time of
    // the write.
    EXPECT_EQ(row[1].AsText(), "2002-03-13 10:00:00");
    EXPECT_EQ(row[2].AsInt(), 1);
    EXPECT_EQ(row[3].AsInt(), 4);
    // Figures add up while thresholds are overwritten: the busy time is 5 + 5 = 10, but the last
    // answer threshold is 60 rather than 120 + 60, and the last abandon threshold stays 120 rather
    // than 240.
    EXPECT_EQ(row[4].AsInt(), 10);
    EXPECT_EQ(row[5].AsInt(), 10);
    EXPECT_EQ(row[6].AsInt(), 60);
    EXPECT_EQ(row[7].AsInt(), 0);
    EXPECT_EQ(row[8].AsInt(), 120);
    EXPECT_TRUE(row[9].IsNull());
    // The same call marks its row 1 in the hourly file and 2 in the daily one.
    EXPECT_EQ(QueryValue(f.reports.daily.path, "SELECT reportType FROM Report").AsInt(), 2);

    // Replacing with a real end date.
    EXPECT_EQ(UpdateReport(f.reports.daily, r, LocalTime(2002, 3, 13, 23, 59, 59), true), Status::Ok);
    EXPECT_EQ(QueryValue(f.reports.daily.path, "SELECT datetimeEnd FROM Report").AsText(), "2002-03-13 23:59:59");
}

TEST(ReportWriters, EmptyRowsOnAnIntervalThatHasThemKeepTheFigures) {
    Files f;
    std::vector<KnownRow> agents(1), lines(1), agentGroups(1), lineGroups(1), groups(2);
    agents[0] = {2, 1, 5, {}};
    agents[0].name.Set("Bob");
    lines[0] = {2, 1, 17, {}};
    lines[0].name.Set("Ln17");
    agentGroups[0] = {2, 1, 1, {}};
    agentGroups[0].name.Set("AgGp01");
    lineGroups[0] = {2, 1, 1, {}};
    lineGroups[0].name.Set("LnGp01");
    groups[0] = {0, 0, 2, {}};
    groups[0].name.Set("Skill02");
    groups[1] = {0, 0, 3, {}};
    groups[1].name.Set("Skill03");
    KnownRows rows{agents, lines, agentGroups, lineGroups, groups};
    ReportFigures r;

    EXPECT_EQ(WriteEmptyRows(f.reports.hourly, r, rows), Status::Ok);
    // The numbers match the known line above, 2, 1 and 17, so these 4 calls go into the empty row
    // already made and not into a new one. They are what a second round of empty rows could wipe
    // out.
    LineFigures l;
    l.number = 17;
    l.name.Set("Ln17");
    l.inCall = 4;
    EXPECT_EQ(UpdateLine(f.reports.hourly, 2, 1, l, true, false), Status::Ok);
    // Nothing has been logged as failed so far, so the lines counted after the next call all come
    // from that call.
    EXPECT_EQ(f.Count("Update"), 0u);

    EXPECT_EQ(WriteEmptyRows(f.reports.hourly, r, rows), Status::Ok);
    // One line per group with the engine's duplicate-key text, none for the others.
    EXPECT_EQ(f.Count("> Update Group: UNIQUE constraint failed"), 2u);
    // The same total as the group lines alone, which shows that the other four kinds of row met
    // their existing rows without logging anything.
    EXPECT_EQ(f.Count("> Update"), 2u);
    EXPECT_EQ(QueryValue(f.reports.hourly.path, "SELECT inCall FROM [Line Report] WHERE lineNumber = 17").AsInt(), 4);
    for (const char* table : {"Agent Report", "Line Report", "Agent Subgroup Report", "Line Subgroup Report"})
        EXPECT_EQ(QueryValue(f.reports.hourly.path, std::string("SELECT count(*) FROM [") + table + "]").AsInt(), 1)
            << table;
    EXPECT_EQ(QueryValue(f.reports.hourly.path, "SELECT count(*) FROM [Group Report]").AsInt(), 2);
}

TEST(ReportWriters, ParticularKeysAndCutNames) {
    Files f;
    CustomerFigures c;
    // Twelve characters, stored as the first eight. Both writes are cut alike and so meet in one
    // row, where the answers add up to 2.
    c.name.Set("ABCDEFGHIJKL");
    c.answer = 1;
    EXPECT_EQ(UpdateCustomer(f.reports.daily, 4, c, false), Status::Ok);
    EXPECT_EQ(UpdateCustomer(f.reports.daily, 4, c, false), Status::Ok);
    auto rows = QueryRows(f.reports.daily.path, "SELECT customerName, answer FROM [Customer Report]");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].AsText(), "ABCDEFGH");
    EXPECT_EQ(rows[0][1].AsInt(), 2);

    TotalFigures t;
    t.groupNumber = 6;
    t.inCall = 1;
    EXPECT_EQ(UpdateTotalReport(f.reports, t, false), Status::Ok);
    // The daily row carries its weekday counted from Sunday as 1, so this Wednesday is 4. The
    // monthly row further down covers many weekdays and holds 0.
    EXPECT_EQ(QueryValue(f.reports.daily.path, "SELECT weekDay FROM [Total Report] WHERE groupNumber = 6").AsInt(), 4);
    // A monthly file is opened by hand because the report set forwards to the hourly and daily
    // files. It shares the set's directory, and its row is keyed by the first of the month.
    ReportFile monthly(PeriodType::Monthly, f.log);
    monthly.reportDir = f.reports.reportDir;
    ASSERT_GT(OpenPeriod(monthly, f.t), 0);
    EXPECT_EQ(UpdateTotalReport(monthly, t, f.t, false), Status::Ok);
    auto total = QueryRows(monthly.path, "SELECT weekDay, datetime, type FROM [Total Report]").at(0);
    EXPECT_EQ(total[0].AsInt(), 0);
    EXPECT_EQ(total[1].AsText(), "2002-03-01 00:00:00");
    EXPECT_EQ(total[2].AsInt(), 0);

    // Summary and route rows are keyed by the half-hour.
    LineFigures l;
    l.inCall = 2;
    l.noOutcall = 1;
    EXPECT_EQ(UpdateSummary(f.reports, 6, l, false), Status::Ok);
    auto summary = QueryRows(f.reports.daily.path, "SELECT datetime, inCall, noOutgoingCall FROM [Summary Report]").at(0);
    EXPECT_EQ(summary[0].AsText(), "2002-03-13 10:30:00");
    EXPECT_EQ(summary[1].AsInt(), 2);
    EXPECT_EQ(summary[2].AsInt(), 1);
    CustomerRouteFigures route;
    route.tableNumber = 2;
    route.tableName.Set("Main menu");
    route.inCall = 1;
    EXPECT_EQ(UpdateCustomerRoute(f.reports, route, false), Status::Ok);
    // The column named default is an SQL keyword and must be quoted. The abandon count was 0 when
    // this row was made, so it stays null, as in the detail rows.
    auto r = QueryRows(f.reports.daily.path, "SELECT datetime, tableName, inCall, abandon, \"default\" FROM [Customer Route Report]").at(0);
    EXPECT_EQ(r[0].AsText(), "2002-03-13 10:30:00");
    EXPECT_EQ(r[1].AsText(), "Main menu");
    EXPECT_EQ(r[2].AsInt(), 1);
    EXPECT_TRUE(r[3].IsNull());

    AccountFigures a;
    a.groupNumber = 2;
    a.agentSubgroupNumber = 1;
    a.agentNumber = 5;
    a.accountNumber = 4711;
    a.accountName.Set("A long account name here");
    a.noAccountBusy = 1;
    EXPECT_EQ(UpdateAccount(f.reports, a, false), Status::Ok);
    // The name of 24 characters comes back cut to its first 18.
    EXPECT_EQ(QueryValue(f.reports.hourly.path, "SELECT accountName FROM [Account Report]").AsText(), "A long account nam");
}

TEST(ReportWriters, OutOfRangeNumbersFailWithTheirPrefix) {
    Files f;
    SubgroupFigures s;
    s.number = 300;  // lineSubgroupNumber is a byte
    s.name.Set("LnGp");
    // A byte holds at most 255, so 300 is refused rather than wrapped to 44. The write fails as a
    // whole: one line in the log and no row in the table.
    EXPECT_EQ(UpdateLineSubgroup(f.reports.hourly, 2, s, true, false), Status::Failed);
    EXPECT_EQ(f.Count("> Update Line Subgroup: Numeric field overflow"), 1u);
    EXPECT_EQ(QueryValue(f.reports.hourly.path, "SELECT count(*) FROM [Line Subgroup Report]").AsInt(), 0);
}

TEST(ReportWriters, SumsStayWithinTheColumnsThirtyTwoBits) {
    Files f;
    EXPECT_EQ(UpdateGroup(f.reports.hourly, Group(3, "Sales", 2147483000), true, false), Status::Ok);
    EXPECT_EQ(UpdateGroup(f.reports.hourly, Group(3, "Sales", 2147483000), true, false), Status::Ok);
    // The true sum, 4294966000, does not fit a signed 32-bit column. It is held at the largest
    // value, 2147483647, and the write still reports success.
    EXPECT_EQ(QueryValue(f.reports.hourly.path, "SELECT numAllLineBusy FROM [Group Report]").AsInt(), 2147483647);
}

TEST(ReportWriters, ClosedFileWritesNothing) {
    Files f;
    ClosePeriod(f.reports.daily);
    // One closed file makes the whole call fail, but the open one still takes its write: the
    // hourly file holds 1, and the single log line is the daily file's.
    EXPECT_EQ(UpdateGroup(f.reports, Group(3, "Sales", 1), true, false), Status::Failed);
    EXPECT_EQ(QueryValue(f.reports.hourly.path, "SELECT numAllLineBusy FROM [Group Report]").AsInt(), 1);
    EXPECT_EQ(f.Count("> Update Group: "), 1u);
}

// A record whose operation failed half-way leaves nothing: its savepoint is undone, while the
// records around it stay.
TEST(ReportWriters, AFailedRecordLeavesNoneOfItsWrites) {
    Files f;
    BeginDrainPass(f.reports);
    BeginRecord(f.reports, 1);
    EXPECT_EQ(UpdateGroup(f.reports, Group(3, "Sales", 1), true, false), Status::Ok);
    EndRecord(f.reports, true);
    BeginRecord(f.reports, 2);
    // The write itself succeeds; what drops it is the false given to EndRecord. The groups use 1,
    // 10 and 100 so that the sum tells which records survived: 101 means the first and the third.
    EXPECT_EQ(UpdateGroup(f.reports, Group(3, "Sales", 10), true, false), Status::Ok);
    EndRecord(f.reports, false);
    BeginRecord(f.reports, 3);
    EXPECT_EQ(UpdateGroup(f.reports, Group(3, "Sales", 100), true, false), Status::Ok);
    EndRecord(f.reports, true);
    ASSERT_TRUE(EndDrainPass(f.reports).ok());
    for (const std::string& path : {f.reports.hourly.path, f.reports.daily.path})
        EXPECT_EQ(QueryValue(path, "SELECT numAllLineBusy FROM [Group Report]").AsInt(), 101) << path;
}

// The journal mark commits with the writes: a record the file already holds (a crash between
// the commits of two files, or a pass run again) is not written to it a second time, while a
// file that lacks it takes it.
TEST(ReportWriters, TheJournalMarkKeepsEachRecordOnceInEachFile) {
    Files f;
    BeginDrainPass(f.reports);
    // Each record adds 1, so after this pass both files hold 2, and the mark stands at the last
    // sequence number, 2.
    for (uint64_t seq : {1, 2}) {
        BeginRecord(f.reports, seq);
        EXPECT_EQ(UpdateGroup(f.reports, Group(3, "Sales", 1), true, false), Status::Ok);
        EndRecord(f.reports, true);
    }
    ASSERT_TRUE(EndDrainPass(f.reports).ok());
    EXPECT_EQ(QueryValue(f.reports.daily.path, "SELECT sequence FROM [Journal Mark]").AsInt(), 2);
    // The daily file goes back to before that pass, as if its commit had been lost.
    ClosePeriod(f.reports.daily);
    {
        Database db;
        ASSERT_TRUE(OpenDatabase(db, f.reports.daily.path, DbAccess::ReadWrite).ok());
        // The rows and the mark go together, since a lost commit would have taken both. Deleting
        // the rows alone would leave a mark claiming that records 1 and 2 were still there.
        ASSERT_TRUE(Execute(db, "DELETE FROM [Group Report]; DELETE FROM [Journal Mark]").ok());
    }
    ASSERT_GT(OpenPeriod(f.reports.daily, f.t), 0);
    // Opening the file reads its mark back, and a file without one counts as 0, below every
    // sequence number used here. The two files now disagree, which is what the next pass must
    // settle.
    EXPECT_EQ(f.reports.daily.journalMark, 0u);
    EXPECT_EQ(f.reports.hourly.journalMark, 2u);
    BeginDrainPass(f.reports);
    for (uint64_t seq : {1, 2, 3}) {
        BeginRecord(f.reports, seq);
        // For records 1 and 2 the hourly file is skipped, yet the call still returns Ok: a record
        // already held is not a failure.
        EXPECT_EQ(UpdateGroup(f.reports, Group(3, "Sales", 1), true, false), Status::Ok);
        EndRecord(f.reports, true);
    }
    ASSERT_TRUE(EndDrainPass(f.reports).ok());
    // Both end at 3 by different ways: the hourly file adds only record 3 to its 2, while the
    // daily file takes all three from nothing.
    EXPECT_EQ(QueryValue(f.reports.hourly.path, "SELECT numAllLineBusy FROM [Group Report]").AsInt(), 3);
    EXPECT_EQ(QueryValue(f.reports.daily.path, "SELECT numAllLineBusy FROM [Group Report]").AsInt(), 3);
    EXPECT_EQ(QueryValue(f.reports.hourly.path, "SELECT sequence FROM [Journal Mark]").AsInt(), 3);
}

TEST(ReportWriters, DrainPassIsOneTransactionThatReadersDoNotWaitFor) {
    Files f;
    BeginDrainPass(f.reports);
    // Records without a sequence number are written in the pass as well; both are held back until
    // the pass ends.
    BeginRecord(f.reports);
    EXPECT_EQ(UpdateGroup(f.reports, Group(3, "Sales", 1), true, false), Status::Ok);
    EndRecord(f.reports);
    BeginRecord(f.reports);
    EXPECT_EQ(UpdateGroup(f.reports, Group(3, "Sales", 2), true, false), Status::Ok);
    EndRecord(f.reports);
    // A reader sees the last committed state at once, without waiting for the writer.
    EXPECT_TRUE(QueryRows(f.reports.daily.path, "SELECT * FROM [Group Report]").empty());
    EXPECT_EQ(QueryValue(f.reports.daily.path, "SELECT count(*) FROM [Group Report]").AsInt(), 0);
    ASSERT_TRUE(EndDrainPass(f.reports));
    EXPECT_EQ(QueryValue(f.reports.daily.path, "SELECT numAllLineBusy FROM [Group Report]").AsInt(), 3);
    // The pass must leave no transaction or savepoint open on the connection, or later writes
    // would stay uncommitted inside it.
    EXPECT_EQ(TransactionDepth(f.reports.daily.database), 0);
}

}  // namespace
}  // namespace mox
