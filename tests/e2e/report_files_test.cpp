// The real server and its report files: created at start-up for the current hour and day,
// with a row for every group named from the configuration, readable while the server runs.
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <regex>

#include "config/config_create.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "support/child_process.h"
#include "support/logged_port.h"
#include "support/report_reader.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

TEST(ReportFilesEndToEnd, StartCreatesTheMonthsFilesWithEveryGroup) {
    test::TempDir dir;
    ASSERT_TRUE(CreateConfigDatabases(dir.Path(), true, false).ok);
    dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\nReport Dir=.\\reports\\\n");
    test::ChildProcess server({MOXSERVER_BIN}, dir.Path(), "moxserver");
    ASSERT_TRUE(test::WaitUntil([&] { return server.Stdout().find("IP Wallboard Port:") != std::string::npos; },
                                milliseconds(10000)));

    std::tm now = LocalTm(std::time(nullptr));
    const std::string month = Format("%s/reports/%04d/%02d/", dir.Path().c_str(), now.tm_year + 1900, now.tm_mon + 1);
    const std::string hourly = month + Format("H%02d%02d.MDB", now.tm_mon + 1, (now.tm_year + 1900) % 100);
    const std::string daily = month + Format("D%02d%02d.MDB", now.tm_mon + 1, (now.tm_year + 1900) % 100);
    // Another reader while the server holds the files open.
    EXPECT_EQ(test::QueryValue(hourly, "SELECT count(*) FROM [Group Report]").AsInt(), 50);
    EXPECT_EQ(test::QueryValue(daily, "SELECT groupName FROM [Group Report] WHERE groupNumber = 1").AsText(), "Sales");
    EXPECT_EQ(test::QueryValue(daily, "SELECT groupName FROM [Group Report] WHERE groupNumber = 50").AsText(), "Skill50");
    EXPECT_EQ(test::QueryValue(hourly, "PRAGMA journal_mode").AsText(), "wal");

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(milliseconds(10000)), 0);
    EXPECT_EQ(test::QueryValue(hourly, "SELECT count(*) FROM sqlite_schema WHERE type = 'table'").AsInt(), 8);
    EXPECT_EQ(test::QueryValue(daily, "SELECT count(*) FROM sqlite_schema WHERE type = 'table'").AsInt(), 13);
}

// The server on port 0 with the demo configuration, and the paths of this month's files.
struct RunningServer {
    test::TempDir dir;
    std::unique_ptr<test::ChildProcess> server;
    std::string port, hourly, daily;

    RunningServer() {
        EXPECT_TRUE(CreateConfigDatabases(dir.Path(), true, false).ok);
        dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n");
        server = std::make_unique<test::ChildProcess>(std::vector<std::string>{MOXSERVER_BIN}, dir.Path(), "moxserver");
        port = test::WaitForLoggedPort(*server);
        EXPECT_FALSE(port.empty());
        std::tm now = LocalTm(std::time(nullptr));
        const std::string month = Format("%s/stats/%04d/%02d/", dir.Path().c_str(), now.tm_year + 1900, now.tm_mon + 1);
        hourly = month + Format("H%02d%02d.MDB", now.tm_mon + 1, (now.tm_year + 1900) % 100);
        daily = month + Format("D%02d%02d.MDB", now.tm_mon + 1, (now.tm_year + 1900) % 100);
    }
    // Plays the script through ccsim, waits until the drain has shown `lastRecord`, stops the server.
    void Play(const std::string& script, const std::string& lastRecord) {
        dir.Write("cc.script", script);
        test::ChildProcess cc({CCSIM_BIN, "--port", port, "--heartbeat", "1", "script", "cc.script"}, dir.Path(), "ccsim");
        ASSERT_EQ(cc.Wait(milliseconds(30000)), 0) << cc.Stdout();
        // The drain runs once a second.
        ASSERT_TRUE(test::WaitUntil([&] { return server->Stdout().find(lastRecord) != std::string::npos; },
                                    milliseconds(10000)));
        server->Signal(SIGTERM);
        ASSERT_EQ(server->Wait(milliseconds(15000)), 0);
        EXPECT_EQ(server->Stdout().find("FAILED!"), std::string::npos);
    }
};

