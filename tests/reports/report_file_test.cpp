// Report files on disk: creation, the schema as designed, opening, failures, previous files.
#include <gtest/gtest.h>

#include <map>

#include "reports/report_file.h"
#include "reports/report_writers.h"
#include "support/report_reader.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using test::LocalTime;

// What each test starts from: an empty directory of its own and a log inside it. The tests make
// their report files themselves, since kind and number differ, and hand them this log. The members
// are declared in the order they depend on each other.
struct Fixture {
    test::TempDir dir;
    FakeClock clock{0};
    ServerLog log{clock};
    // The log has to be open before a report file is used, because several tests look for the
    // message a failure leaves in it.
    Fixture() { OpenServerLog(log, dir.File("mox.log")); }
    // The closing slash is needed, as the year directory is joined on directly: "stats/" and
    // "2002/03/D0302.MDB".
    std::string Stats() const { return dir.Path() + "/stats/"; }
    // Reads the file afresh at each call, so it must be called after the step whose message is
    // wanted.
    std::string Log() const { return dir.Read("mox.log"); }
};

// Each table as the design lists it: columns in order with their declared types.
const std::map<std::string, std::string> kExpectedSchema = {
    {"Report",
     "datetime DATETIME, datetimeEnd DATETIME, reportType BYTE, version SHORT, incomingTalkTime LONG, busyTime LONG, "
     "allAgentBusyCount LONG, allLineBusyCount LONG, totalTimeAllAgentBusy LONG, totalTimeAllLineBusy LONG, "
     "notes LONGTEXT, ansTime0 LONG, ansTime1 LONG, ansTime2 LONG, ansTime3 LONG, ansTime4 LONG, ansTime5 LONG, "
     "ansTime6 LONG, abnTime0 LONG, abnTime1 LONG, abnTime2 LONG, abnTime3 LONG, abnTime4 LONG, abnTime5 LONG, "
     "abnTime6 LONG"},
    {"Group Report",
     "datetime DATETIME, groupNumber BYTE, groupName TEXT(10), numAllLineBusy LONG, totalTimeAllLineBusy LONG, "
     "numAllAgentBusy LONG, totalTimeAllAgentBusy LONG"},
    {"Line Subgroup Report",
     "datetime DATETIME, groupNumber BYTE, lineSubgroupNumber BYTE, lineSubgroupName TEXT(10), numAllLineBusy LONG, "
     "totalTimeAllLineBusy LONG"},
    {"Agent Subgroup Report",
     "datetime DATETIME, groupNumber BYTE, agentSubgroupNumber BYTE, agentSubgroupName TEXT(10), "
     "numAllAgentBusy LONG, totalTimeAllAgentBusy LONG"},
    {"Line Report",
     "datetime DATETIME, groupNumber BYTE, lineSubgroupNumber BYTE, lineNumber SHORT, lineName TEXT(10), "
     "noAnsOther LONG, noOverflow LONG, inCall LONG, noCallAnswer LONG, noOutCall LONG, abandonCall LONG, "
     "noCallAD LONG, noCallABT LONG, noHelpcall LONG, noTxcall LONG, noNtcall LONG, totalInNormalTime LONG, "
     "totalOutNormalTime LONG, totalHoldNormalTime LONG, totalAbandonTime LONG, totalLineBusyTime LONG, "
     "totalTransTime LONG, ansCallBin0 LONG, ansCallBin1 LONG, ansCallBin2 LONG, ansCallBin3 LONG, "
     "ansCallBin4 LONG, ansCallBin5 LONG, ansCallBin6 LONG, abnCallBin0 LONG, abnCallBin1 LONG, abnCallBin2 LONG, "
     "abnCallBin3 LONG, abnCallBin4 LONG, abnCallBin5 LONG, abnCallBin6 LONG"},
    {"Agent Report",
     "datetime DATETIME, groupNumber BYTE, agentSubgroupNumber BYTE, agentNum SHORT, agentName TEXT(10), "
     "noOverflow LONG, inCall LONG, noCallAnswer LONG, noOutcall LONG, noCallAD LONG, noCallABT LONG, "
     "noHelpcall LONG, noTxcall LONG, totalInNormalTime LONG, totalSigninTime LONG, totalOutNormalTime LONG, "
     "totalActiveTime LONG, totalBusyTime LONG, totalWrapupTime LONG, totalHelpTime LONG, totalTransTime LONG, "
     "ansCallBin0 LONG, ansCallBin1 LONG, ansCallBin2 LONG, ansCallBin3 LONG, ansCallBin4 LONG, ansCallBin5 LONG, "
     "ansCallBin6 LONG"},
    {"Account Report",
     "datetime DATETIME, groupNumber BYTE, agentSubgroupNumber BYTE, agentNumber SHORT, accountNumber LONG, "
     "accountName TEXT(20), noAccountBusy LONG, noSingleAccountBusy LONG, totalTalkTime LONG"},
    {"Customer Report",
     "datetime DATETIME, groupNumber BYTE, customerName TEXT(10), answer LONG, abandon LONG, night LONG, "
     "totalTalkTime LONG, totalAbandonTime LONG"},
    {"Customer Route Report",
     "datetime DATETIME, tableNumber SHORT, tableName TEXT(31), inCall LONG, abandon LONG, message LONG, "
     "disconnect LONG, acd LONG, transfer LONG, recept LONG, default LONG, waitTime LONG"},
    {"Detail Agent Report",
     "datetime DATETIME, datetimeEnd DATETIME, agentNum SHORT, agentName TEXT(16), noOverflow LONG, freeTime LONG, "
     "busyTime LONG, inCall LONG, inCallTime LONG, outCall LONG, outCallTime LONG, wrapupTime LONG"},
    {"Node Traffic Report",
     "datetime DATETIME, tableNumber SHORT, nodeNumber SHORT, name TEXT(16), desc TEXT(31), count LONG"},
    {"Summary Report",
     "datetime DATETIME, groupNumber BYTE, inCall LONG, noCallAnswer LONG, noCallABT LONG, noOutgoingCall LONG, "
     "noAbandonCall LONG, noNtCall LONG, noOverflow LONG, totalTimeAllLineBusy LONG, totalHoldTime LONG, "
     "totalInTime LONG, totalAbandonTime LONG"},
    {"Total Report",
     "datetime DATETIME, groupNumber SHORT, type SHORT, weekDay BYTE, numDays LONG, inCall LONG, outCall LONG, "
     "answer LONG, answerAfterThres DOUBLE, abandon LONG, night LONG, noOverflow LONG, answerTime LONG, "
     "abandonTime LONG, inCallDuration LONG, outCallDuration LONG"},
};

