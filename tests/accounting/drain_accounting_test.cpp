// Call records the way the server handles them: enqueued as pending records, drained on the
// UI thread into real report files, read back by another connection.
#include "accounting/drain_accounting.h"
#include "accounting_fixture.h"
#include "core/queue/pending_queue.h"

namespace mox {
namespace {

using test::AccountingFixture;
using test::QueryRows;
using test::QueryValue;
using test::Record;

// Runs the accounting behind a real queue and drain: a test enqueues packed records with Put, one
// Drain call passes them in queue order through the handlers installed here, and the results are
// read from the UI log and the report files. The last test leaves the queue out and calls the pass
// hooks itself, with the records handed straight to the accounting.
struct DrainFixture : AccountingFixture {
    PendingQueue queue;
    UiLog ui;
    DrainHandlers handlers;
    DrainFixture() : AccountingFixture(true) {
        for (int g = 1; g <= 50; ++g) AddGroup(acc, g);
        InstallAccountingHandlers(handlers, acc);
        ui.echoStdout = false;
        OpenUiLog(ui);
    }
    // The ASSERT returns from Put alone, so after a refused record the test is marked failed but
    // still runs on.
    void Put(const CallRecord& r, std::time_t t) { ASSERT_EQ(Enqueue(queue, PackCallRecord(r, static_cast<int32_t>(t))), 0); }
    std::vector<std::string> Lines() {
        // Reading restarts at 0 and the returned position is dropped, so every call gives the
        // whole log, not just the lines since the last call.
        uint64_t next = 0;
        return UiLogLines(ui, 0, &next);
    }
};

// Nine records of four sorts go through one pass: three sign-ins, three parts of an answered call,
// an abandoned call, an account record and a time bin reload. Their places in the queue are the
// indexes of the log lines checked below.
TEST(DrainAccounting, AnsweredAndAbandonedCallsReachTheReportFiles) {
    DrainFixture f;
    const std::time_t t = f.now;
    f.Put(Record(AGENT_FIRST_SIGN_IN, 0, 0, 0, 0, 7), t);
    f.Put(Record(SIGNIN_AGENT, 2, 0, 0, 1, 7), t);
    f.Put(Record(SIGNIN_LINE, 2, 1, 33, 0, 0), t);
    // One answered call: the agent's side, the line's side, then the wrap-up. The demo answers
    // within 10, 20, 30, ... seconds, so a wait of 30 falls in bin 2.
    CallRecord agentSide = Record(ANSWERCALL, 2, 0, 0, 1, 7, 30, 120, kClassAfterService);
    CallRecord lineSide = Record(ANSWERCALL, 2, 1, 33, 0, 0, 30, 120, kClassAfterService);
    // The wrap-up is a second ANSWERCALL for the same agent, told apart by kWrapUpLine in the line
    // field. It must add its 20 seconds without counting another call, which is why the agent's
    // inCall stays 1 below.
    CallRecord wrapUp = Record(ANSWERCALL, 2, 0, kWrapUpLine, 1, 7);
    wrapUp.wrapUpTime = 20;
    f.Put(agentSide, t + 150);
    f.Put(lineSide, t + 150);
    f.Put(wrapUp, t + 170);
    f.Put(Record(ABANDONCALL, 2, 1, 33, 0, kNoAgent, 75, 0, 2), t + 200);
    AccountRecord account;
    account.group = 2;
    account.agentSubgroup = 1;
    account.agent = 7;
    account.account = 12;
    account.accountName.Set("Renewals");
    account.noSingleAccountBusy = 1;
    account.totalTalkTime = 120;
    PendingRecord a;
    SetRecordKind(a, kKindAccountRecord);
    SetRecordTimeStamp(a, static_cast<int32_t>(t + 210));
    // The account body goes in behind the header, whose kind and time stamp are set separately.
    EncodeAccountRecord(account, a.bytes + kPendingBodyOffset);
    ASSERT_EQ(Enqueue(f.queue, a), 0);
    PendingRecord reload;
    SetRecordKind(reload, kKindTimeBinReload);
    SetRecordTimeStamp(reload, static_cast<int32_t>(t + 220));
    ASSERT_EQ(Enqueue(f.queue, reload), 0);

    EXPECT_EQ(Drain(f.queue, f.ui, f.handlers), 9u);
    auto lines = f.Lines();
    ASSERT_EQ(lines.size(), 9u);
    // Each line carries its record's own time stamp, not the time of the drain: the test starts at
    // 10:40:00, and t + 150 gives 10:42:30.
    EXPECT_EQ(lines[3], "Mar-13-02 10:42:30 - Call Info( ANSWERCALL ) > Success");
    EXPECT_EQ(lines[6], "Mar-13-02 10:43:20 - Call Info( ABANDONCALL ) > Success");
    EXPECT_EQ(lines[7], "Mar-13-02 10:43:30 - Account Info > Success");
    EXPECT_EQ(lines[8], "Mar-13-02 10:43:40 - Reload Time Bin");
    // The pass must not leave a transaction open on the hourly database.
    EXPECT_EQ(TransactionDepth(f.reports.hourly.database), 0);

    // The same figures are expected in both files, as one pass posts each call to the hourly and
    // the daily report.
    for (const std::string& path : {f.Hourly(), f.Daily()}) {
        auto line = QueryRows(path, "SELECT inCall, noCallAnswer, abandonCall, noCallABT, totalHoldNormalTime, "
                                    "totalLineBusyTime, ansCallBin2, abnCallBin3 FROM [Line Report] WHERE lineNumber = 33")
                        .at(0);
        // The answered and the abandoned call both count as incoming. The answered one arrives as
        // an agent side and a line side, yet the line counts it once.
        EXPECT_EQ(line[0].AsInt(), 2) << path;
        EXPECT_EQ(line[1].AsInt(), 1);
        EXPECT_EQ(line[2].AsInt(), 1);
        EXPECT_EQ(line[3].AsInt(), 1);
        EXPECT_EQ(line[4].AsInt(), 30);
        // Busy time is the answered call's wait and talk plus the abandoned wait: 30 + 120 + 75 =
        // 225.
        EXPECT_EQ(line[5].AsInt(), 225);
        EXPECT_EQ(line[6].AsInt(), 1);
        EXPECT_EQ(line[7].AsInt(), 1);
        auto agent = QueryRows(path, "SELECT inCall, totalInNormalTime, totalWrapupTime, noCallABT FROM [Agent Report] "
                                     "WHERE agentNum = 7 AND groupNumber = 2")
                         .at(0);
        EXPECT_EQ(agent[0].AsInt(), 1);
        EXPECT_EQ(agent[1].AsInt(), 120);
        EXPECT_EQ(agent[2].AsInt(), 20);
        EXPECT_EQ(agent[3].AsInt(), 1);
        EXPECT_EQ(QueryValue(path, "SELECT totalTalkTime FROM [Account Report] WHERE accountNumber = 12").AsInt(), 120);
    }
    auto summary = QueryRows(f.Daily(), "SELECT inCall, noCallAnswer, noAbandonCall, totalHoldTime, totalInTime, "
                                        "totalAbandonTime FROM [Summary Report] WHERE groupNumber = 2")
                       .at(0);
    // The group summary also takes the answered call once, from its two sides: one answered and
    // one abandoned make 2.
    EXPECT_EQ(summary[0].AsInt(), 2);
    EXPECT_EQ(summary[1].AsInt(), 1);
    EXPECT_EQ(summary[2].AsInt(), 1);
    EXPECT_EQ(summary[3].AsInt(), 30);
    EXPECT_EQ(summary[4].AsInt(), 120);
    EXPECT_EQ(summary[5].AsInt(), 75);
    auto detail = QueryRows(f.Daily(), "SELECT inCall, inCallTime, wrapupTime FROM [Detail Agent Report] WHERE agentNum = 7").at(0);
    EXPECT_EQ(detail[0].AsInt(), 1);
    EXPECT_EQ(detail[1].AsInt(), 120);
    EXPECT_EQ(detail[2].AsInt(), 20);
}

TEST(DrainAccounting, ARecordThatFailsLeavesTheOthersOfThePass) {
    DrainFixture f;
    f.Put(Record(ABANDONCALL, 2, 1, 33, 0, kNoAgent, 10, 0, 2), f.now);
    f.Put(Record(OVERFLOWCALL, 2, 0, 33, 0, 5), f.now);  // neither subgroup: fails
    f.Put(Record(LINE_GROUP_BUSY_TIME, 2, 300, 0, 0, 0, 0, 20), f.now);  // a subgroup no byte can hold
    f.Put(Record(ABANDONCALL, 2, 1, 33, 0, kNoAgent, 10, 0, 2), f.now);
    // The count returned covers the two failing records too, since they are taken off the queue
    // and logged like the others.
    EXPECT_EQ(Drain(f.queue, f.ui, f.handlers), 4u);
    auto lines = f.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[1].find("Call Info( OVERFLOWCALL ) > FAILED!"), std::string::npos);
    EXPECT_NE(lines[2].find("Call Info( LINE_GROUP_BUSY_TIME ) > FAILED!"), std::string::npos);
    EXPECT_NE(lines[3].find("> Success"), std::string::npos);
    // Both abandoned calls, one before and one after the failures, must be in the file, so a
    // failing record may not undo its neighbours' work.
    EXPECT_EQ(QueryValue(f.Hourly(), "SELECT abandonCall FROM [Line Report] WHERE lineNumber = 33").AsInt(), 2);
}

// A pass whose commit fails gives the registries back as they were at its start, the same
// number of agents in the same storage as the pass left them: the records written again
// after it find their agents as before.
TEST(DrainAccounting, AnUndonePassLeavesTheAgentsToBeFound) {
    DrainFixture f;
    EXPECT_EQ(f.Account(Record(SIGNIN_AGENT, 2, 0, 0, 1, 5)), Status::Ok);
    EXPECT_EQ(f.Account(Record(SIGNIN_AGENT, 2, 0, 0, 1, 6)), Status::Ok);
    EXPECT_EQ(f.Account(Record(AGENT_SIGNIN_TIME, 2, 0, 0, 1, 6, 0, 60)), Status::Ok);

    // From here to passUndo agent 5 leaves and agent 7 joins, so the registry goes from 5 and 6 to
    // 6 and 7. The size is 2 both times, so it gives no hint that the contents changed.
    f.handlers.passBegin();
    EXPECT_EQ(f.Account(Record(AGENT_SIGNIN_TIME, 2, 0, 0, 1, 5, 0, 60)), Status::Ok);
    EXPECT_EQ(f.Account(Record(SIGOUT_AGENT, 2, 0, 0, 1, 5)), Status::Ok);
    EXPECT_EQ(f.Account(Record(SIGNIN_AGENT, 2, 0, 0, 1, 7)), Status::Ok);
    EXPECT_EQ(f.Account(Record(AGENT_SIGNIN_TIME, 2, 0, 0, 1, 7, 0, 60)), Status::Ok);
    f.handlers.passUndo();  // as after a failed commit
    ASSERT_EQ(f.acc.agents.size(), 2u);
    EXPECT_EQ(f.acc.agents[0].number, 5);

    for (int agent : {5, 6}) EXPECT_EQ(f.Account(Record(AGENT_SIGNIN_TIME, 2, 0, 0, 1, agent, 0, 60)), Status::Ok);
    // This log text would show that an agent was looked up and not found, even where the record
    // itself returned Ok.
    EXPECT_EQ(f.Count("has not been added yet"), 0u) << f.Log();
    EXPECT_EQ(f.acc.agents.size(), 2u);
    auto rows = QueryRows(f.Daily(), "SELECT agentNum, totalSigninTime FROM [Agent Report] ORDER BY agentNum");
    // Agent 7 signed in only during the undone pass, so no row may remain for it.
    ASSERT_EQ(rows.size(), 2u);
    // Agent 5 has just the 60 seconds written after the undo, those of the undone pass being gone.
    // Agent 6 has 60 from before the pass and 60 from after it, 120 in all.
    EXPECT_EQ(rows[0][1].AsInt(), 60);
    EXPECT_EQ(rows[1][1].AsInt(), 120);
}

}  // namespace
}  // namespace mox