// A call queued on line 201 of group 1, presented to agent 101, answered, talked for three
// seconds and released, with its wrap-up: the Line, Agent and Summary rows it leaves. Rows are
// found by their figures, not their interval, so that a run across an hour boundary reads the same.
TEST(ReportFilesEndToEnd, ScriptedCallReachesTheLineAgentAndSummaryRows) {
    RunningServer s;
    ASSERT_FALSE(s.port.empty());
    s.Play("signin\n"
           "wait-acks 5000\n"
           "delay 1200\n"
           "3,5,201,0,1,0,01611234567\n"
           "delay 2000\n"
           "4,5,0,T,1,201,1,0,01611234567\n"
           "delay 300\n"
           "5,5,101,2101,0\n"
           "delay 3000\n"
           "6,5,101,0\n"
           "delay 1000\n"
           "16,101,0\n"
           "wait-acks 5000\n",
           "Call Info( ANSWERCALL ) > Success");
    for (const std::string& path : {s.hourly, s.daily}) {
        auto line = test::QueryRows(path, "SELECT lineName, inCall, noCallAnswer, totalHoldNormalTime, totalInNormalTime, "
                                          "totalLineBusyTime, ansCallBin0 FROM [Line Report] WHERE lineNumber = 201 "
                                          "AND inCall > 0");
        ASSERT_EQ(line.size(), 1u) << path;
        EXPECT_EQ(line[0][0].AsText(), "Sales 01");
        EXPECT_EQ(line[0][1].AsInt(), 1);
        EXPECT_EQ(line[0][2].AsInt(), 1);
        EXPECT_GE(line[0][3].AsInt(), 2);  // queued about 2.3 s
        EXPECT_LE(line[0][3].AsInt(), 4);
        EXPECT_GE(line[0][4].AsInt(), 2);  // talked about 3 s
        EXPECT_LE(line[0][4].AsInt(), 5);
        EXPECT_EQ(line[0][5].AsInt(), line[0][3].AsInt() + line[0][4].AsInt());
        EXPECT_EQ(line[0][6].AsInt(), 1);
        auto agent = test::QueryRows(path, "SELECT agentName, inCall, noCallAnswer, totalInNormalTime FROM [Agent Report] "
                                           "WHERE agentNum = 101 AND groupNumber = 1 AND inCall > 0");
        ASSERT_EQ(agent.size(), 1u) << path;
        EXPECT_EQ(agent[0][0].AsText(), "A.Baker");
        EXPECT_EQ(agent[0][1].AsInt(), 1);
        EXPECT_EQ(agent[0][2].AsInt(), 1);
        EXPECT_EQ(agent[0][3].AsInt(), line[0][4].AsInt());
    }
    // Agent 101 was free from its sign-in to the answer, over three seconds.
    auto detail = test::QueryRows(s.daily, "SELECT freeTime FROM [Detail Agent Report] WHERE agentNum = 101");
    ASSERT_EQ(detail.size(), 1u);
    EXPECT_GE(detail[0][0].AsInt(), 3);
    auto summary = test::QueryRows(s.daily, "SELECT inCall, noCallAnswer, totalHoldTime, totalInTime FROM [Summary Report] "
                                            "WHERE groupNumber = 1 AND inCall > 0");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0][0].AsInt(), 1);
    EXPECT_EQ(summary[0][1].AsInt(), 1);
    EXPECT_GE(summary[0][2].AsInt(), 2);
    EXPECT_GE(summary[0][3].AsInt(), 2);
}

// A consult transfer: agent 106 (in group 1 like agent 101) answers while agent 101 still
// holds the call, then agent 101 hangs up and agent 106 talks on. The call is on line 201
// once, each agent answered it once, and agent 106 wraps up at the end.
TEST(ReportFilesEndToEnd, AConsultTransferIsAccountedOnceWithBothAgentsAndTheTargetsWrapUp) {
    RunningServer s;
    ASSERT_FALSE(s.port.empty());
    s.Play("signin\n"
           "wait-acks 5000\n"
           "3,5,201,0,1,0,01611234567\n"
           "delay 500\n"
           "5,5,101,2101,0\n"
           "delay 1000\n"
           "10,5,101,2106\n"
           "5,5,106,2106,0\n"
           "delay 1000\n"
           "6,5,101,0\n"
           "16,101,0\n"
           "delay 2000\n"
           "6,5,106,0\n"
           "delay 3000\n"
           "16,106,0\n"
           "wait-acks 5000\n",
           "Call Info( ANSWERCALL ) > Success");
    auto line = test::QueryRows(s.daily, "SELECT SUM(inCall), SUM(noCallAnswer) FROM [Line Report] WHERE lineNumber = 201");
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0][0].AsInt(), 1);
    EXPECT_EQ(line[0][1].AsInt(), 1);
    auto agents = test::QueryRows(s.daily, "SELECT agentNum, SUM(noCallAnswer), SUM(totalWrapupTime) FROM [Agent Report] "
                                           "WHERE agentNum IN (101, 106) AND groupNumber = 1 GROUP BY agentNum "
                                           "ORDER BY agentNum");
    ASSERT_EQ(agents.size(), 2u);
    EXPECT_EQ(agents[0][1].AsInt(), 1);
    EXPECT_EQ(agents[1][1].AsInt(), 1);
    EXPECT_GE(agents[1][2].AsInt(), 2);  // agent 106's wrap-up, about 3 s
}

// Agents signed in and out by ccsim: their records cross the link, the queue and the drain
// into the agent and detail rows of the report files.
TEST(ReportFilesEndToEnd, AgentsSignedInByTheCcReachTheAgentAndDetailRows) {
    RunningServer s;
    ASSERT_FALSE(s.port.empty());
    s.Play("signin\nwait-acks 5000\ndelay 1500\nsignout\nwait-acks 5000\n", "Call Info( AGENT_LAST_SIGN_OUT ) > Success");
    for (const std::string& path : {s.hourly, s.daily}) {
        auto rows = test::QueryRows(path, "SELECT agentName, SUM(totalSigninTime) FROM [Agent Report] WHERE agentNum = 101 "
                                          "GROUP BY agentName");
        ASSERT_FALSE(rows.empty()) << path;
        EXPECT_EQ(rows[0][0].AsText(), "A.Baker");
        EXPECT_GE(rows[0][1].AsInt(), 1);
    }
    auto detail = test::QueryRows(s.daily, "SELECT datetime, datetimeEnd, agentName FROM [Detail Agent Report] "
                                           "WHERE agentNum = 101");
    ASSERT_EQ(detail.size(), 1u);
    EXPECT_FALSE(detail[0][1].IsNull());
    EXPECT_LT(detail[0][0].AsText(), detail[0][1].AsText());
    EXPECT_EQ(detail[0][2].AsText(), "A.Baker");
}

}  // namespace
}  // namespace mox
