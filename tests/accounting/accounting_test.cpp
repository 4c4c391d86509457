// The accounting of call records into the registries and the report rows.
#include "accounting_fixture.h"

namespace mox {
namespace {

using test::AccountingFixture;
using test::QueryRows;
using test::QueryValue;
using test::Record;

TEST(TimeBins, WaitsFallIntoTheBinOfTheFirstThresholdTheyDoNotExceed) {
    ReportFigures f;
    // Both tables get the thresholds 20, 40, 60, 80, 100 and 120, so one list of cases serves
    // answered and abandoned calls.
    for (int i = 0; i < 6; ++i) f.ansTime[i] = f.abnTime[i] = 20 * (i + 1);
    // A wait equal to a threshold still belongs to its bin: 20 is in bin 0 and 21 in bin 1. Waits
    // above the sixth threshold share bin 6, and a negative wait lands in bin 0.
    struct Case {
        int wait, bin;
    } cases[] = {{0, 0}, {20, 0}, {21, 1}, {40, 1}, {100, 4}, {120, 5}, {121, 6}, {100000, 6}, {-5, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(AnswerBin(f, c.wait), c.bin) << c.wait;
        EXPECT_EQ(AbandonBin(f, c.wait), c.bin) << c.wait;
    }
}

TEST(TimeBins, ReadFromTheConfigurationOrTheDefaults) {
    AccountingFixture f;
    // The fixture has already loaded the bins once, so these are the values of a newly created
    // configuration. Entry 6 has no threshold, as it stands for waits beyond the last one.
    EXPECT_EQ(f.acc.figures.ansTime[0], 20);
    EXPECT_EQ(f.acc.figures.abnTime[5], 120);
    EXPECT_EQ(f.acc.figures.ansTime[6], 0);
    {
        // The inner scope ends this connection before the reload opens the same file.
        Database db;
        ASSERT_TRUE(OpenDatabase(db, f.dir.File("ACDConfig.mdb"), DbAccess::ReadWrite));
        ASSERT_TRUE(Execute(db, "UPDATE MANAGER_STATUS_BIN SET answer_bin01 = '1:30', abandon_bin06 = '2'"));
    }
    ReloadTimeBins(f.acc);
    // The text '1:30' is minutes and seconds: 1 * 60 + 30 = 90.
    EXPECT_EQ(f.acc.figures.ansTime[0], 90);
    EXPECT_EQ(f.acc.figures.abnTime[5], 120);
    // The reload writes the thresholds into the report rows.
    EXPECT_EQ(QueryValue(f.Hourly(), "SELECT ansTime0 FROM Report").AsInt(), 90);
    EXPECT_EQ(QueryValue(f.Daily(), "SELECT ansTime0 FROM Report").AsInt(), 90);
    {
        Database db;
        ASSERT_TRUE(OpenDatabase(db, f.dir.File("ACDConfig.mdb"), DbAccess::ReadWrite));
        // Without the table the reload cannot read anything and has to overwrite the 90 from
        // before with the default 20, not keep it.
        ASSERT_TRUE(Execute(db, "DROP TABLE MANAGER_STATUS_BIN"));
    }
    ReloadTimeBins(f.acc);
    EXPECT_EQ(f.acc.figures.ansTime[0], 20);
    EXPECT_EQ(f.Count("> Unable to read time bin from database. Using default"), 1u);
}

TEST(Registries, UnregisteredLineIsLoggedOnceAndRegistered) {
    AccountingFixture f;
    // A call that waited 25 seconds and talked for 100, with no agent named. It is accounted twice
    // so that the second pass meets the line the first one registered.
    const CallRecord answer = Record(ANSWERCALL, 2, 1, 17, 0, kNoAgent, 25, 100);
    EXPECT_EQ(f.Account(answer), Status::Ok);
    EXPECT_EQ(f.Account(answer), Status::Ok);
    EXPECT_EQ(f.Count("> Update Line - Line 17 has not been added yet"), 1u);
    ASSERT_EQ(f.acc.lines.size(), 1u);
    EXPECT_EQ(f.acc.lines[0].name.View(), "Ln17");
    auto row = QueryRows(f.Hourly(),
                         "SELECT lineName, inCall, noCallAnswer, noAnsOther, totalHoldNormalTime, totalInNormalTime, "
                         "totalLineBusyTime, ansCallBin1 FROM [Line Report] WHERE lineNumber = 17")
                   .at(0);
    EXPECT_EQ(row[0].AsText(), "Ln17");
    EXPECT_EQ(row[1].AsInt(), 2);
    EXPECT_EQ(row[2].AsInt(), 2);
    EXPECT_EQ(row[3].AsInt(), 2);  // answered without an agent
    // Two calls of 25 and 100 seconds give 50 seconds of waiting, 200 of talk and 250 of line busy
    // time, which is the sum of both. A wait of 25 lies above 20 and not above 40, so both calls
    // are in bin 1.
    EXPECT_EQ(row[4].AsInt(), 50);
    EXPECT_EQ(row[5].AsInt(), 200);
    EXPECT_EQ(row[6].AsInt(), 250);
    EXPECT_EQ(row[7].AsInt(), 2);
    // Answered without an agent: no agent row.
    EXPECT_EQ(QueryValue(f.Hourly(), "SELECT count(*) FROM [Agent Report]").AsInt(), 0);
    // The line's totals and summary in the daily file.
    auto total = QueryRows(f.Daily(), "SELECT inCall, answer, answerTime, weekDay FROM [Total Report] WHERE groupNumber = 2").at(0);
    EXPECT_EQ(total[0].AsInt(), 2);
    EXPECT_EQ(total[1].AsInt(), 2);
    EXPECT_EQ(total[2].AsInt(), 50);
    // 13 March 2002 was a Wednesday, which is day 4 when Sunday is day 1.
    EXPECT_EQ(total[3].AsInt(), 4);
    EXPECT_EQ(QueryValue(f.Daily(), "SELECT totalHoldTime FROM [Summary Report] WHERE groupNumber = 2").AsInt(), 50);
}

TEST(Registries, PseudoLinesKeepTheirNamesAndNoEntry) {
    AccountingFixture f;
    // A wait of 130 is above the last threshold of 120, so the abandoned call belongs in bin 6.
    EXPECT_EQ(f.Account(Record(ABANDONCALL, 2, 1, kNoLine, 0, kNoAgent, 130, 0, 2)), Status::Ok);
    // The report row is written although the registry stays empty; for these lines the name does
    // not come from a registry entry.
    EXPECT_TRUE(f.acc.lines.empty());
    auto row = QueryRows(f.Hourly(), "SELECT lineName, abandonCall, totalAbandonTime, abnCallBin6 FROM [Line Report]").at(0);
    EXPECT_EQ(row[0].AsText(), "NON_MON");
    EXPECT_EQ(row[1].AsInt(), 1);
    EXPECT_EQ(row[2].AsInt(), 130);
    EXPECT_EQ(row[3].AsInt(), 1);
    EXPECT_EQ(f.Count("has not been added yet"), 0u);
}

// Each of the CC's pseudo-lines, 1000 to 1003, has its fixed name; the numbers around them are
// ordinary lines that get registered.
TEST(Registries, EveryPseudoLineHasItsOwnName) {
    const struct {
        int line;
        const char* name;
        bool registered;
    } cases[] = {{999, "Ln999", true},   {1000, "NON_MON", false}, {1001, "GP_TRNS", false},
                 {1002, "AG_TRNS", false}, {1003, "ZTL", false},   {1004, "Ln1004", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A new fixture for each line keeps the registry size and the log count down to what this
        // one record caused.
        AccountingFixture f;
        EXPECT_EQ(f.Account(Record(ABANDONCALL, 2, 1, c.line, 0, kNoAgent, 30, 0, 2)), Status::Ok);
        EXPECT_EQ(QueryValue(f.Hourly(), "SELECT lineName FROM [Line Report] WHERE lineNumber = ?", {c.line}).AsText(),
                  c.name);
        EXPECT_EQ(QueryValue(f.Hourly(), "SELECT abandonCall FROM [Line Report] WHERE lineNumber = ?", {c.line}).AsInt(),
                  1);
        EXPECT_EQ(f.acc.lines.size(), c.registered ? 1u : 0u);
        // Worked out from the number and not from the flag registered, because the two differ for
        // 1004: it is no pseudo-line, so it is logged, yet it is not in the registry.
        const bool pseudo = c.line >= 1000 && c.line <= 1003;
        EXPECT_EQ(f.Count("has not been added yet"), pseudo ? 0u : 1u);
    }
}

TEST(Registries, AgentInTwoGroupsGetsBothRowsUpdated) {
    AccountingFixture f;
    EXPECT_EQ(f.Account(Record(SIGNIN_AGENT, 2, 0, 0, 1, 5)), Status::Ok);
    EXPECT_EQ(f.Account(Record(SIGNIN_AGENT, 3, 0, 0, 1, 5)), Status::Ok);
    // The registry holds one entry for each pair of agent and group, so the same agent appears
    // twice.
    ASSERT_EQ(f.acc.agents.size(), 2u);
    // The record names group 2, but the 40 busy seconds are expected in the rows of both groups,
    // as the agent is busy in each of them.
    EXPECT_EQ(f.Account(Record(AGENT_BUSY_TIME_ONLY, 2, 0, 0, 1, 5, 0, 40)), Status::Ok);
    auto rows = QueryRows(f.Hourly(), "SELECT groupNumber, totalBusyTime, noTxcall FROM [Agent Report] WHERE agentNum = 5 "
                                      "ORDER BY groupNumber");
    ASSERT_EQ(rows.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rows[i][0].AsInt(), 2 + i);
        EXPECT_EQ(rows[i][1].AsInt(), 40);
        EXPECT_EQ(rows[i][2].AsInt(), 1);
    }
    // The busy record's detail row needs a first sign-in.
    EXPECT_EQ(f.Count("> Update Detail Agent - Agent 5 has not first signed in yet"), 1u);
    EXPECT_EQ(QueryValue(f.Daily(), "SELECT count(*) FROM [Detail Agent Report]").AsInt(), 0);

    // Signing out of group 3 removes that entry and leaves the one for group 2.
    EXPECT_EQ(f.Account(Record(SIGOUT_AGENT, 3, 0, 0, 1, 5)), Status::Ok);
    ASSERT_EQ(f.acc.agents.size(), 1u);
    EXPECT_EQ(f.acc.agents[0].group, 2);
}

TEST(Registries, SignedInTimeOfASignOutDoesNotBringTheAgentBack) {
    AccountingFixture f;
    EXPECT_EQ(f.Account(Record(SIGNIN_AGENT, 3, 0, 0, 1, 8)), Status::Ok);
    // The sign-out reports the remainder of the signed-in time right after removing the agent.
    EXPECT_EQ(f.Account(Record(SIGOUT_AGENT, 3, 0, 0, 1, 8)), Status::Ok);
    // Follows the sign-out directly, which is what lets the 25 seconds reach the row without
    // registering the agent again.
    EXPECT_EQ(f.Account(Record(AGENT_SIGNIN_TIME, 3, 0, 0, 1, 8, 0, 25)), Status::Ok);
    EXPECT_TRUE(f.acc.agents.empty());
    EXPECT_EQ(f.Count("has not been added yet"), 0u);
    EXPECT_EQ(QueryValue(f.Hourly(), "SELECT totalSigninTime FROM [Agent Report] WHERE agentNum = 8").AsInt(), 25);
    // Signed-in time of an agent that was never registered registers it, as any figure does.
    EXPECT_EQ(f.Account(Record(AGENT_SIGNIN_TIME, 3, 0, 0, 1, 9, 0, 60)), Status::Ok);
    // Agent 9 has no sign-out just before it, so the usual path for an unknown agent applies: one
    // log line and a new entry.
    EXPECT_EQ(f.Count("> Update Agent - Agent 9 has not been added yet"), 1u);
    EXPECT_EQ(f.acc.agents.size(), 1u);
}

// An agent's last sign-out reports, after the records that take it out of the registry and end
// its sign-in period, the busy or wrap-up time it was in: both reach the group's agent row and
// the period's detail row, and the agent stays out of the registry.
TEST(Registries, LastSignOutAccountsTheBusyOrWrapUpTimeItEnds) {
    // Each case pairs the closing record with the column it must reach in the agent row and in the
    // detail row. The wrap-up case is an answered call on the wrap-up line with no wait and no
    // talk time.
    const struct {
        const char* state;
        CallRecord last;
        const char* agentColumn;
        const char* detailColumn;
    } cases[] = {{"busy", Record(AGENT_BUSY_TIME_ONLY, 3, 0, 0, 1, 8, 0, 40), "totalBusyTime", "busyTime"},
                 {"wrap-up", Record(ANSWERCALL, 3, 0, kWrapUpLine, 1, 8), "totalWrapupTime", "wrapupTime"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        AccountingFixture f;
        const std::time_t start = f.now;
        CallRecord last = c.last;
        // Record cannot set this field, so both cases get it here; the busy case already carries
        // its own 40 as talk time. Either way the column that is checked must show 40.
        last.wrapUpTime = 40;
        // Opens the sign-in period at the start time. Without it there would be no detail row for
        // the closing record to reach.
        EXPECT_EQ(AccountCallRecord(f.acc, Record(AGENT_FIRST_SIGN_IN, 0, 0, 0, 0, 8), start), Status::Ok);
        EXPECT_EQ(f.Account(Record(SIGNIN_AGENT, 3, 0, 0, 1, 8)), Status::Ok);
        // The order from here on is what is tested: leaving the group, the signed-in time, the end
        // of the period, and then the record of the state that ended.
        EXPECT_EQ(f.Account(Record(SIGOUT_AGENT, 3, 0, 0, 1, 8)), Status::Ok);
        EXPECT_EQ(f.Account(Record(AGENT_SIGNIN_TIME, 3, 0, 0, 1, 8, 0, 600)), Status::Ok);
        // 600 seconds after 10:40:00 gives the 10:50:00 expected as the end of the detail row.
        EXPECT_EQ(AccountCallRecord(f.acc, Record(AGENT_LAST_SIGN_OUT, 0, 0, 0, 0, 8), start + 600), Status::Ok);
        EXPECT_EQ(f.Account(last), Status::Ok);
        EXPECT_TRUE(f.acc.agents.empty());
        // Neither log line may appear: the closing record must find its rows by way of the
        // sign-out, not by registering the agent or by missing a period.
        EXPECT_EQ(f.Count("has not been added yet"), 0u);
        EXPECT_EQ(f.Count("has not first signed in yet"), 0u);
        EXPECT_EQ(QueryValue(f.Hourly(), std::string("SELECT ") + c.agentColumn +
                                             " FROM [Agent Report] WHERE agentNum = 8 AND groupNumber = 3")
                      .AsInt(),
                  40);
        auto d = QueryRows(f.Daily(), std::string("SELECT datetimeEnd, ") + c.detailColumn + " FROM [Detail Agent Report]");
        // A single row shows that the late record was added to the period that had just ended and
        // did not start another.
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0][0].AsText(), "2002-03-13 10:50:00");
        EXPECT_EQ(d[0][1].AsInt(), 40);

        // Once another record has come between, the sign-out is over: the same figures find
        // no row of the agent, as for any agent that is not signed in.
        EXPECT_EQ(f.Account(Record(GROUP_BUSY_TIME, 3, 0, 0, 0, 0, 0, 30)), Status::Ok);
        EXPECT_EQ(f.Account(Record(AGENT_IDLE_TIME, 0, 0, 0, 1, 8, 45)), Status::Ok);
        EXPECT_EQ(f.Count("> Update Detail Agent - Agent 8 has not first signed in yet"), 1u);
    }
}

TEST(Registries, InvalidNumbersAreRefusedWithTheirLine) {
    AccountingFixture f;
    // These three call the registries directly, each with a number just outside its range. They
    // return nothing that is checked, so the log and the empty registries are the evidence.
    SignInAgent(f.acc, 2, 1, 1000);
    AddLine(f.acc, 2, 1, 0);
    AddGroup(f.acc, 51);
    // The record is accounted as Ok although group 60 is refused: a number a registry turns down
    // is logged and does not fail the record.
    EXPECT_EQ(f.Account(Record(GROUP_BUSY_TIME, 60, 0, 0, 0, 0, 0, 30)), Status::Ok);
    StartSignInPeriod(f.acc, 1000, f.now);
    EXPECT_TRUE(f.acc.agents.empty());
    EXPECT_TRUE(f.acc.lines.empty());
    EXPECT_TRUE(f.acc.groups.empty());
    EXPECT_TRUE(f.acc.periods.empty());
    for (const char* line : {"> Sign In Agent - Invalid Agent Number 1000", "> Add Line - Invalid Line Number 0",
                             "> Add Group - Invalid Group Number 51", "> Update Group - Invalid Group Number 60",
                             "> Sign In Agent First - Invalid Agent Number 1000"})
        EXPECT_EQ(f.Count(line), 1u) << line;
    // Failures of the record itself.
    EXPECT_EQ(f.Account(Record(OVERFLOWCALL, 2, 0, 17, 0, 5)), Status::Failed);
    EXPECT_EQ(f.Account(Record(INFORMATION_CHANGE, 0, 0, 0, 0, 0, 0, 0, 1)), Status::Failed);
}

TEST(Registries, SignInPeriodWritesTheDetailRowFromStartToEnd) {
    AccountingFixture f;
    const std::time_t start = f.now;
    EXPECT_EQ(AccountCallRecord(f.acc, Record(AGENT_FIRST_SIGN_IN, 0, 0, 0, 0, 12), start), Status::Ok);
    EXPECT_EQ(f.Account(Record(SIGNIN_AGENT, 2, 0, 0, 1, 12)), Status::Ok);
    // Waited 10 seconds and talked for 60, with two class flags combined, so one call has to count
    // in several columns at once.
    CallRecord answered = Record(ANSWERCALL, 2, 0, 0, 1, 12, 10, 60, kClassAfterAlarm | kClassHelpCall);
    answered.wrapUpTime = 15;
    EXPECT_EQ(f.Account(answered), Status::Ok);
    // Idle time travels in the wait field of the record, and comes out as freeTime.
    CallRecord idle = Record(AGENT_IDLE_TIME, 0, 0, 0, 1, 12, 45);
    EXPECT_EQ(f.Account(idle), Status::Ok);
    // The last sign-out closes the period, which takes it off the list of open periods while its
    // row stays in the daily file.
    EXPECT_EQ(AccountCallRecord(f.acc, Record(AGENT_LAST_SIGN_OUT, 0, 0, 0, 0, 12), start + 600), Status::Ok);
    EXPECT_TRUE(f.acc.periods.empty());

    auto d = QueryRows(f.Daily(), "SELECT datetime, datetimeEnd, agentName, inCall, inCallTime, wrapupTime, freeTime, "
                                  "outCall FROM [Detail Agent Report]");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0][0].AsText(), "2002-03-13 10:40:00");
    EXPECT_EQ(d[0][1].AsText(), "2002-03-13 10:50:00");
    EXPECT_EQ(d[0][2].AsText(), "Ag12");
    EXPECT_EQ(d[0][3].AsInt(), 1);
    EXPECT_EQ(d[0][4].AsInt(), 60);
    EXPECT_EQ(d[0][5].AsInt(), 15);
    EXPECT_EQ(d[0][6].AsInt(), 45);
    EXPECT_TRUE(d[0][7].IsNull());  // never added to: stays null

