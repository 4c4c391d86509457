// The real server and its report files: created at start-up for the current hour and day,
// with a row for every group named from the configuration, readable while the server runs.
#include <csignal>
#include <gtest/gtest.h>
#include <regex>

#include "config/config_create.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "support/child_process.h"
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

// Agents signed in and out by ccsim: their records cross the link, the queue and the drain
// into the agent and detail rows of the report files.
TEST(ReportFilesEndToEnd, AgentsSignedInByTheCcReachTheAgentAndDetailRows) {
    test::TempDir dir;
    ASSERT_TRUE(CreateConfigDatabases(dir.Path(), true, false).ok);
    dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n");
    test::ChildProcess server({MOXSERVER_BIN}, dir.Path(), "moxserver");
    std::string port;
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            std::smatch m;
            std::string out = server.Stdout();
            if (!std::regex_search(out, m, std::regex("Port Number: (\\d+)"))) return false;
            port = m[1];
            return true;
        },
        milliseconds(10000)));
    dir.Write("cc.script", "signin\nwait-acks 5000\ndelay 1500\nsignout\nwait-acks 5000\n");
    test::ChildProcess cc({CCSIM_BIN, "--port", port, "--heartbeat", "1", "script", "cc.script"}, dir.Path(), "ccsim");
    ASSERT_EQ(cc.Wait(milliseconds(20000)), 0) << cc.Stdout();
    // The drain runs once a second; the last sign-out is accounted within two.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return server.Stdout().find("Call Info( AGENT_LAST_SIGN_OUT ) > Success") != std::string::npos; },
        milliseconds(10000)));
    server.Signal(SIGTERM);
    ASSERT_EQ(server.Wait(milliseconds(15000)), 0);
    EXPECT_EQ(server.Stdout().find("FAILED!"), std::string::npos);

    std::tm now = LocalTm(std::time(nullptr));
    const std::string month = Format("%s/stats/%04d/%02d/", dir.Path().c_str(), now.tm_year + 1900, now.tm_mon + 1);
    const std::string hourly = month + Format("H%02d%02d.MDB", now.tm_mon + 1, (now.tm_year + 1900) % 100);
    const std::string daily = month + Format("D%02d%02d.MDB", now.tm_mon + 1, (now.tm_year + 1900) % 100);
    for (const std::string& path : {hourly, daily}) {
        auto rows = test::QueryRows(path, "SELECT agentName, totalSigninTime FROM [Agent Report] WHERE agentNum = 101");
        ASSERT_FALSE(rows.empty()) << path;
        EXPECT_EQ(rows[0][0].AsText(), "A.Baker");
        EXPECT_GE(rows[0][1].AsInt(), 1);
    }
    auto detail = test::QueryRows(daily, "SELECT datetime, datetimeEnd, agentName FROM [Detail Agent Report] "
                                         "WHERE agentNum = 101");
    ASSERT_EQ(detail.size(), 1u);
    EXPECT_FALSE(detail[0][1].IsNull());
    EXPECT_LT(detail[0][0].AsText(), detail[0][1].AsText());
    EXPECT_EQ(detail[0][2].AsText(), "A.Baker");
}

}  // namespace
}  // namespace mox
