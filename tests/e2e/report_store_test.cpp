// The real moxserver binary and its report store: the files it opens at start, the last-exit
// time it keeps across a restart, and the start it refuses when a report file is unusable.
#include <csignal>
#include <ctime>
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/file.h"
#include "support/child_process.h"
#include "support/report_reader.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

void PrepareRunnable(const test::TempDir& dir) {
    dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n");
    dir.Write("ACDConfig.mdb", "");
}

bool RunUntilReady(test::ChildProcess& server) {
    return test::WaitUntil([&] { return server.Stdout().find("IP Wallboard Port:") != std::string::npos; },
                           milliseconds(10000));
}

// "[state]" and "MOX Last Exit=<seconds>" as the server writes them.
std::time_t LastExit(const test::TempDir& dir) {
    std::string text = dir.Read("moxstate.ini");
    size_t at = text.find("MOX Last Exit");
    if (at == std::string::npos) return 0;
    at = text.find('=', at);
    return at == std::string::npos ? 0 : static_cast<std::time_t>(std::atoll(text.c_str() + at + 1));
}

TEST(ReportStore, StartOpensTheFilesAndShutdownKeepsTheReportClock) {
    test::TempDir dir;
    PrepareRunnable(dir);
    const std::time_t before = std::time(nullptr);
    {
        test::ChildProcess server({MOXSERVER_BIN}, dir.Path(), "moxserver");
        ASSERT_TRUE(RunUntilReady(server));
        server.Signal(SIGTERM);
        ASSERT_EQ(server.Wait(milliseconds(10000)), 0);
    }
    const std::string month = FormatLocalTime(before, "%Y/%m");
    const std::string mmyy = FormatLocalTime(before, "%m%y");
    EXPECT_TRUE(FileExists(dir.File("stats/" + month + "/H" + mmyy + ".MDB")));
    EXPECT_TRUE(FileExists(dir.File("stats/" + month + "/D" + mmyy + ".MDB")));
    EXPECT_TRUE(FileExists(dir.File("ACD_Abn.mdb")));
    const std::time_t saved = LastExit(dir);
    EXPECT_GE(saved, before - 1);
    EXPECT_LE(saved, std::time(nullptr));

    // The next start takes its report clock from the stored time.
    dir.Write("moxstate.ini", "[state]\nMOX Last Exit=" + std::to_string(saved - 3 * 86400) + "\n");
    test::ChildProcess again({MOXSERVER_BIN}, dir.Path(), "again");
    ASSERT_TRUE(RunUntilReady(again)) << again.Stderr() << dir.Read("mox.log");
    EXPECT_NE(dir.Read("mox.log").find("MOXServer starting on " + FormatLocalTime(saved - 3 * 86400, "%y/%m/%d %H:%M")),
              std::string::npos)
        << dir.Read("mox.log");
    again.Signal(SIGTERM);
    EXPECT_EQ(again.Wait(milliseconds(10000)), 0);
}

// A report file that is no database any more is set aside and made again at start-up: refusing
// to start would leave every record of the day unacknowledged.
TEST(ReportStore, AnUnusableReportFileIsSetAsideAndTheServerStarts) {
    test::TempDir dir;
    PrepareRunnable(dir);
    const std::time_t now = std::time(nullptr);
    const std::string month = "stats/" + FormatLocalTime(now, "%Y/%m");
    const std::string daily = month + "/D" + FormatLocalTime(now, "%m%y") + ".MDB";
    ASSERT_TRUE(MakeDirectories(dir.File(month)));
    dir.Write(daily, "this is not a database at all, just some text long enough to be read as a header");
    test::ChildProcess server({MOXSERVER_BIN}, dir.Path(), "moxserver");
    ASSERT_TRUE(test::WaitUntil([&] { return server.Stdout().find("Port Number: ") != std::string::npos; },
                                milliseconds(10000)))
        << server.Stderr();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(milliseconds(15000)), 0);
    EXPECT_NE(dir.Read("mox.log").find("Report file ./stats/" + daily.substr(6) + " cannot be opened as a report file; "
                                       "set aside as ./stats/" + daily.substr(6) + ".damaged-"),
              std::string::npos)
        << dir.Read("mox.log");
    EXPECT_EQ(test::QueryValue(dir.File(daily), "PRAGMA integrity_check").AsText(), "ok");
}

}  // namespace
}  // namespace mox