    auto a = QueryRows(f.Hourly(), "SELECT inCall, noCallAD, noHelpcall, totalHelpTime, totalWrapupTime, ansCallBin0, "
                                   "noCallABT FROM [Agent Report] WHERE agentNum = 12")
                 .at(0);
    // The one call is counted as answered and once for each of its two flags. Its 60 seconds of
    // talk are also its help time, and a wait of 10 is within the first threshold of 20, hence bin
    // 0.
    EXPECT_EQ(a[0].AsInt(), 1);
    EXPECT_EQ(a[1].AsInt(), 1);
    EXPECT_EQ(a[2].AsInt(), 1);
    EXPECT_EQ(a[3].AsInt(), 60);
    EXPECT_EQ(a[4].AsInt(), 15);
    EXPECT_EQ(a[5].AsInt(), 1);
    EXPECT_EQ(a[6].AsInt(), 0);
}

TEST(Registries, AccountRecordWithoutSingleBusyHasNoTalkTime) {
    AccountingFixture f;
    AccountRecord r;
    r.group = 2;
    r.agentSubgroup = 1;
    r.agent = 5;
    r.account = 321;
    r.accountName.Set("Acme account number one");  // 16 characters and the terminator fit the record
    // The count in the record is not added as it stands: a 7 here shows as 1 in the row, so each
    // update counts once.
    r.noAccountBusy = 7;
    // With this at zero the 90 seconds of talk time below must not reach the row.
    r.noSingleAccountBusy = 0;
    r.totalTalkTime = 90;
    uint8_t body[kAccountRecordSize];
    // Encoding and decoding first shows that the record's byte form keeps the values the row is
    // then built from.
    EncodeAccountRecord(r, body);
    AccountRecord decoded = DecodeAccountRecord(body);
    EXPECT_EQ(decoded.agent, 5);
    EXPECT_EQ(decoded.account, 321);
    EXPECT_EQ(decoded.totalTalkTime, 90);
    EXPECT_EQ(UpdateAccountRow(f.acc, decoded), Status::Ok);
    auto row = QueryRows(f.Hourly(), "SELECT accountNumber, accountName, noAccountBusy, noSingleAccountBusy, "
                                     "totalTalkTime FROM [Account Report]")
                   .at(0);
    EXPECT_EQ(row[0].AsInt(), 321);
    // The first 16 characters of the longer name, blanks included.
    EXPECT_EQ(row[1].AsText(), "Acme account num");
    EXPECT_EQ(row[2].AsInt(), 1);
    EXPECT_EQ(row[3].AsInt(), 0);
    EXPECT_EQ(row[4].AsInt(), 0);

    // The same record with a non-zero single count, so now the talk time is taken as well.
    decoded.noSingleAccountBusy = 4;
    EXPECT_EQ(UpdateAccountRow(f.acc, decoded), Status::Ok);
    row = QueryRows(f.Daily(), "SELECT noAccountBusy, noSingleAccountBusy, totalTalkTime FROM [Account Report]").at(0);
    // The second update brings this to 2, while the other two columns hold what the second one
    // alone added: 1 and 90. Reading the daily file here and the hourly file before shows that
    // both are written.
    EXPECT_EQ(row[0].AsInt(), 2);
    EXPECT_EQ(row[1].AsInt(), 1);
    EXPECT_EQ(row[2].AsInt(), 90);
}

