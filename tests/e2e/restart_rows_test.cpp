// The real moxserver stopped and started again in the middle of a day: the lines that already
// have rows in the day's files keep getting their empty rows in the intervals after the
// restart, before they carry any traffic again.
#include <csignal>
#include <gtest/gtest.h>
#include <set>

#include "config/config_create.h"
#include "platform/clock.h"
#include "support/child_process.h"
#include "support/logged_port.h"
#include "support/report_reader.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

// One run of the server with one ccsim script, stopped as the administrator does once the
// drain has shown the agent's last sign-out.
void RunServer(const test::TempDir& dir, const std::string& name, const std::string& script) {
    test::ChildProcess server({MOXSERVER_BIN}, dir.Path(), name);
    const std::string port = test::WaitForLoggedPort(server);
    ASSERT_FALSE(port.empty());
    dir.Write(name + ".script", script);
    test::ChildProcess cc({CCSIM_BIN, "--port", port, "--heartbeat", "1", "script", name + ".script"}, dir.Path(),
                          name + "-cc");
    ASSERT_EQ(cc.Wait(milliseconds(30000)), 0) << cc.Stdout() << cc.Stderr();
    ASSERT_TRUE(test::WaitUntil(
        [&] { return server.Stdout().find("Call Info( AGENT_LAST_SIGN_OUT )") != std::string::npos; },
        milliseconds(10000)));
    server.Signal(SIGTERM);
    ASSERT_EQ(server.Wait(milliseconds(15000)), 0);
    EXPECT_EQ(server.Stdout().find("FAILED!"), std::string::npos) << server.Stdout();
}

TEST(RestartRows, TheLinesOfTheDayKeepTheirRowsAfterARestart) {
    test::TempDir dir;
    ASSERT_TRUE(CreateConfigDatabases(dir.Path(), true, false).ok);
    dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n");
    // Agent 101 answers a call on line 201 of group 1.
    RunServer(dir, "first",
        "1,101,1,1,2101\n"
        "wait-acks 5000\n"
        "3,1,201,0,1,0,01610000001\n"
        "4,1,0,T,1,201,1,0,01610000001\n"
        "5,1,101,2101,0\n"
        "delay 1000\n"
        "6,1,101,0\n"
        "16,101,0\n"
        "2,101,1\n"
        "wait-acks 5000\n");
    // After the restart, an hour later on the CC's clock, the agent only signs in and, once the
    // drain has rolled the hour over while the centre was staffed, out again.
    const std::time_t later = std::time(nullptr) + 3600;
    RunServer(dir, "second",
        "clock +3600\n"
        "1,101,1,1,2101\n"
        "wait-acks 5000\n"
        "delay 1500\n"
        "2,101,1\n"
        "wait-acks 5000\n");

    // The hourly files the second run can have written to (an hour on, give or take the run).
    std::set<std::string> files;
    for (std::time_t t : {later - 5, later + 60})
        files.insert(dir.Path() + "/stats/" + FormatLocalTime(t, "%Y/%m/H%m%y") + ".MDB");
    std::string hour;
    for (const auto& f : files) {
        DbValue v = test::QueryValue(f, "SELECT max(datetime) FROM [Agent Report] WHERE agentNum = 101");
        if (!v.IsNull() && v.AsText() > hour) hour = v.AsText();
    }
    ASSERT_FALSE(hour.empty());
    int64_t lineRows = 0;
    for (const auto& f : files)
        lineRows += test::QueryValue(f, "SELECT count(*) FROM [Line Report] WHERE lineNumber = 201 AND datetime = ?",
                                     {hour})
                        .AsInt();
    EXPECT_EQ(lineRows, 1) << "line 201 has its row in the hour after the restart, " << hour;
}

}  // namespace
}  // namespace mox