// The order of the names counts as well as the names. In the Total Report type comes before
// groupNumber in the key, although groupNumber is the earlier column in the table.
const std::map<std::string, std::string> kExpectedKeys = {
    {"Report", "datetime"},
    {"Group Report", "datetime, groupNumber, groupName"},
    {"Line Subgroup Report", "datetime, groupNumber, lineSubgroupNumber, lineSubgroupName"},
    {"Agent Subgroup Report", "datetime, groupNumber, agentSubgroupNumber, agentSubgroupName"},
    {"Line Report", "datetime, groupNumber, lineSubgroupNumber, lineNumber, lineName"},
    {"Agent Report", "datetime, groupNumber, agentSubgroupNumber, agentNum, agentName"},
    {"Account Report", "datetime, groupNumber, agentSubgroupNumber, agentNumber, accountNumber"},
    {"Customer Report", "datetime, groupNumber, customerName"},
    {"Customer Route Report", "datetime, tableNumber"},
    {"Detail Agent Report", "datetime, agentNum, agentName"},
    {"Node Traffic Report", "datetime, tableNumber, nodeNumber"},
    {"Summary Report", "datetime, groupNumber"},
    {"Total Report", "datetime, type, groupNumber, weekDay"},
};

// Lists the tables in the order they were created, which is what rowid follows here, so a test
// that compares the list checks that order too. The type filter leaves out the indexes SQLite
// makes for the primary keys.
std::vector<std::string> Tables(const std::string& path) {
    std::vector<std::string> names;
    for (auto& row : test::QueryRows(path, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid"))
        names.push_back(row[0].AsText());
    return names;
}

// Puts a table into the form of kExpectedSchema: "name type" pairs in declared order, with the
// type exactly as it was declared, such as TEXT(10). A table that does not exist gives an empty
// string and so matches no entry.
std::string Columns(const std::string& path, const std::string& table) {
    std::string text;
    for (auto& row : test::QueryRows(path, "SELECT name, type FROM pragma_table_info(?) ORDER BY cid", {table}))
        text += (text.empty() ? "" : ", ") + row[0].AsText() + " " + row[1].AsText();
    return text;
}

// Gives the primary key as text in the form of kExpectedKeys.
std::string KeyColumns(const std::string& path, const std::string& table) {
    std::string text;
    // pk is 0 for a column outside the key and otherwise its place in the key, counted from 1.
    // Sorting by it gives the key's own order, which can differ from the column order.
    for (auto& row : test::QueryRows(path, "SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk", {table}))
        text += (text.empty() ? "" : ", ") + row[0].AsText();
    return text;
}

TEST(ReportFile, FirstOfMarchCreatesTheDirectoryAndBothFilesWithTheirTables) {
    Fixture f;
    ReportFile hourly(PeriodType::Hourly, f.log), daily(PeriodType::Daily, f.log);
    hourly.reportDir = daily.reportDir = f.Stats();
    // The time is past the half hour so that the three starts differ: 10:00 for the hour, 00:00
    // for the day and 10:30 for the half hour.
    const std::time_t t = LocalTime(2002, 3, 1, 10, 40);
    // 2 means that the file was created; 1, further down, means that an existing one was opened.
    // The missing year and month directories are made on the way.
    EXPECT_EQ(OpenPeriod(hourly, t), 2);
    EXPECT_EQ(OpenPeriod(daily, t), 2);
    // The name is the letter of the kind, then month and two-digit year, so 0302 is March 2002 and
    // not a day.
    EXPECT_EQ(hourly.path, f.Stats() + "2002/03/H0302.MDB");
    EXPECT_EQ(daily.path, f.Stats() + "2002/03/D0302.MDB");
    EXPECT_EQ(hourly.intervalText, "2002-03-01 10:00:00");
    EXPECT_EQ(daily.intervalText, "2002-03-01 00:00:00");
    // The daily file knows the half hour as well as its day, since some of its tables are stamped
    // with the half hour.
    EXPECT_EQ(daily.halfHourText, "2002-03-01 10:30:00");

    // In creation order. The first eight tables are shared by both kinds of file and the last five
    // are expected in the daily file alone, so a new table has to go in at the right side of that
    // border.
    const std::vector<std::string> all = {"Report", "Group Report", "Line Subgroup Report", "Agent Subgroup Report",
                                          "Line Report", "Agent Report", "Account Report", "Customer Report",
                                          "Customer Route Report", "Detail Agent Report", "Node Traffic Report",
                                          "Summary Report", "Total Report"};
    EXPECT_EQ(Tables(daily.path), all);
    // The range ends before element 8, so Customer Report is the last table of the hourly file.
    EXPECT_EQ(Tables(hourly.path), std::vector<std::string>(all.begin(), all.begin() + 8));
    for (const std::string& table : all) {
        EXPECT_EQ(Columns(daily.path, table), kExpectedSchema.at(table)) << table;
        EXPECT_EQ(KeyColumns(daily.path, table), kExpectedKeys.at(table)) << table;
    }
    // WAL mode is stored in the database file itself, so it can be read back by path.
    EXPECT_EQ(test::QueryValue(daily.path, "PRAGMA journal_mode").AsText(), "wal");

    // Both files are closed first, so that the opening below starts from what is on disk.
    ClosePeriod(hourly);
    ClosePeriod(daily);
    EXPECT_EQ(OpenPeriod(daily, t), 1);
    EXPECT_TRUE(IsOpen(daily));
}

TEST(ReportFile, FileLackingATableIsRefusedAndLeftClosed) {
    Fixture f;
    {
        // The block ends the life of this first ReportFile before the second one opens the same
        // path.
        ReportFile daily(PeriodType::Daily, f.log);
        daily.reportDir = f.Stats();
        ASSERT_EQ(OpenPeriod(daily, LocalTime(2002, 3, 14)), 2);
        // One missing table of thirteen is enough for the file to be refused.
        ASSERT_TRUE(Execute(daily.database, "DROP TABLE [Summary Report]"));
    }
    ReportFile daily(PeriodType::Daily, f.log);
    daily.reportDir = f.Stats();
    // The file exists, so it is checked and not created anew: the lost table is not put back, and
    // the result is -1 with the database closed again.
    EXPECT_EQ(OpenPeriod(daily, LocalTime(2002, 3, 14)), -1);
    EXPECT_FALSE(IsOpen(daily));
    // The search text stops after the semicolon because the detail that follows is not part of
    // what is tested.
    EXPECT_NE(f.Log().find("> Unable to open report table from " + f.Stats() + "2002/03/D0302.MDB; "),
              std::string::npos);
    // A writer on the closed file does nothing and fails.
    EXPECT_EQ(UpdateSummary(daily, 1, LineFigures{}, false), Status::Failed);
}

TEST(ReportFile, OrdinaryFileWhereTheDirectoryShouldBe) {
    Fixture f;
    // A plain file takes the name that the report directory needs.
    f.dir.Write("stats", "not a directory");
    // The two results tell the cases apart: -2 when the path itself exists but is no directory, -1
    // when a directory below such a file cannot be made.
    EXPECT_EQ(EnsureDirectory(f.dir.Path() + "/stats"), -2);
    EXPECT_EQ(EnsureDirectory(f.dir.Path() + "/stats/2002/03"), -1);
    ReportFile hourly(PeriodType::Hourly, f.log);
    hourly.reportDir = f.Stats();
    // OpenPeriod gives -1 for either cause, so the log is what tells a directory failure from a
    // database failure.
    EXPECT_EQ(OpenPeriod(hourly, LocalTime(2002, 3, 1)), -1);
    // The message names the directory without the file name, and the line break in the search text
    // makes sure that nothing follows it.
    EXPECT_NE(f.Log().find("> Unable to create report directory, " + f.Stats() + "2002/03\n"), std::string::npos);
}

TEST(ReportFile, FileThatIsNoDatabaseFailsToOpen) {
    Fixture f;
    // The directories are made by hand so that the damaged file can be put in place before the
    // first opening.
    ASSERT_EQ(EnsureDirectory(f.Stats() + "2002/03"), 1);
    // SQLite does not read a file's header until the first access, so merely getting a connection
    // is no proof that the file is a database.
    f.dir.Write("stats/2002/03/H0302.MDB", "garbage that is not a database file at all............");
    ReportFile hourly(PeriodType::Hourly, f.log);
    hourly.reportDir = f.Stats();
    EXPECT_EQ(OpenPeriod(hourly, LocalTime(2002, 3, 1)), -1);
    EXPECT_NE(f.Log().find("> Unable to open database file, " + f.Stats() + "2002/03/H0302.MDB. "), std::string::npos);
}

TEST(ReportFile, PreviousFileIsLastMonthsOrTheOneBefore) {
    Fixture f;
    // Leaves a daily file for the given month on disk. The ReportFile goes out of scope at the
    // end, while the file itself stays to be found.
    auto make = [&](int month) {
        ReportFile d(PeriodType::Daily, f.log);
        d.reportDir = f.Stats();
        ASSERT_GT(OpenPeriod(d, LocalTime(2002, month, 10)), 0);
    };
    ReportFile march(PeriodType::Daily, f.log);
    march.reportDir = f.Stats();
    ASSERT_EQ(OpenPeriod(march, LocalTime(2002, 3, 5)), 2);
    // The only file there is March's own, and that does not count as a previous one.
    EXPECT_FALSE(FindPreviousFile(march).found);
    // January is made before February on purpose. With February still missing the search has to go
    // one month further back.
    make(1);
    PreviousFile p = FindPreviousFile(march);
    EXPECT_TRUE(p.found);
    // The start is that of the file's period, the first of the month, and not the 10th for which
    // the file was opened.
    EXPECT_EQ(p.start, LocalTime(2002, 1, 1));
    // Now both months exist, and the nearer one must win.
    make(2);
    p = FindPreviousFile(march);
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.start, LocalTime(2002, 2, 1));

    // A new period's file: the old one is closed, the new one opened.
    EXPECT_TRUE(StartNewPeriod(march, LocalTime(2002, 4, 1)));
    EXPECT_EQ(march.path, f.Stats() + "2002/04/D0402.MDB");
    EXPECT_EQ(march.intervalText, "2002-04-01 00:00:00");
}

TEST(ReportFile, WeeklyPreviousFileLooksBackFiveWeeks) {
    Fixture f;
    ReportFile old(PeriodType::Weekly, f.log);
    old.reportDir = f.Stats();
    // The weekly file belongs to the week's Sunday, so any day from 3 to 9 February leads to the
    // same file.
    ASSERT_EQ(OpenPeriod(old, LocalTime(2002, 2, 6)), 2);  // week of Sunday 3 February
    ReportFile week(PeriodType::Weekly, f.log);
    week.reportDir = f.Stats();
    // 10 March is 35 days after 3 February, exactly five weeks, so the old file lies at the far
    // end of the search and must still be found.
    ASSERT_EQ(OpenPeriod(week, LocalTime(2002, 3, 14)), 2);  // week of Sunday 10 March
    PreviousFile p = FindPreviousFile(week);
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.start, LocalTime(2002, 2, 3));
    ReportFile far(PeriodType::Weekly, f.log);
    far.reportDir = f.Stats();
    // 21 March belongs to the week of Sunday 17 March, which is 42 days after 3 February.
    ASSERT_EQ(OpenPeriod(far, LocalTime(2002, 3, 21)), 2);  // six weeks after 3 February
    EXPECT_TRUE(FindPreviousFile(far).found);               // finds 10 March
}

}  // namespace
}  // namespace mox