TEST(Registries, GroupsRegisteredAtStartHaveTheirRowsAndNames) {
    // The demo configuration supplies the group names that are checked below.
    AccountingFixture f(true);
    for (int g = 1; g <= 50; ++g) AddGroup(f.acc, g);
    EXPECT_EQ(f.acc.groups.size(), 50u);
    EXPECT_EQ(QueryValue(f.Hourly(), "SELECT count(*) FROM [Group Report]").AsInt(), 50);
    EXPECT_EQ(QueryValue(f.Hourly(), "SELECT groupName FROM [Group Report] WHERE groupNumber = 50").AsText(), "Skill50");
    // A second start within the same hour finds the rows and writes nothing new, logs nothing.
    for (int g = 1; g <= 50; ++g) AddGroup(f.acc, g);
    // Registering a group twice neither adds an entry nor, as the next check shows, a row.
    EXPECT_EQ(f.acc.groups.size(), 50u);
    EXPECT_EQ(QueryValue(f.Daily(), "SELECT count(*) FROM [Group Report]").AsInt(), 50);
    EXPECT_EQ(f.Count("Update Group"), 0u);

    // Class 1 puts the 30 seconds into the time during which the lines were busy; class 0, in the
    // system record below, goes to the agents' columns.
    EXPECT_EQ(f.Account(Record(GROUP_BUSY_TIME, 4, 0, 0, 0, 0, 0, 30, 1)), Status::Ok);
    EXPECT_EQ(QueryValue(f.Hourly(), "SELECT totalTimeAllLineBusy FROM [Group Report] WHERE groupNumber = 4").AsInt(), 30);
    EXPECT_EQ(f.Account(Record(SYSTEM_BUSY_TIME, 0, 0, 0, 0, 0, 0, 12, 0)), Status::Ok);
    auto rep = QueryRows(f.Hourly(), "SELECT allAgentBusyCount, totalTimeAllAgentBusy FROM Report").at(0);
    EXPECT_EQ(rep[0].AsInt(), 1);
    EXPECT_EQ(rep[1].AsInt(), 12);
}

