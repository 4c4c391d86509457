// The read side of the report files: CSV as the sqlite3 shell writes it, the days and files a
// range reads, the report views over real files written by the writers, and readers that never
// hold up the drain.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "db/text_rows.h"
#include "platform/file.h"
#include "platform/format.h"
#include "reports/csv_text.h"
#include "reports/report_export.h"
#include "reports/report_set.h"
#include "reports/report_views.h"
#include "reports/report_writers.h"
#include "support/report_reader.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using test::LocalTime;

// Null and empty text go in as different values and must come out differently: a null adds
// nothing, an empty string adds two quotes. The fresh string on each call makes the result exactly
// one field.
std::string Csv(std::optional<std::string_view> v) {
    std::string out;
    AppendCsvField(out, v);
    return out;
}

TEST(ReportCsv, QuotesExactlyTheFieldsTheShellQuotes) {
    struct Case {
        std::optional<std::string_view> value;
        const char* csv;
    } cases[] = {
        {std::nullopt, ""},
        {"", "\"\""},
        {"Sales", "Sales"},
        {"42", "42"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"O'Neil", "\"O'Neil\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"tab\t", "\"tab\t\""},
        {"A.Baker", "A.Baker"},
        {"x!#&*()-_=+;:/?", "x!#&*()-_=+;:/?"},
        {"caf\xe9", "\"caf\xe9\""},          // Windows-1252 kept byte for byte
        {"\x7f", "\"\x7f\""},
    };
    // A null case has no text to print, so the failure message must test the optional before
    // reading it.
    for (const Case& c : cases) EXPECT_EQ(Csv(c.value), c.csv) << (c.value ? std::string(*c.value) : "null");
    std::string row;
    // The null in the middle leaves nothing between its two commas, and the row ends in a bare
    // newline with no carriage return. Both are what the shell comparison below depends on.
    const std::optional<std::string_view> cells[] = {"1", std::nullopt, "a b"};
    AppendCsvRow(row, cells);
    EXPECT_EQ(row, "1,,\"a b\"\n");
}

