// The scheduler and the abandoned-call store wired to the accounting and the queue drain:
// caller-number records (kind 2), peak/total resets (kind 3), and the empty rows and line
// names the scheduler takes from the accounting's registries.
#include "accounting/drain_accounting.h"
#include "accounting/registries_at_start.h"
#include "accounting/scheduler_wiring.h"
#include "accounting_fixture.h"
#include "core/queue/pending_queue.h"
#include "db/database.h"
#include "reports/total_report.h"

namespace mox {
namespace {

using test::AccountingFixture;
using test::QueryRows;
using test::QueryValue;
using test::Record;

// Runs the accounting, the report scheduler and the abandoned-call store together over real files
// in a temporary directory, and checks what ends up in their tables. The constructor opens the
// store, sets the report clock and the last rollover to the same start time, registers the groups,
// and only then installs the handlers and connects the scheduler. Some tests queue records and
// drain them; others call AccountCallRecord directly and have to end the pass themselves before
// reading the files. The tests share no state, since each builds its own Wired.
struct Wired : AccountingFixture {
    PendingQueue queue;
    UiLog ui;
    DrainHandlers handlers;
    bool staffed = true;
    explicit Wired(std::time_t start = test::LocalTime(2002, 3, 13, 10, 40)) : AccountingFixture(true, start) {
        // The path has to be set before OpenStore, which gets no other hint of where the file
        // lies.
        reports.abandoned.path = dir.File(kAbandonedStoreName);
        EXPECT_EQ(OpenStore(reports.abandoned, log), 1);
        SetReportClock(reports.reportClock, now);
        reports.lastRollOver = now;
        for (int g = 1; g <= 50; ++g) AddGroup(acc, g);
        InstallAccountingHandlers(handlers, acc);
        // The callback captures this and reads staffed at each call, so a test can change the flag
        // later, but the fixture must stay at its address while the scheduler is connected.
        ConnectScheduler(reports, acc, [this] { return staffed; });
        // Both install calls fill the same handler table, so one Drain serves call records as well
        // as caller and reset records.
        InstallReportStoreHandlers(handlers, reports);
        ui.echoStdout = false;
        OpenUiLog(ui);
    }
    void Caller(std::time_t t, int group, int line, const char* phone) {
        PendingRecord r;
        SetRecordKind(r, kKindCallerRecord);
        SetRecordTimeStamp(r, static_cast<int32_t>(t));
        WriteI32(r, caller::kGroup, group);
        r.bytes[caller::kLineGroup] = 1;
        WriteI32(r, caller::kLine, line);
        // The digits are copied without a terminator, so phone has to fit the record's phone
        // field.
        std::memcpy(r.bytes + caller::kPhone, phone, std::strlen(phone));
        // The wait is the same for every caller record; the store test looks for this 42 in the
        // waited column.
        WriteI16(r, caller::kWaited, 42);
        ASSERT_EQ(Enqueue(queue, r), 0);
    }
    std::vector<std::string> Lines() {
        uint64_t next = 0;
        return UiLogLines(ui, 0, &next);
    }
};

TEST(SchedulerWiring, CallerRecordsReachTheStoreWithTheirLineNames) {
    Wired w;
    ASSERT_EQ(Enqueue(w.queue, PackCallRecord(Record(SIGNIN_LINE, 2, 1, 33, 0, 0), static_cast<int32_t>(w.now))), 0);
    w.Caller(w.now + 5, 2, 33, "01619460001");
    w.Caller(w.now + 5, 2, 1000, "01619460002");  // the same group and second
    w.Caller(w.now + 6, 3, 55, "01619460003");
    EXPECT_EQ(Drain(w.queue, w.ui, w.handlers), 4u);
    auto lines = w.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "Mar-13-02 10:40:05 - CLID Info > Success");
    EXPECT_EQ(lines[3], "Mar-13-02 10:40:06 - CLID Info > Success");
    EXPECT_EQ(TransactionDepth(w.reports.abandoned.db), 0) << "the pass's rows are committed";