TEST(Registries, InformationChangeRegistersTheMostSpecificNumber) {
    AccountingFixture f;
    // The last argument is the class: 1 adds what the record names and 0 removes it. Here the line
    // subgroup 2 of group 4 is the most specific number given.
    EXPECT_EQ(f.Account(Record(INFORMATION_CHANGE, 4, 2, 0, 0, 0, 0, 0, 1)), Status::Ok);
    ASSERT_EQ(f.acc.lineSubgroups.size(), 1u);
    EXPECT_EQ(f.acc.lineSubgroups[0].subgroup, 2);
    EXPECT_EQ(QueryValue(f.Hourly(), "SELECT lineSubgroupName FROM [Line Subgroup Report]").AsText(), "LnGp02");
    EXPECT_EQ(f.Account(Record(INFORMATION_CHANGE, 4, 2, 33, 0, 0, 0, 0, 1)), Status::Ok);
    EXPECT_EQ(f.acc.lines.size(), 1u);
    EXPECT_EQ(f.acc.lineSubgroups.size(), 1u);
    // The same numbers as the first record with class 0 take the subgroup out again.
    EXPECT_EQ(f.Account(Record(INFORMATION_CHANGE, 4, 2, 0, 0, 0, 0, 0, 0)), Status::Ok);
    EXPECT_TRUE(f.acc.lineSubgroups.empty());
    // Busy figures for a subgroup that was never added register it.
    EXPECT_EQ(f.Account(Record(AGENT_GROUP_BUSY_TIME, 4, 0, 0, 3, 0, 0, 20)), Status::Ok);
    EXPECT_EQ(f.Count("> Update Agent Group - Agent Group 3 has not been added yet"), 1u);
    // The 20 seconds that caused the registration are not lost: they are already in the new row.
    EXPECT_EQ(QueryValue(f.Daily(), "SELECT totalTimeAllAgentBusy FROM [Agent Subgroup Report] WHERE agentSubgroupNumber = 3")
                  .AsInt(),
              20);
}