// The same values through a real file: what ReadTextRows and the CSV make of them equals what
// the sqlite3 shell prints, numbers of every kind included.
TEST(ReportCsv, EqualsTheSqliteShellOverTheSameFile) {
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "sqlite3 is not installed";
    test::TempDir dir;
    const std::string path = dir.File("values.db");
    {
        Database db;
        ASSERT_TRUE(CreateDatabase(db, path).ok());
        // Column v has no declared type, so SQLite stores each value with the type it was given:
        // 5.0 stays a real number and is not turned into the integer 5. Row 12 is the single byte
        // E9, which is not valid UTF-8, and must pass through unchanged.
        ASSERT_TRUE(Execute(db,
                            "CREATE TABLE t (k INTEGER, v); INSERT INTO t VALUES (1, NULL), (2, ''), (3, 'a,b'), "
                            "(4, 'q\"u'), (5, 'l' || char(10) || 'n'), (6, 5.0), (7, 0.1), (8, 1e20), (9, 1.0 / 3), "
                            "(10, -7), (11, 'it''s'), (12, CAST(X'E9' AS TEXT)), (13, ' lead'), (14, 'plain')")
                        .ok());
    }
    // The alias contains a space so that the header row needs quoting too. The same statement is
    // spelled out again in the shell command below, and the two must stay alike for the comparison
    // to mean anything.
    const std::string sql = "SELECT k, v AS \"the value\" FROM t ORDER BY k";
    Database db;
    ASSERT_TRUE(OpenForReading(db, path).ok());
    std::vector<std::string> columns;
    std::string ours;
    bool first = true;
    ASSERT_TRUE(ReadTextRows(db, sql, {}, columns, [&](std::span<const TextCell> row) {
                    // The header is written from inside the row callback, so it relies on the
                    // column names being filled in before the first row arrives. A query without
                    // rows would leave the text empty, header included.
                    if (first) AppendCsvRow(ours, columns);
                    first = false;
                    AppendCsvRow(ours, row);
                    return true;
                }).ok());
    // The command puts the path and the statement in single quotes, so neither may contain one.
    // The double quotes around the alias reach sqlite3 untouched.
    FILE* p = ::popen(("sqlite3 -header -csv '" + path + "' '" + "SELECT k, v AS \"the value\" FROM t ORDER BY k'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string shell;
    char buf[4096];
    // Output is appended by byte count rather than as a C string, so each byte is kept. The loop
    // ends when fread returns 0, and the exit status is checked before the texts are compared, so
    // a failed shell is not mistaken for a CSV difference.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) shell.append(buf, n);
    ASSERT_EQ(::pclose(p), 0);
    EXPECT_EQ(ours, shell);
    // The comparison proves that the two sides agree; this check also pins the form, a whole real
    // number printed with its ".0".
    EXPECT_NE(ours.find("6,5.0\n"), std::string::npos) << ours;
}

TEST(ReportRead, OnlyAQueryThatReadsIsRun) {
    test::TempDir dir;
    const std::string path = dir.File("t.db");
    {
        Database db;
        ASSERT_TRUE(CreateDatabase(db, path).ok());
        ASSERT_TRUE(Execute(db, "CREATE TABLE t (k INTEGER)").ok());
    }
    Database db;  // even on a read-write connection
    ASSERT_TRUE(OpenDatabase(db, path, DbAccess::ReadWrite).ok());
    std::vector<std::string> columns;
    // This connection could carry out the DELETE, so the refusal has to come from ReadTextRows
    // itself, and it is reported as a read-only error.
    DbStatus st = ReadTextRows(db, "DELETE FROM t", {}, columns, [](std::span<const TextCell>) { return true; });
    EXPECT_EQ(st.code, kDbReadOnly);
}

// The bad texts break different rules: zero padding, the length of the month, the leap year, the
// month's range, a four-digit year, the separators, and stray characters at the end. The last day
// of 1899 is a real date, yet it is refused as too early.
TEST(ReportDays, DatesAreCheckedAndCounted) {
    for (const char* bad : {"", "2026-2-01", "2026-02-30", "2025-02-29", "2026-13-01", "2026-00-10", "26-12-18",
                            "2026-12-18 ", "2026/12/18", "1899-12-31", "2026-12-1x"})
        EXPECT_FALSE(ParseReportDay(bad)) << bad;
    auto leap = ParseReportDay("2024-02-29");
    ASSERT_TRUE(leap);
    EXPECT_EQ(DayText(AddDays(*leap, 1)), "2024-03-01");
    const ReportDay d{2026, 12, 18};  // a Friday
    // Weekdays count from Sunday as 1, so Friday is 6. The week's Sunday is therefore five days
    // back, 18 - 5 = 13, and a Sunday is its own week's start.
    EXPECT_EQ(WeekDayOf(d), 6);
    EXPECT_EQ(DayText(WeekSunday(d)), "2026-12-13");
    EXPECT_EQ(DayText(WeekSunday(ReportDay{2026, 12, 13})), "2026-12-13");
    EXPECT_EQ(DayText(AddDays(ReportDay{2026, 12, 31}, 1)), "2027-01-01");
}

TEST(ReportDays, EachDayOfARangeIsReadFromItsOwnPeriodsFile) {
    // A week across two months: the daily file of each month answers for its own days only,
    // although the December file holds copies of November's last days.
    auto daily = RangeFiles("./stats/", PeriodType::Daily, ReportDay{2026, 11, 29}, ReportDay{2026, 12, 5});
    // The range is cut at the month's end. The first file's toKey equals the second file's
    // fromKey, and the last toKey is the day after the range, 6 December for a range ending on the
    // 5th. An upper key is thus the first moment no longer wanted.
    ASSERT_EQ(daily.size(), 2u);
    EXPECT_EQ(daily[0].path, "./stats/2026/11/D1126.MDB");
    EXPECT_EQ(daily[0].fromKey, "2026-11-29 00:00:00");
    EXPECT_EQ(daily[0].toKey, "2026-12-01 00:00:00");
    EXPECT_EQ(daily[1].path, "./stats/2026/12/D1226.MDB");
    EXPECT_EQ(daily[1].fromKey, "2026-12-01 00:00:00");
    EXPECT_EQ(daily[1].toKey, "2026-12-06 00:00:00");
    auto weekly = RangeFiles("s/", PeriodType::Weekly, ReportDay{2026, 12, 30}, ReportDay{2027, 1, 4});
    // The file is chosen by the week's Sunday, but the keys keep to the range asked for: the first
    // begins on Wednesday 30 December, not on Sunday the 27th. The second week's Sunday is 3
    // January, so its path moves to the folder for 2027.
    ASSERT_EQ(weekly.size(), 2u);
    EXPECT_EQ(weekly[0].path, "s/2026/W271226.MDB");  // the week of 27 December, filed under its Sunday
    EXPECT_EQ(weekly[0].fromKey, "2026-12-30 00:00:00");
    EXPECT_EQ(weekly[1].path, "s/2027/W030127.MDB");
    EXPECT_EQ(weekly[1].toKey, "2027-01-05 00:00:00");
    // A range whose end lies before its start reads no files, rather than being turned round or
    // reported as an error.
    EXPECT_TRUE(RangeFiles("s/", PeriodType::Monthly, ReportDay{2026, 12, 2}, ReportDay{2026, 12, 1}).empty());
}

// Daily files written by the writers, as the server writes them.
struct DailyFiles {
    // Members are built in this order, and the later ones use the earlier: the log takes the
    // clock, and reportDir takes the directory's path. Destruction runs in reverse, so the
    // directory object outlives the log whose file lies in it.
    test::TempDir dir;
    FakeClock clock{0};
    ServerLog log{clock};
    std::string reportDir = dir.Path() + "/stats/";

    DailyFiles() { OpenServerLog(log, dir.File("mox.log")); }

    // Writes a group's half-hour at `t`: offered, answered, late, abandoned; and its name.
    void Calls(std::time_t t, int group, const char* name, int offered, int answered, int late, int abandoned) {
        // Each call opens its own ReportFile for the period of `t`, so the month of `t` decides
        // which file is written. A failed ASSERT here leaves this function only; the calling test
        // carries on.
        ReportFile f(PeriodType::Daily, log);
        f.reportDir = reportDir;
        ASSERT_GT(OpenPeriod(f, t), 0);
        LineFigures l;
        l.inCall = offered;
        l.noCallAnswer = answered;
        l.noCallABT = late;
        l.abandonCall = abandoned;
        // The final false adds to the row instead of replacing it, so two calls for one group in
        // one half-hour would sum.
        ASSERT_EQ(UpdateSummary(f, group, l, false), Status::Ok);
        // The summary figures carry no name. The name goes in with the group's row, which is why
        // both writes are needed before a view can show it.
        GroupFigures g;
        g.number = group;
        g.name.Set(name);
        ASSERT_EQ(UpdateGroup(f, g, true, false), Status::Ok);
    }
    // Builds the expected path apart from the code under test: December 2026 gives
    // 2026/12/D1226.MDB under reportDir, which must already end in a slash.
    std::string DailyPath(int year, int month) const {
        return reportDir + Format("%04d/%02d/D%02d%02d.MDB", year, month, month, year % 100);
    }
    // Group 0 asks for all groups. The abandoned store's path has to match the one a test writes
    // to, since the view finds the callers through it.
    TextTable View(ReportView v, ReportDay d, int group = 0) const {
        ReportViewRequest r;
        r.view = v;
        r.day = d;
        r.group = group;
        r.reportDir = reportDir;
        r.abandonedStore = dir.File("ACD_Abn.mdb");
        return ReadReportView(r);
    }
};

using Rows = std::vector<std::vector<std::optional<std::string>>>;
// A null cell, which is not the same as "0": a service level without offered calls has no value at
// all.
std::optional<std::string> N() { return std::nullopt; }

TEST(ReportViews, TheDayPerHalfHourAndPerGroup) {
    DailyFiles f;
    f.Calls(LocalTime(2026, 12, 18, 9, 10), 1, "Sales", 4, 3, 1, 1);
    f.Calls(LocalTime(2026, 12, 18, 9, 40), 1, "Sales", 2, 2, 0, 0);
    f.Calls(LocalTime(2026, 12, 18, 9, 50), 2, "Support", 0, 0, 0, 0);  // no call offered: no service level
    f.Calls(LocalTime(2026, 12, 18, 10, 5), 3, "Billing", 3, 0, 0, 5);  // more lost than offered: 0, not below
    f.Calls(LocalTime(2026, 12, 17, 9, 10), 1, "Sales", 9, 9, 0, 0);    // another day

    TextTable half = f.View(ReportView::HalfHours, ReportDay{2026, 12, 18});
    EXPECT_TRUE(half.notes.empty());
    EXPECT_EQ(half.columns, (std::vector<std::string>{"Half hour", "Group", "Name", "Offered", "Answered", "Answered late",
                                                      "Abandoned", "Service level %"}));
    // The service level is the share of offered calls left after the late and the abandoned ones.
    // At 09:00 that is (4 - 1 - 1) / 4 = 50; for Billing, 3 - 0 - 5 is negative and is held at 0.
    EXPECT_EQ(half.rows, (Rows{{"09:00", "1", "Sales", "4", "3", "1", "1", "50"},
                               {"09:30", "1", "Sales", "2", "2", "0", "0", "100"},
                               {"09:30", "2", "Support", "0", "0", "0", "0", N()},
                               {"10:00", "3", "Billing", "3", "0", "0", "5", "0"}}));

    TextTable groups = f.View(ReportView::DayGroups, ReportDay{2026, 12, 18});
    // The day's level is worked out from the summed figures, not averaged from the half-hours: (6
    // - 1 - 1) / 6 gives 66 with the fraction dropped, while the mean of 50 and 100 would be 75.
    EXPECT_EQ(groups.rows, (Rows{{"1", "Sales", "6", "5", "1", "1", "66"},
                                 {"2", "Support", "0", "0", "0", "0", N()},
                                 {"3", "Billing", "3", "0", "0", "5", "0"}}));
    EXPECT_EQ(f.View(ReportView::DayGroups, ReportDay{2026, 12, 18}, 3).rows, (Rows{{"3", "Billing", "3", "0", "0", "5", "0"}}));
    // Headings with a space are quoted, and the null service level leaves the data row ending in a
    // bare comma.
    EXPECT_EQ(TableCsv(f.View(ReportView::DayGroups, ReportDay{2026, 12, 18}, 2)),
              "Group,Name,Offered,Answered,\"Answered late\",Abandoned,\"Service level %\"\n2,Support,0,0,0,0,\n");
}

TEST(ReportViews, AWeekAcrossTwoMonthsCountsEachDayOnce) {
    DailyFiles f;
    // The view is asked for Thursday 3 December, whose week runs from Sunday 29 November to
    // Saturday 5 December. Calls on the 6th fall just outside it.
    f.Calls(LocalTime(2026, 11, 30, 14, 0), 1, "Sales", 10, 8, 1, 2);
    f.Calls(LocalTime(2026, 12, 2, 9, 0), 1, "Sales", 5, 5, 0, 0);
    f.Calls(LocalTime(2026, 12, 6, 9, 0), 1, "Sales", 7, 7, 0, 0);  // the next week
    // A new month's daily file holds copies of the last days of the month before.
    {
        // The December file exists by now because the calls of 2 December created it. Were this
        // copied row counted, 30 November would show up twice or with doubled figures.
        Database db;
        ASSERT_TRUE(OpenDatabase(db, f.DailyPath(2026, 12), DbAccess::ReadWrite).ok());
        ASSERT_TRUE(Execute(db, "INSERT INTO [Summary Report] (datetime, groupNumber, inCall, noCallAnswer, noCallABT, "
                                "noAbandonCall) VALUES ('2026-11-30 14:00:00', 1, 10, 8, 1, 2)")
                        .ok());
    }
    TextTable days = f.View(ReportView::WeekDays, ReportDay{2026, 12, 3});
    EXPECT_EQ(days.rows, (Rows{{"2026-11-30", "1", "Sales", "10", "8", "1", "2", "70"},
                               {"2026-12-02", "1", "Sales", "5", "5", "0", "0", "100"}}));
    EXPECT_EQ(days.files.size(), 2u);
    TextTable week = f.View(ReportView::WeekGroups, ReportDay{2026, 12, 3});
    // Both files add into one row: 10 + 5 offered, 8 + 5 answered, and (15 - 1 - 2) / 15 = 80.
    EXPECT_EQ(week.rows, (Rows{{"1", "Sales", "15", "13", "1", "2", "80"}}));
}

TEST(ReportViews, AMissingOrUnfinishedFileIsANoteNotAFailure) {
    DailyFiles f;
    // The steps of this test take one path through four states in turn: absent, without tables,
    // locked, and not a database. Each step builds on what the one before left on disk.
    TextTable none = f.View(ReportView::HalfHours, ReportDay{2026, 12, 18});
    EXPECT_TRUE(none.rows.empty());
    // The headings are there even without a file, so an empty table can still be shown with its
    // columns.
    EXPECT_EQ(none.columns.size(), 8u);
    ASSERT_EQ(none.notes.size(), 1u);
    EXPECT_EQ(none.notes[0], "There is no report file " + f.DailyPath(2026, 12) + " yet.");
    // A file the server has only begun to make: no tables yet.
    ASSERT_TRUE(MakeDirectories(f.reportDir + "2026/12"));
    {
        Database db;
        ASSERT_TRUE(CreateDatabase(db, f.DailyPath(2026, 12)).ok());
    }
    TextTable half = f.View(ReportView::Agents, ReportDay{2026, 12, 18});
    ASSERT_EQ(half.notes.size(), 1u);
    EXPECT_NE(half.notes[0].find("is still being made"), std::string::npos) << half.notes[0];
    // A file another connection is writing without a write-ahead log: the lock is waited for
    // briefly, then said in words.
    {
        // This connection has to stay alive while the view reads, because its open transaction
        // holds the lock. Leaving write-ahead mode matters too: there an exclusive transaction
        // would not keep readers out, and no lock would be met.
        Database writer;
        ASSERT_TRUE(OpenDatabase(writer, f.DailyPath(2026, 12), DbAccess::ReadWrite).ok());
        ASSERT_TRUE(Execute(writer, "PRAGMA journal_mode=DELETE; CREATE TABLE x (k); BEGIN EXCLUSIVE; INSERT INTO x VALUES (1)").ok());
        TextTable busy = f.View(ReportView::DayGroups, ReportDay{2026, 12, 18});
        ASSERT_EQ(busy.notes.size(), 1u);
        EXPECT_NE(busy.notes[0].find("is being written"), std::string::npos) << busy.notes[0];
    }
    // Not a database at all.
    ASSERT_TRUE(WriteFileAtomic(f.DailyPath(2026, 12), std::string(4096, 'x')));
    TextTable junk = f.View(ReportView::DayGroups, ReportDay{2026, 12, 18});
    ASSERT_EQ(junk.notes.size(), 1u);
    EXPECT_NE(junk.notes[0].find("could not be read"), std::string::npos) << junk.notes[0];
}

TEST(ReportViews, TheDaysAgentsAndTheLastSevenDaysAbandonedCallers) {
    DailyFiles f;
    {
        ReportFile d(PeriodType::Daily, f.log);
        d.reportDir = f.reportDir;
        ASSERT_GT(OpenPeriod(d, LocalTime(2026, 12, 18, 11, 0)), 0);
        // The same figures serve both agents, so whatever is not set again carries over: the
        // second agent also shows 4 calls in and 2:00:00 signed in.
        AgentFigures a;
        a.number = 101;
        a.name.Set("A.Baker");
        a.inCall = 4;
        a.noCallAnswer = 3;
        a.totalInNormalTime = 3725;
        a.totalSigninTime = 7200;
        ASSERT_EQ(UpdateAgent(d, 1, 1, a, true, false), Status::Ok);
        a.number = 102;
        a.name.Set("B.Carter");
        a.noCallAnswer = 0;
        a.totalInNormalTime = 0;
        ASSERT_EQ(UpdateAgent(d, 2, 1, a, true, false), Status::Ok);
    }
    TextTable agents = f.View(ReportView::Agents, ReportDay{2026, 12, 18});
    // Seconds are shown as hours, minutes and seconds: 3725 is 1:02:05. The last column is the
    // mean per answered call, 3725 / 3 = 1241 whole seconds or 0:20:41, and is null when none was
    // answered.
    EXPECT_EQ(agents.rows, (Rows{{"101", "A.Baker", "1", "1", "4", "3", "0", "0", "1:02:05", "2:00:00", "0:00:00", "0:20:41"},
                                 {"102", "B.Carter", "2", "1", "4", "0", "0", "0", "0:00:00", "2:00:00", "0:00:00", N()}}));

    AbandonedStore store;
    store.path = f.dir.File("ACD_Abn.mdb");
    ASSERT_EQ(OpenStore(store, f.log), 1);
    LineNameSource names{[](int) { return std::optional<std::string>("Sales 01"); }, [](int) { return std::string(); }};
    // Seven days ending on 18 December begin at midnight on the 12th. The first two callers, two
    // minutes apart, stand on either side of that limit, and the view lists the newest first.
    for (auto [t, phone] : {std::pair{LocalTime(2026, 12, 11, 23, 59), "01610000001"},   // eight days back
                            std::pair{LocalTime(2026, 12, 12, 0, 1), "01610000002"},
                            std::pair{LocalTime(2026, 12, 18, 17, 30), "0161 \"3\""}}) {
        CallerRecord r;
        r.time = t;
        r.group = 1;
        r.lineGroup = 1;
        r.line = 201;
        r.phone = phone;
        r.waited = 42;
        ASSERT_EQ(StoreCallerRecord(store, r, names, f.log), Status::Ok);
    }
    TextTable abandoned = f.View(ReportView::Abandoned, ReportDay{2026, 12, 18});
    EXPECT_EQ(abandoned.rows, (Rows{{"2026-12-18 17:30:00", "1", "0161 \"3\"", "201", "Sales 01", "42"},
                                    {"2026-12-12 00:01:00", "1", "01610000002", "201", "Sales 01", "42"}}));
    EXPECT_NE(TableCsv(abandoned).find(",\"0161 \"\"3\"\"\","), std::string::npos);
}

// A page that reads while the drain writes: the reader's open query (a read transaction on the
// file) never holds up the pass's commit, and keeps seeing the file as it was when it began.
TEST(ReportRead, AReaderInTheMiddleOfAQueryDoesNotHoldUpTheDrain) {
    test::TempDir dir;
    FakeClock clock{0};
    ServerLog log{clock};
    ReportSet reports{log, dir.Path() + "/stats/"};
    const std::time_t t = LocalTime(2026, 12, 18, 9, 10);
    // Only the daily file is opened, so the writes below go to it directly rather than through the
    // report set.
    ASSERT_GT(OpenPeriod(reports.daily, t), 0);
    LineFigures one;
    one.inCall = 1;
    ASSERT_EQ(UpdateSummary(reports.daily, 1, one, false), Status::Ok);
    ASSERT_EQ(UpdateSummary(reports.daily, 2, one, false), Status::Ok);

    const std::string sql = "SELECT inCall FROM [Summary Report] WHERE groupNumber = 1";
    Database reader;
    ASSERT_TRUE(OpenForReading(reader, reports.daily.path).ok());
    std::vector<std::string> columns;
    std::vector<std::string> seen;
    // Starts as an error so that the check after the query fails if the pass never ran.
    DbStatus drained = DbStatus::Error(kDbGeneralError, "the pass did not run");
    ASSERT_TRUE(ReadTextRows(reader, "SELECT groupNumber, inCall FROM [Summary Report] ORDER BY groupNumber", {}, columns,
                             [&](std::span<const TextCell> row) {
                                 seen.emplace_back(*row[1]);
                                 // The pass runs once, on the first row, while the second row is
                                 // still to come. That row is then delivered after the commit,
                                 // which puts the snapshot to the test.
                                 if (seen.size() == 1) {
                                     BeginDrainPass(reports);
                                     BeginRecord(reports, 1);
                                     EXPECT_EQ(UpdateSummary(reports.daily, 1, one, false), Status::Ok);
                                     EXPECT_EQ(UpdateSummary(reports.daily, 2, one, false), Status::Ok);
                                     EndRecord(reports, true);
                                     drained = EndDrainPass(reports);
                                 }
                                 return true;
                             })
                    .ok());
    EXPECT_TRUE(drained.ok()) << drained.description;
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "1"}));  // the reader's snapshot
    // A new look at the file sees 1 + 1 = 2 for both groups, so the pass did commit although the
    // reader went on seeing 1.
    EXPECT_EQ(test::QueryValue(reports.daily.path, sql).AsInt(), 2);
    EXPECT_EQ(test::QueryValue(reports.daily.path, "SELECT inCall FROM [Summary Report] WHERE groupNumber = 2").AsInt(), 2);
}

}  // namespace
}  // namespace mox