    auto rows = QueryRows(w.reports.abandoned.path,
                          "SELECT datetime, groupNumber, phone, lineNumber, lineName, waited FROM [Abandon Report] "
                          "ORDER BY datetime, groupNumber");
    // Rows are told apart by second and group. The second caller of group 2 at 10:40:05 moves to
    // 10:40:06, where the caller of group 3 does not stand in its way, so all three rows survive.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0].AsText(), "2002-03-13 10:40:05");
    EXPECT_EQ(rows[0][2].AsText(), "01619460001");
    EXPECT_EQ(rows[0][4].AsText(), std::string(w.acc.lines.at(0).name.View())) << "the accumulation's name";
    EXPECT_EQ(rows[0][5].AsInt(), 42);
    EXPECT_EQ(rows[1][0].AsText(), "2002-03-13 10:40:06") << "moved to the group's next free second";
    EXPECT_EQ(rows[1][1].AsInt(), 2);
    EXPECT_EQ(rows[1][3].AsInt(), 232);
    EXPECT_EQ(rows[1][4].AsText(), "NON_MON");
    EXPECT_EQ(rows[2][4].AsText(), w.acc.names.lineName(55)) << "the configuration's name";
    EXPECT_EQ(w.Count("Update CLID - Line 55 does not exist"), 1u);
    EXPECT_EQ(w.Count("Update CLID - Line 33 does not exist"), 0u);
}

TEST(SchedulerWiring, ResetRecordsAndTheEmptyRowsOfANewHour) {
    Wired w;
    ASSERT_EQ(Enqueue(w.queue, PackCallRecord(Record(SIGNIN_LINE, 2, 1, 33, 0, 0), static_cast<int32_t>(w.now))), 0);
    ASSERT_EQ(Enqueue(w.queue, PackCallRecord(Record(ABANDONCALL, 2, 1, 33, 0, kNoAgent, 10, 0, 2),
                                              static_cast<int32_t>(w.now + 60))),
              0);
    EXPECT_EQ(Drain(w.queue, w.ui, w.handlers), 2u);
    // The total report is computed from the day's file after the first pass, so that the reset has
    // a count of 1 to clear.
    ASSERT_EQ(ComputeDailyTotalReport(w.reports.daily, w.now), Status::Ok);
    const char* running = "SELECT inCall FROM [Total Report] WHERE type = 1 AND groupNumber = 2";
    ASSERT_EQ(QueryValue(w.Daily(), running).AsInt(), 1);

    ASSERT_EQ(Enqueue(w.queue, PackPeakTotalReset({2, 0, 0}, static_cast<int32_t>(w.now + 70))), 0);
    // The hour record of 11:00 moves the report clock: the new hour gets its empty rows.
    ASSERT_EQ(Enqueue(w.queue, PackCallRecord(Record(HELP_CALL, 0, 0, 0, 0, 0), static_cast<int32_t>(w.now + 1200))), 0);
    EXPECT_EQ(Drain(w.queue, w.ui, w.handlers), 2u);
    auto lines = w.Lines();
    EXPECT_EQ(lines.at(2), "Mar-13-02 10:41:10 - Reset Peak/Total");
    EXPECT_EQ(QueryValue(w.Daily(), running).AsInt(), 0);
    auto newHour = QueryRows(w.Hourly(), "SELECT abandonCall FROM [Line Report] WHERE lineNumber = 33 AND "
                                         "datetime = '2002-03-13 11:00:00'");
    ASSERT_EQ(newHour.size(), 1u) << "an empty row for the registered line";
    EXPECT_EQ(newHour[0][0].AsInt(), 0);
    // The start of 10:40 plus 1200 seconds is 11:00:00, the stamp of the last record drained.
    EXPECT_EQ(w.reports.reportClock.time, w.now + 1200);
}

// A record older than the report clock across a month end: agent 101 signs in at 23:59:30 on
// 31 January, agent 102 at midnight, then a record of 23:59:50 arrives. The report files roll
// back to January and forward again, but no sign-in period starts before its agent signed in.
TEST(SchedulerWiring, ALateRecordAcrossAMonthEndStartsNoSignInPeriodEarlier) {
    using test::LocalTime;
    Wired w(LocalTime(2027, 1, 31, 23, 59, 0));
    // The records bypass the queue and reach the accounting in call order. The late one must
    // return Ok like the others.
    auto at = [&](std::time_t t, const CallRecord& r) { EXPECT_EQ(AccountCallRecord(w.acc, r, t), Status::Ok); };
    at(LocalTime(2027, 1, 31, 23, 59, 30), Record(SIGNIN_AGENT, 1, 0, 0, 1, 101));
    at(LocalTime(2027, 1, 31, 23, 59, 30), Record(AGENT_FIRST_SIGN_IN, 0, 0, 0, 0, 101));
    at(LocalTime(2027, 2, 1, 0, 0, 0), Record(SIGNIN_AGENT, 1, 0, 0, 1, 102));
    at(LocalTime(2027, 2, 1, 0, 0, 0), Record(AGENT_FIRST_SIGN_IN, 0, 0, 0, 0, 102));
    // This is the late record: it is stamped ten seconds before the midnight already accounted,
    // and its 20 seconds reach back exactly to agent 101's sign-in at 23:59:30.
    at(LocalTime(2027, 1, 31, 23, 59, 50), Record(AGENT_IDLE_TIME, 0, 0, 0, 1, 101, 20));
    at(LocalTime(2027, 2, 1, 0, 0, 20), Record(SIGOUT_AGENT, 1, 0, 0, 1, 102));
    at(LocalTime(2027, 2, 1, 0, 0, 20), Record(AGENT_LAST_SIGN_OUT, 0, 0, 0, 0, 102));
    // Without a drain the test must end the pass itself, before other connections read the files.
    ASSERT_TRUE(EndDrainPass(w.reports));

    // An open sign-in period has a null end; IFNULL turns it into an empty text that can be
    // compared.
    const std::string rows = "SELECT agentNum, datetime, IFNULL(datetimeEnd, '') FROM [Detail Agent Report] "
                             "ORDER BY agentNum, datetime";
    const std::string jan = w.dir.Path() + "/stats/2027/01/", feb = w.dir.Path() + "/stats/2027/02/";
    for (const std::string& file : {jan + "D0127.MDB", jan + "M0127.MDB"}) {
        SCOPED_TRACE(file);
        auto january = QueryRows(file, rows);
        ASSERT_FALSE(january.empty());
        EXPECT_EQ(january[0][1].AsText(), "2027-01-31 23:59:30");
        // The period is cut at the month's last second, and its continuation starts at 00:00:00 in
        // the February file.
        EXPECT_EQ(january[0][2].AsText(), "2027-01-31 23:59:59");
        for (auto& r : january) {
            EXPECT_EQ(r[0].AsInt(), 101) << "agent 102 was signed in in February only";
            // Comparing as text works because the fixed-width year-to-second format sorts in time
            // order.
            EXPECT_GE(r[1].AsText(), "2027-01-31 23:59:30") << "no row starts before the sign-in";
        }
    }
    auto february = QueryRows(feb + "D0227.MDB", rows);
    ASSERT_EQ(february.size(), 2u);
    EXPECT_EQ(february[0][1].AsText(), "2027-02-01 00:00:00");
    EXPECT_EQ(february[0][2].AsText(), "") << "101 is still signed in";
    EXPECT_EQ(february[1][0].AsInt(), 102);
    EXPECT_EQ(february[1][1].AsText(), "2027-02-01 00:00:00");
    EXPECT_EQ(february[1][2].AsText(), "2027-02-01 00:00:20");
    EXPECT_EQ(w.Count("Update Detail Agent: "), 0u) << w.Log();
}

// A restart within the hour: the accounting of the new run learns the lines and the agents still
// signed in from the rows of the open files, and the next hour's empty rows carry them on.
TEST(SchedulerWiring, ARestartCarriesOnTheRowsOfTheDay) {
    using test::LocalTime;
    Wired w;
    // The accounting is a parameter here because the test feeds two of them, w.acc before the
    // restart and again after it.
    auto at = [&](Accounting& acc, std::time_t t, const CallRecord& r) { EXPECT_EQ(AccountCallRecord(acc, r, t), Status::Ok); };
    at(w.acc, w.now, Record(SIGNIN_AGENT, 1, 0, 0, 1, 5));
    at(w.acc, w.now, Record(AGENT_FIRST_SIGN_IN, 0, 0, 0, 0, 5));
    at(w.acc, w.now, Record(SIGNIN_AGENT, 2, 0, 0, 1, 6));
    at(w.acc, w.now, Record(AGENT_FIRST_SIGN_IN, 0, 0, 0, 0, 6));
    at(w.acc, w.now + 5, Record(ANSWERCALL, 1, 1, 17, 1, 5, 3, 30));
    at(w.acc, w.now + 9, Record(ANSWERCALL, 2, 1, 1000, 1, 6, 3, 30));
    at(w.acc, w.now + 60, Record(SIGOUT_AGENT, 2, 0, 0, 1, 6));
    at(w.acc, w.now + 60, Record(AGENT_LAST_SIGN_OUT, 0, 0, 0, 0, 6));
    ASSERT_TRUE(EndDrainPass(w.reports));

    // The new run: empty registries over the same open files.
    Accounting again{w.reports, w.log, ConfigDatabases{w.dir.Path(), &w.log, &w.clock}};
    ReloadTimeBins(again);
    // The groups are not learned from the files by this test; they are added by hand, before the
    // rows are registered.
    for (int g = 1; g <= 50; ++g) AddGroup(again, g);
    RegisterRowsOfOpenFiles(again);
    ASSERT_EQ(again.lines.size(), 1u) << "the pseudo-line 1000 is not registered";
    EXPECT_EQ(again.lines[0].number, 17);
    EXPECT_EQ(again.lines[0].group, 1);
    ASSERT_EQ(again.agents.size(), 1u) << "agent 6 had signed out";
    EXPECT_EQ(again.agents[0].number, 5);
    ASSERT_EQ(again.periods.size(), 1u);
    // The period keeps its original sign-in time, not the time of the restart.
    EXPECT_EQ(again.periods[0].start, w.now);

    // The fixture had connected the scheduler to w.acc. Connecting it to the new accounting makes
    // the empty rows of the next hour come from the registries just rebuilt.
    ConnectScheduler(w.reports, again, [] { return true; });
    const std::time_t next = LocalTime(2002, 3, 13, 11, 0, 5);
    at(again, next, Record(AGENT_IDLE_TIME, 0, 0, 0, 1, 5, 40));
    ASSERT_TRUE(EndDrainPass(w.reports));
    const std::string hour = "2002-03-13 11:00:00";
    for (const std::string& file : {w.Hourly(), w.Daily()}) {
        SCOPED_TRACE(file);
        const bool hourly = file == w.Hourly();
        EXPECT_EQ(QueryValue(file, "SELECT count(*) FROM [Line Report] WHERE lineNumber = 17 AND datetime = ?",
                             {hourly ? hour : std::string("2002-03-13 00:00:00")})
                      .AsInt(),
                  1);
    }
    EXPECT_EQ(QueryValue(w.Hourly(), "SELECT count(*) FROM [Agent Report] WHERE agentNum = 5 AND datetime = ?", {hour})
                  .AsInt(),
              1);
    EXPECT_EQ(QueryValue(w.Hourly(), "SELECT count(*) FROM [Agent Report] WHERE agentNum = 6 AND datetime = ?", {hour})
                  .AsInt(),
              0);
    EXPECT_EQ(QueryValue(w.Daily(), "SELECT freeTime FROM [Detail Agent Report] WHERE agentNum = 5").AsInt(), 40)
        << "the open sign-in period goes on";
    EXPECT_EQ(w.Count("has not first signed in yet"), 0u) << w.Log();
}

// Another program holding a file's write lock (an open transaction in a sqlite3 shell, a
// backup) fails the whole pass, once, and keeps its records; nothing is dropped record by
// record, and once the lock goes the next pass writes them all.
TEST(SchedulerWiring, AFileAnotherProgramHoldsLockedKeepsThePassForLater) {
    // Each round locks one of the two files and leaves the other free, so a pass must fail as a
    // whole whichever file is held.
    for (const bool store : {true, false}) {
        SCOPED_TRACE(store ? "the abandoned-call store" : "the day's report file");
        Wired w;
        Database holder;
        ASSERT_TRUE(OpenDatabase(holder, store ? w.reports.abandoned.path : w.reports.daily.path, DbAccess::ReadWrite).ok());
        ASSERT_TRUE(Execute(holder, "BEGIN EXCLUSIVE").ok());
        ASSERT_EQ(Enqueue(w.queue, PackCallRecord(Record(SIGNIN_LINE, 2, 1, 33, 0, 0), static_cast<int32_t>(w.now))), 0);
        // The callers are one second apart, so no row has to move to a free second.
        for (int i = 0; i < 20; ++i) w.Caller(w.now + 5 + i, 2, 33, "01619460001");
        // Nothing counts as drained: the sign-in and the 20 caller records all stay queued for the
        // next pass.
        EXPECT_EQ(Drain(w.queue, w.ui, w.handlers), 0u);
        std::string shown;  // the UI log wraps its long lines
        for (const std::string& line : w.Lines()) shown += line;
        EXPECT_NE(shown.find("Unable to commit 21 records"), std::string::npos) << shown;
        EXPECT_NE(shown.find("database is locked"), std::string::npos) << shown;
        // One message at most for 21 records: the lock is reported for the pass, not for each
        // record.
        EXPECT_LE(w.Count("locked"), 1u) << w.Log();

        ASSERT_TRUE(Execute(holder, "ROLLBACK").ok());
        CloseDatabase(holder);
        EXPECT_EQ(Drain(w.queue, w.ui, w.handlers), 21u);
        // Exactly 20 rows means that the failed pass left none behind. A leftover would not clash
        // with its repeat, which would move to a later second and raise the count.
        EXPECT_EQ(QueryRows(w.reports.abandoned.path, "SELECT datetime FROM [Abandon Report]").size(), 20u);
    }
}

}  // namespace
}  // namespace mox