TEST(Registries, RoutingFiguresTakeTreeAndNodeNames) {
    AccountingFixture f(true);
    // Routing records reuse the fields of a call: the group field holds the tree number, the wait
    // field the 14 seconds and the class the route, where 3 counts in the acd column.
    EXPECT_EQ(f.Account(Record(AA_CALL_SUMMARY, 1, 0, 0, 0, 0, 14, 0, 3)), Status::Ok);
    // For a detail record the agent field holds the node number, here node 2 of tree 1.
    EXPECT_EQ(f.Account(Record(AA_CALL_DETAIL, 1, 0, 0, 0, 2)), Status::Ok);
    auto route = QueryRows(f.Daily(), "SELECT tableNumber, tableName, inCall, acd, waitTime, message FROM [Customer Route Report]").at(0);
    EXPECT_EQ(route[0].AsInt(), 1);
    EXPECT_FALSE(route[1].AsText().empty());
    EXPECT_EQ(route[2].AsInt(), 1);
    EXPECT_EQ(route[3].AsInt(), 1);
    EXPECT_EQ(route[4].AsInt(), 14);
    // The column of a route the call did not take is left null in a new row.
    EXPECT_TRUE(route[5].IsNull());
    auto node = QueryRows(f.Daily(), "SELECT tableNumber, nodeNumber, count FROM [Node Traffic Report]").at(0);
    EXPECT_EQ(node[0].AsInt(), 1);
    EXPECT_EQ(node[1].AsInt(), 2);
    EXPECT_EQ(node[2].AsInt(), 1);
}

