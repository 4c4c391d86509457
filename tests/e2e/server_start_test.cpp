// The real moxserver binary: its start, its refusal of a second instance, its stop.
#include <csignal>
#include <gtest/gtest.h>

#include "platform/socket.h"
#include "support/child_process.h"
#include "support/logged_port.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

std::string LastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

// A working directory the server can run in: ports 0, so parallel tests never clash.
void PrepareRunnable(const test::TempDir& dir) {
    dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n");
    dir.Write("ACDConfig.mdb", "");
}

TEST(ServerStart, MissingConfigurationDatabaseEndsWithStatus1) {
    test::TempDir dir;
    test::ChildProcess server({MOXSERVER_BIN}, dir.Path(), "moxserver");
    ASSERT_EQ(server.Wait(milliseconds(10000)), 1);
    EXPECT_NE(server.Stderr().find("Could not find Configuration file 'ACDConfig.mdb'.  This file must exist for the "
                                   "MOXServer to run.  To create this file, start the Tallyline Master Client GUI."),
              std::string::npos);
    EXPECT_NE(dir.Read("mox.log").find("> Could not find Configuration file 'ACDConfig.mdb'."), std::string::npos);
    EXPECT_EQ(dir.Read("mox.log").find("MOXServer shutting down"), std::string::npos);
}

TEST(ServerStart, SecondInstanceIsRefusedAndSigtermEndsTheFirst) {
    test::TempDir dir;
    PrepareRunnable(dir);
    dir.Write("moxport.dat", "4000");
    test::ChildProcess first({MOXSERVER_BIN}, dir.Path(), "first");
    ASSERT_TRUE(test::WaitUntil([&] { return first.Stdout().find("IP Wallboard Port: 4000") != std::string::npos; },
                                milliseconds(10000)));
    EXPECT_NE(dir.Read("mox.log").find("> MOXServer starting on "), std::string::npos);

    test::ChildProcess second({MOXSERVER_BIN}, dir.Path(), "second");
    EXPECT_EQ(second.Wait(milliseconds(10000)), 1);
    EXPECT_EQ(second.Stderr(), "MOX Server is already running.\n");
    EXPECT_TRUE(first.Running());

    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(milliseconds(10000)), 0);
    std::string last = LastLine(dir.Read("mox.log"));
    EXPECT_EQ(last.substr(last.find("> ")), "> MOXServer shutting down");
}

TEST(ServerStart, SigintEndsTheServerLikeSigterm) {
    test::TempDir dir;
    PrepareRunnable(dir);
    test::ChildProcess server({MOXSERVER_BIN}, dir.Path(), "moxserver");
    ASSERT_TRUE(test::WaitUntil([&] { return server.Stdout().find("IP Wallboard Port: 3500") != std::string::npos; },
                                milliseconds(10000)));
    server.Signal(SIGINT);
    EXPECT_EQ(server.Wait(milliseconds(10000)), 0);
    EXPECT_NE(LastLine(dir.Read("mox.log")).find("MOXServer shutting down"), std::string::npos);
}

// A MOX Port held by another program: the server says so where the operator looks (its UI log
// on standard output) and where whoever started it looks (standard error), and runs on with its
// link to the CC.
TEST(ServerStart, AMoxPortInUseIsSaidEverywhereAndTheServerRunsOn) {
    UniqueFd taken = ListenTcp("0.0.0.0", 0, 1);
    ASSERT_TRUE(taken.Valid());
    const std::string port = std::to_string(LocalPort(taken.Get()));
    test::TempDir dir;
    dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=" + port + "\nConsole Port=0\n");
    dir.Write("ACDConfig.mdb", "");
    test::ChildProcess server({MOXSERVER_BIN}, dir.Path(), "moxserver");
    const std::string text = "Request service: cannot listen on MOX Port " + port + " (bind error 10048)";
    ASSERT_TRUE(test::WaitUntil([&] { return server.Stderr().find(text) != std::string::npos; }, milliseconds(10000)))
        << server.Stderr();
    EXPECT_NE(server.Stdout().find(text), std::string::npos) << server.Stdout();
    EXPECT_NE(dir.Read("mox.log").find("> " + text), std::string::npos);
    EXPECT_FALSE(test::WaitForLoggedPort(server).empty());  // the CC link listens all the same
    EXPECT_TRUE(server.Running());
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(milliseconds(10000)), 0);
}

}  // namespace
}  // namespace mox
