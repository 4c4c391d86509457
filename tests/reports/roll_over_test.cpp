// The report scheduler driven by record time stamps: the start of the report store, the
// report clock and the roll-over of the files at each period change.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/file.h"
#include "reports/scheduler.h"
#include "reports/total_report.h"
#include "support/report_reader.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using test::LocalTime;
using test::QueryRows;
using test::QueryValue;

// A report store in a temporary working directory, as the server keeps it: "./stats/",
// "ACD_Abn.mdb", "moxstate.ini" and "mox.log" all relative to it.
struct Scheduler {
    // Members are destroyed in reverse order, so the directory outlives the logs and reports kept
    // in it. The logs take the clock and the reports take the server log, so this order of
    // declaration is also the order in which they must be built.
    test::TempDir dir;
    std::string oldCwd;
    FakeClock clock;
    Logs logs{clock};
    ReportSet reports{logs.server};
    bool staffed = true;
    int hourlyEmptyRows = 0, dailyEmptyRows = 0;
    // One agent's open sign-in period. The hook hands over the stored fields themselves, and the
    // month-change test relies on the visitor writing the new start back into the entry.
    struct Period {
        int agent;
        std::string name;
        std::time_t start;
    };
    std::vector<Period> periods;

    // The working directory must change before Start(), because the store, the state file and the
    // log are opened by relative paths. If getcwd fails, "." stands in, which makes the later
    // chdir back a step that stays in place. The hooks capture this, so a Scheduler must not be
    // copied or moved while they are in use.
    explicit Scheduler(std::time_t now) : clock(now) {
        char buf[4096];
        oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
        EXPECT_EQ(chdir(dir.Path().c_str()), 0);
        reports.hooks.systemStaffed = [this] { return staffed; };
        reports.hooks.writeEmptyRows = [this](ReportFile& f) {
            // Counts the calls of the hook, not the rows. A file of a kind other than Hourly
            // counts as daily.
            ++(f.kind == PeriodType::Hourly ? hourlyEmptyRows : dailyEmptyRows);
        };
        reports.hooks.signInPeriods = [this](const SchedulerHooks::SignInVisitor& visit) {
            for (Period& p : periods) visit(p.agent, p.name, p.start);
        };
    }
    // The reports go first, since they were built on the server log, and the log is closed while
    // the directory is still current. Returning to the old directory comes last, so that the
    // temporary one is no longer in use when the dir member is destroyed, and a second Scheduler
    // in the same test starts from the original place.
    ~Scheduler() {
        CloseReports(reports);
        CloseServerLog(logs.server);
        EXPECT_EQ(chdir(oldCwd.c_str()), 0);
    }
    int Start() { return StartReports(reports, logs, clock); }
    // A record arrives: the clock has moved on to its time stamp.
    void Record(std::time_t t) {
        // Both clocks move: the one that stands for the system time and, through
        // AdvanceReportClock, the one of the reports. A time of 0 therefore sets the fake clock to
        // 0 even where the report clock stays.
        clock.SetSeconds(t);
        AdvanceReportClock(reports, t);
    }
    std::string Log() const { return dir.Read("mox.log"); }
    // The search resumes one character after each hit, so overlapping occurrences would count too.
    // The file is read anew on each call.
    size_t Count(const std::string& text) const {
        std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
    // Writes the same inCall to the group's line row and to its total, so that a test can check
    // both tables against one number. A failed ASSERT leaves only this helper; the calling test
    // goes on.
    void Line(int group, int inCall) {
        LineFigures l;
        l.number = 1;
        l.name.Set("Ln01");
        l.inCall = inCall;
        ASSERT_EQ(UpdateLine(reports, group, 1, l, true, false), Status::Ok);
        TotalFigures t;
        t.groupNumber = group;
        t.inCall = inCall;
        ASSERT_EQ(UpdateTotalReport(reports, t, false), Status::Ok);
    }
};

// Without a stored last-exit time the report clock starts at the given time. 10:10 lies in the
// half hour from 10:00, while the daily interval goes back to midnight; the file names carry month
// and year, 0302 for March 2002.
TEST(StartReports, OpensTheStoreAndTheFilesOfTheStartTime) {
    Scheduler s(LocalTime(2002, 3, 14, 10, 10));
    ASSERT_EQ(s.Start(), 1);
    EXPECT_EQ(s.reports.reportClock.time, LocalTime(2002, 3, 14, 10, 10));
    EXPECT_EQ(s.reports.lastRollOver, LocalTime(2002, 3, 14, 10, 10));
    EXPECT_NE(s.Log().find("MOXServer starting on 02/03/14 10:10."), std::string::npos);
    EXPECT_TRUE(FileExists("ACD_Abn.mdb"));
    EXPECT_TRUE(FileExists("stats/2002/03/H0302.MDB"));
    EXPECT_TRUE(FileExists("stats/2002/03/D0302.MDB"));
    EXPECT_EQ(s.reports.daily.intervalText, "2002-03-14 00:00:00");
    EXPECT_EQ(s.reports.daily.halfHourText, "2002-03-14 10:00:00");
}

// The stored last-exit time wins over the system clock. Each case has its own block so that the
// first Scheduler has restored the working directory before the second one saves that directory
// and changes it.
TEST(StartReports, LastExitTimeBeforeTheClockAndBefore1971) {
    {
        Scheduler s(LocalTime(2002, 3, 14, 10, 10));
        // Must come after the Scheduler is built, when its directory is current, and before
        // Start(), which reads the value.
        SaveLastExit(LocalTime(2002, 3, 11, 15, 0));
        ASSERT_EQ(s.Start(), 1);
        EXPECT_EQ(s.reports.reportClock.time, LocalTime(2002, 3, 11, 15, 0));
        EXPECT_EQ(s.reports.daily.intervalText, "2002-03-11 00:00:00");
    }
    {
        Scheduler s(LocalTime(2002, 3, 14, 10, 10));
        // A time before 1971 still gives the result 1. Only the report files stay closed; the
        // abandoned-call table opens as usual.
        SaveLastExit(LocalTime(1970, 6, 1));
        ASSERT_EQ(s.Start(), 1) << "ready, without report files";
        EXPECT_FALSE(IsOpen(s.reports.daily));
        EXPECT_FALSE(FileExists("stats"));
        EXPECT_TRUE(IsOpen(s.reports.abandoned.table));
    }
}

TEST(StartReports, FailsWhenTheStoreOrAFileCannotBeOpened) {
    {
        Scheduler s(LocalTime(2002, 3, 14, 10, 10));
        // A directory under the store's name makes the opening fail, because it can't be opened as
        // a database file.
        ASSERT_TRUE(MakeDirectories("ACD_Abn.mdb"));
        EXPECT_EQ(s.Start(), -1);
        EXPECT_NE(s.Log().find("Unable to open database file, ACD_Abn.mdb. "), std::string::npos);
    }
    {
        Scheduler s(LocalTime(2002, 3, 14, 10, 10));
        s.dir.Write("stats", "an ordinary file where the report directory should be");
        EXPECT_EQ(s.Start(), -1);
    }
}

// At 10:40 only the half hour changes, from 10:00 to 10:30, so the hourly file gets no empty rows.
// At 11:05 the half hour and the hour both change, and the hook runs once for the hour.
TEST(AdvanceReportClock, HalfHourThenHour) {
    Scheduler s(LocalTime(2002, 3, 14, 10, 10));
    ASSERT_EQ(s.Start(), 1);
    s.Record(LocalTime(2002, 3, 14, 10, 40));
    EXPECT_EQ(s.reports.daily.halfHourText, "2002-03-14 10:30:00");
    EXPECT_EQ(s.reports.hourly.intervalText, "2002-03-14 10:00:00");
    EXPECT_EQ(s.hourlyEmptyRows, 0);
    s.Record(LocalTime(2002, 3, 14, 11, 5));
    EXPECT_EQ(s.reports.daily.halfHourText, "2002-03-14 11:00:00");
    EXPECT_EQ(s.reports.hourly.intervalText, "2002-03-14 11:00:00");
    EXPECT_EQ(s.reports.daily.intervalText, "2002-03-14 00:00:00");
    EXPECT_EQ(s.hourlyEmptyRows, 1);
    EXPECT_EQ(s.dailyEmptyRows, 0);
    s.staffed = false;
    // Exactly 12:00 already belongs to the new hour, so an hour change does take place here. The
    // counter stays at 1 only because staffed is false.
    s.Record(LocalTime(2002, 3, 14, 12, 0));
    EXPECT_EQ(s.hourlyEmptyRows, 1) << "no empty hourly rows while the system is not staffed";
    EXPECT_EQ(s.reports.reportClock.time, LocalTime(2002, 3, 14, 12, 0));
    s.Record(0);
    EXPECT_EQ(s.reports.reportClock.time, LocalTime(2002, 3, 14, 12, 0)) << "a time of 0 does nothing";
}

TEST(AdvanceReportClock, RecordOlderThanTheClockIsLoggedAndMovesTheClockBack) {
    Scheduler s(LocalTime(2002, 3, 14, 10, 40));
    ASSERT_EQ(s.Start(), 1);
    s.Record(LocalTime(2002, 3, 14, 10, 10));
    // The year in this message is counted from 1900, so 2002 appears as 102, unlike the two-digit
    // 02 of the start-up message.
    EXPECT_NE(s.Log().find("Out of order packet: prev = 102/03/14 10:40:00, cur = 102/03/14 10:10:00"),
              std::string::npos)
        << s.Log();
    // The older time is taken over, not refused: after the message the report clock stands at
    // 10:10, half an hour before its start.
    EXPECT_EQ(s.reports.reportClock.time, LocalTime(2002, 3, 14, 10, 10));
}

// The step from 23:50 to 00:05 crosses a half hour, an hour and a day at once, but neither a week
// nor a month. The two groups bring 5 and 2 calls, so a sum over both must be 7 and group 3 alone
// must stay at 5.
TEST(AdvanceReportClock, EndOfDayRollsTheDayIntoTheWeekAndTheMonth) {
    Scheduler s(LocalTime(2002, 3, 14, 23, 50));  // a Thursday
    ASSERT_EQ(s.Start(), 1);
    s.Line(3, 5);
    s.Line(4, 2);
    // The writes are finished off as one pass before the next record moves the clock, the same
    // order as in the other roll-over tests that write figures.
    ASSERT_TRUE(EndDrainPass(s.reports));
    s.Record(LocalTime(2002, 3, 15, 0, 5));

    const std::string daily = "stats/2002/03/D0302.MDB";
    EXPECT_EQ(s.reports.daily.intervalText, "2002-03-15 00:00:00");
    EXPECT_EQ(s.dailyEmptyRows, 1);
    // The end of the day is also the end of an hour, so each of the two files gets its empty rows
    // once.
    EXPECT_EQ(s.hourlyEmptyRows, 1);
    // The finished day's running totals (Thursday, weekday 5) in the daily file.
    EXPECT_EQ(QueryValue(daily, "SELECT inCall FROM [Total Report] WHERE type = 1 AND groupNumber = 0 AND weekDay = 5")
                  .AsInt(),
              7);
    // The weekly and monthly files, summed from the daily file.
    const std::string weekly = "stats/2002/W100302.MDB", monthly = "stats/2002/03/M0302.MDB";
    // The weekly file is named after the Sunday that begins the week: Thursday 14 March lies in
    // the week of 10 March, hence W100302. The daily file holds one line row for each group, and
    // both must reach the sum.
    EXPECT_EQ(QueryValue(weekly, "SELECT sum(inCall) FROM [Line Report]").AsInt(), 7);
    EXPECT_EQ(QueryValue(monthly, "SELECT sum(inCall) FROM [Line Report]").AsInt(), 7);
    // Type 0 is the period total of a group, in contrast to the running total of type 1 read above
    // and the peak of type 2.
    EXPECT_EQ(QueryValue(weekly, "SELECT inCall FROM [Total Report] WHERE type = 0 AND groupNumber = 3").AsInt(), 5);
    EXPECT_EQ(QueryValue(monthly, "SELECT datetimeEnd FROM [Report]").AsText(), "2002-03-31 23:59:59");
    EXPECT_EQ(s.Count("Updating Weekly Report (02/03/10 00:00 - 02/03/16 23:59)."), 1u);
    EXPECT_EQ(s.Count("Updating Monthly Report (02/03/01 00:00 - 02/03/31 23:59)."), 1u);
    EXPECT_EQ(ReadLastExit(), LocalTime(2002, 3, 15, 0, 5)) << "the new day is stored as the last-exit time";
    EXPECT_TRUE(FileExists("ACD_Abn.mdb.bak")) << "the abandoned-call store was cleaned";
    // The weekly and monthly files are open only for the time of the roll-over, so code that needs
    // them later has to open them itself.
    EXPECT_FALSE(IsOpen(s.reports.weekly));
    EXPECT_FALSE(IsOpen(s.reports.monthly));
    // A sum step that fails rolls back and logs it. The absence of that text shows that the
    // figures above do not come from a partly failed run.
    EXPECT_EQ(s.Log().find("rolling back"), std::string::npos) << s.Log();
}

TEST(AdvanceReportClock, SundayStartsANewWeeklyFileThatCarriesTheTotals) {
    Scheduler s(LocalTime(2002, 3, 16, 23, 50));  // a Saturday
    ASSERT_EQ(s.Start(), 1);
    s.Line(3, 5);
    ASSERT_TRUE(EndDrainPass(s.reports));
    // Saturday 16 March ends the week of 10 March, so this record both completes the old weekly
    // file and begins W170302.
    s.Record(LocalTime(2002, 3, 17, 0, 5));
    ASSERT_TRUE(FileExists("stats/2002/W170302.MDB"));
    const std::string next = "stats/2002/W170302.MDB";
    EXPECT_EQ(QueryValue(next, "SELECT inCall FROM [Total Report] WHERE type = 0 AND groupNumber = 3").AsInt(), 5);
    EXPECT_EQ(QueryValue(next, "SELECT numDays FROM [Total Report] WHERE type = 1 AND groupNumber = 3").AsInt(), 1)
        << "the week's running total was computed before the new file took it over";
    // Only the "Total Report" is carried into the new week. Line rows belong to the week in which
    // they were summed and must not appear again.
    EXPECT_EQ(QueryValue(next, "SELECT count(*) FROM [Line Report]").AsInt(), 0);
}

// 31 December 2004 is a Friday and 1 January 2005 a Saturday, so year and month change while the
// week of Sunday 26 December goes on. The weekly file therefore stays in the 2004 directory, and
// the last day of December must still be added to it.
TEST(AdvanceReportClock, NewYearOpensTheFilesOfJanuaryButNoNewWeek) {
    Scheduler s(LocalTime(2004, 12, 31, 23, 50));  // a Friday
    ASSERT_EQ(s.Start(), 1);
    s.Line(3, 5);
    ASSERT_TRUE(EndDrainPass(s.reports));
    s.Record(LocalTime(2005, 1, 1, 0, 5));
    EXPECT_NE(s.reports.daily.path.find("2005/01/D0105.MDB"), std::string::npos);
    EXPECT_NE(s.reports.hourly.path.find("2005/01/H0105.MDB"), std::string::npos);
    EXPECT_TRUE(FileExists("stats/2005/01/M0105.MDB"));
    EXPECT_TRUE(FileExists("stats/2004/W261204.MDB"));
    EXPECT_EQ(QueryValue("stats/2004/W261204.MDB", "SELECT sum(inCall) FROM [Line Report]").AsInt(), 5);
    EXPECT_EQ(s.reports.daily.intervalText, "2005-01-01 00:00:00");
    EXPECT_EQ(QueryValue(s.reports.daily.path, "SELECT inCall FROM [Total Report] WHERE groupNumber = 3").AsInt(), 5)
        << "the new daily file carries the old one's totals";
}

// The weekday rises from Thursday to Friday, so comparing weekdays alone would show no new week.
// The Sundays tell the difference: 20 December for the old date and 27 December for the new one.
// As the new week begins in 2026, its file also lies in that year's directory.
TEST(AdvanceReportClock, AJumpOverTheYearEndFromAThursdayStartsTheNewWeek) {
    // A server switched off over the holidays: Thursday 24 December to Friday 1 January.
    Scheduler s(LocalTime(2026, 12, 24, 18, 0));
    ASSERT_EQ(s.Start(), 1);
    s.Line(3, 5);
    ASSERT_TRUE(EndDrainPass(s.reports));
    s.Record(LocalTime(2027, 1, 1, 9, 0));
    const std::string old = "stats/2026/W201226.MDB", next = "stats/2026/W271226.MDB";
    ASSERT_TRUE(FileExists(next)) << "the week of 27 December is begun";
    EXPECT_EQ(QueryValue(old, "SELECT numDays FROM [Total Report] WHERE type = 1 AND groupNumber = 3").AsInt(), 1)
        << "the old week got its running total";
    EXPECT_EQ(QueryValue(next, "SELECT inCall FROM [Total Report] WHERE type = 0 AND groupNumber = 3").AsInt(), 5)
        << "the new week carries the old one's totals";
    EXPECT_EQ(QueryValue(next, "SELECT count(*) FROM [Line Report]").AsInt(), 0);
}

TEST(AdvanceReportClock, LastExitThreeDaysOldRollsTheDayOnce) {
    Scheduler s(LocalTime(2002, 3, 14, 9, 0));
    SaveLastExit(LocalTime(2002, 3, 11, 15, 0));  // a Monday
    ASSERT_EQ(s.Start(), 1);
    // Stored under Monday 11 March, because the report clock still stands at the last-exit time
    // although the system clock shows Thursday.
    s.Line(3, 4);
    ASSERT_TRUE(EndDrainPass(s.reports));
    // The clock jumps three days in one step. The roll-over runs once for the day that was open,
    // not once for each day passed, so the weekly sum stays at 4 and the running total bears the
    // date of 11 March.
    s.Record(LocalTime(2002, 3, 14, 9, 5));
    EXPECT_EQ(s.Count("Updating Weekly Report (02/03/10 00:00 - 02/03/16 23:59)."), 1u);
    EXPECT_EQ(s.Count("Updating Monthly Report"), 1u);
    EXPECT_EQ(s.reports.daily.intervalText, "2002-03-14 00:00:00");
    EXPECT_EQ(QueryValue("stats/2002/03/D0302.MDB",
                         "SELECT datetime FROM [Total Report] WHERE type = 1 AND groupNumber = 3")
                  .AsText(),
              "2002-03-11 00:00:00");
    EXPECT_EQ(QueryValue("stats/2002/W100302.MDB", "SELECT sum(inCall) FROM [Line Report]").AsInt(), 4);
}

// A sign-in that spans the month end is split in two. April's row is closed at the last second of
// the month, and a new row opens at midnight on 1 May.
TEST(AdvanceReportClock, MonthChangeClosesAndRestartsTheSignInPeriods) {
    Scheduler s(LocalTime(2002, 4, 30, 23, 50));
    ASSERT_EQ(s.Start(), 1);
    // The entry names the same agent and start as the row written below, so that list and table
    // describe one and the same period.
    s.periods.push_back({10, "Alice", LocalTime(2002, 4, 30, 8, 0)});
    DetailAgentFigures first;
    first.startTime = LocalTime(2002, 4, 30, 8, 0);
    first.number = 10;
    first.name.Set("Alice");
    ASSERT_EQ(UpdateDetailAgent(s.reports, first, false, false), Status::Ok);
    ASSERT_TRUE(EndDrainPass(s.reports));
    s.Record(LocalTime(2002, 5, 1, 0, 5));

    auto april = QueryRows("stats/2002/04/D0402.MDB", "SELECT datetime, datetimeEnd FROM [Detail Agent Report]");
    ASSERT_EQ(april.size(), 1u);
    EXPECT_EQ(april[0][0].AsText(), "2002-04-30 08:00:00");
    EXPECT_EQ(april[0][1].AsText(), "2002-04-30 23:59:59");
    auto may = QueryRows("stats/2002/05/D0502.MDB",
                         "SELECT datetime, datetimeEnd FROM [Detail Agent Report] ORDER BY datetime");
    ASSERT_EQ(may.size(), 2u) << "April's last row, copied, and the new month's";
    EXPECT_EQ(may[1][0].AsText(), "2002-05-01 00:00:00");
    EXPECT_EQ(s.periods[0].start, LocalTime(2002, 5, 1));
}

// The last two arguments of ResetPeakTotal choose the figures and the file: 1 clears the peak and
// 0 the running total; 0 is the daily file, 1 the weekly and 2 the monthly. Each reset is checked
// together with the figure that must stay.
TEST(ResetPeakTotal, DailyWeeklyMonthlyOrNothing) {
    Scheduler s(LocalTime(2002, 3, 14, 23, 50));
    ASSERT_EQ(s.Start(), 1);
    s.Line(5, 8);
    ASSERT_TRUE(EndDrainPass(s.reports));
    s.Record(LocalTime(2002, 3, 15, 0, 5));  // the period totals reach the weekly and monthly files
    // Their running totals and peaks are made at the end of the week and of the month.
    for (ReportFile* f : {&s.reports.weekly, &s.reports.monthly}) {
        ASSERT_GT(OpenPeriod(*f, s.clock.NowSeconds()), 0);
        ASSERT_EQ(ComputeDailyTotalReport(*f, s.clock.NowSeconds()), Status::Ok);
        ClosePeriod(*f);
    }
    const char* peak = "SELECT inCall FROM [Total Report] WHERE type = 2 AND groupNumber = 5";
    const char* running = "SELECT inCall FROM [Total Report] WHERE type = 1 AND groupNumber = 5";
    ASSERT_EQ(QueryValue("stats/2002/W100302.MDB", peak).AsInt(), 8);

    ResetPeakTotal(s.reports, 5, 1, 1);
    EXPECT_EQ(QueryValue("stats/2002/W100302.MDB", peak).AsInt(), 0);
    EXPECT_EQ(QueryValue("stats/2002/W100302.MDB", running).AsInt(), 8);
    // The reset closes the weekly file again after use.
    EXPECT_FALSE(IsOpen(s.reports.weekly));
    ResetPeakTotal(s.reports, 5, 0, 2);
    EXPECT_EQ(QueryValue("stats/2002/03/M0302.MDB", running).AsInt(), 0);
    EXPECT_EQ(QueryValue("stats/2002/03/M0302.MDB", peak).AsInt(), 8);
    ResetPeakTotal(s.reports, 5, 1, 0);
    EXPECT_EQ(QueryValue("stats/2002/03/D0302.MDB", peak).AsInt(), 0);
    ResetPeakTotal(s.reports, 5, 0, 7);
    EXPECT_EQ(QueryValue("stats/2002/03/D0302.MDB", running).AsInt(), 8) << "file 7 does nothing";
}

}  // namespace
}  // namespace mox