// Records built by a client carry whatever it sent: sums never wrap, numbers at the ends of
// their range never overflow, and a negative time is refused.
TEST(OutsideNumbers, SumsClampAndNegativeTimesAreRefused) {
    AccountingFixture f(true);
    // The minimum is written as a subtraction because 2147483648 does not fit a 32-bit int, and
    // the minus sign would be applied after the literal is read.
    constexpr int32_t kMax = 2147483647, kMin = -2147483647 - 1;
    // Waiting and talk add up to 4000000000 within a single call, already above the maximum of
    // 2147483647. The second call then pushes the separate waiting and talk sums over it too.
    ASSERT_EQ(f.Account(Record(ANSWERCALL, 1, 1, 17, 1, 5, 2000000000, 2000000000)), Status::Ok);
    ASSERT_EQ(f.Account(Record(ANSWERCALL, 1, 1, 17, 1, 5, 2000000000, 2000000000)), Status::Ok);
    for (const std::string& file : {f.Hourly(), f.Daily()}) {
        auto line = QueryRows(file, "SELECT totalLineBusyTime, totalHoldNormalTime, totalInNormalTime FROM "
                                    "[Line Report] WHERE lineNumber = 17").at(0);
        for (auto& v : line) EXPECT_EQ(v.AsInt(), kMax) << file;
    }
    // The group's total is kept apart from the line's row, so its clamping is checked for itself.
    EXPECT_EQ(QueryValue(f.Daily(), "SELECT inCallDuration FROM [Total Report] WHERE groupNumber = 1").AsInt(), kMax);

    // The ends of the range in the numbers that name routing trees and nodes: looked up without
    // overflow, then refused by the columns they do not fit.
    EXPECT_EQ(f.Account(Record(AA_CALL_SUMMARY, kMax, 0, 0, 0, 0, kMax, 0, 3)), Status::Failed);
    EXPECT_EQ(f.Account(Record(AA_CALL_SUMMARY, kMin, 0, 0, 0, 0)), Status::Failed);
    EXPECT_EQ(f.Account(Record(AA_CALL_DETAIL, kMax, 0, 0, 0, kMax)), Status::Failed);
    EXPECT_EQ(f.Account(Record(AA_CALL_DETAIL, 1, 0, 0, 0, kMin)), Status::Failed);
    // One overflow line for each of the four records above shows that they failed at the column
    // and not earlier.
    EXPECT_EQ(f.Count("Numeric field overflow"), 4u) << f.Log();

    // A negative wait, the lowest possible talk time and a negative wait in a routing record: the
    // check covers both time fields and more than one record type.
    for (const CallRecord& bad : {Record(ANSWERCALL, 1, 1, 18, 1, 5, -5, 10), Record(OUTCALL, 1, 1, 18, 0, 0, 0, kMin),
                                  Record(AA_CALL_SUMMARY, 1, 0, 0, 0, 0, -1)}) {
        EXPECT_EQ(f.Account(bad), Status::Failed);
    }
    EXPECT_EQ(f.Count("Call Info - Invalid Time"), 3u) << f.Log();
    EXPECT_EQ(QueryValue(f.Daily(), "SELECT count(*) FROM [Line Report] WHERE lineNumber = 18").AsInt(), 0);
}

