// The real server and its report files: created at start-up for the current hour and day,
// with a row for every group named from the configuration, readable while the server runs.
#include <csignal>
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace mox