// The route class of a customer-route record picks the one column it counts in; a class the
// table has no column for counts the call only.
TEST(Registries, EveryRouteClassCountsInItsOwnColumn) {
    // The position in this list is the class number, in the same order as the columns selected
    // below.
    const char* const columns[] = {"disconnect", "abandon", "message", "acd", "transfer", "recept", "default"};
    // Runs one past the last column: class 7 matches no index from 0 to 6, so its call must show
    // in inCall and waitTime and leave the seven route columns null.
    for (int cls = 0; cls <= 7; ++cls) {
        SCOPED_TRACE(cls);
        // An empty report for each class is needed for the null checks, since a count from an
        // earlier class would still be in the row.
        AccountingFixture f(true);
        EXPECT_EQ(f.Account(Record(AA_CALL_SUMMARY, 1, 0, 0, 0, 0, 14, 0, cls)), Status::Ok);
        // The name default is quoted because it is a reserved word in SQL.
        auto row = QueryRows(f.Daily(), "SELECT inCall, waitTime, disconnect, abandon, message, acd, transfer, recept, "
                                        "\"default\" FROM [Customer Route Report] WHERE tableNumber = 1")
                       .at(0);
        EXPECT_EQ(row[0].AsInt(), 1);
        EXPECT_EQ(row[1].AsInt(), 14);
        for (int c = 0; c < 7; ++c) {
            // A new row leaves the columns the call did not count in null.
            if (c == cls)
                EXPECT_EQ(row[2 + c].AsInt(), 1) << columns[c];
            else
                EXPECT_TRUE(row[2 + c].IsNull()) << columns[c];
        }
    }
}

}  // namespace
}  // namespace mox
