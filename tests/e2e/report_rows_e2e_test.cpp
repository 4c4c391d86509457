// The real moxserver and ccsim, read back from the report files: the rows of the day carry on
// across a restart of the server, a record that comes late across a month end starts no
// sign-in period before its agent signed in, and a jump over the year end begins a new week.
#include <csignal>
#include <gtest/gtest.h>
#include <set>
#include <vector>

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
// drain has shown the agents' last sign-outs.
void RunServer(const test::TempDir& dir, const std::string& name, const std::string& script, size_t signOuts = 1,
               std::vector<std::string> options = {}) {
    test::ChildProcess server({MOXSERVER_BIN}, dir.Path(), name);
    const std::string port = test::WaitForLoggedPort(server);
    ASSERT_FALSE(port.empty());
    dir.Write(name + ".script", script);
    std::vector<std::string> argv = {CCSIM_BIN, "--port", port, "--heartbeat", "1"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"script", name + ".script"});
    test::ChildProcess cc(argv, dir.Path(), name + "-cc");
    ASSERT_EQ(cc.Wait(milliseconds(30000)), 0) << cc.Stdout() << cc.Stderr();
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            const std::string out = server.Stdout();
            size_t n = 0;
            for (size_t at = out.find("Call Info( AGENT_LAST_SIGN_OUT )"); at != std::string::npos;
                 at = out.find("Call Info( AGENT_LAST_SIGN_OUT )", at + 1))
                ++n;
            return n >= signOuts;
        },
        milliseconds(10000)));
    server.Signal(SIGTERM);
    ASSERT_EQ(server.Wait(milliseconds(15000)), 0);
    EXPECT_EQ(server.Stdout().find("FAILED!"), std::string::npos) << server.Stdout();
}

TEST(ReportRows, TheLinesOfTheDayKeepTheirRowsAfterARestart) {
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

// Agent 101 signs in at 23:59:30 on 31 January, agent 102 at midnight; then a call queued and
// abandoned at 23:59:50 by the CC's clock comes late, and both agents sign out in February.
TEST(ReportRows, ALateRecordAcrossAMonthEndStartsNoSignInPeriodBeforeTheSignIn) {
    test::TempDir dir;
    ASSERT_TRUE(CreateConfigDatabases(dir.Path(), true, false).ok);
    dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n");
    RunServer(dir, "month",
              "1,101,1,1,2101\n"
              "wait-acks 5000\n"
              "clock +30\n"
              "1,102,1,1,2102\n"
              "wait-acks 5000\n"
              "clock -10\n"
              "3,1,201,0,1,0,01610000001\n"
              "7,1\n"
              "wait-acks 5000\n"
              "clock +10\n"
              "2,102,1\n"
              "2,101,1\n"
              "wait-acks 5000\n",
              2, {"--clock", "2027-01-31 23:59:30"});

    const std::string jan = dir.Path() + "/stats/2027/01/", feb = dir.Path() + "/stats/2027/02/";
    for (const std::string& file : {jan + "D0127.MDB", jan + "M0127.MDB"}) {
        SCOPED_TRACE(file);
        auto rows = test::QueryRows(file, "SELECT agentNum, datetime FROM [Detail Agent Report]");
        EXPECT_FALSE(rows.empty());
        for (auto& r : rows) {
            EXPECT_EQ(r[0].AsInt(), 101) << "agent 102 was signed in in February only";
            EXPECT_GE(r[1].AsText(), "2027-01-31 23:59:30") << "no period starts before the sign-in";
        }
    }
    EXPECT_EQ(test::QueryValue(feb + "D0227.MDB", "SELECT count(*) FROM [Detail Agent Report] WHERE agentNum = 102 "
                                                  "AND datetimeEnd IS NOT NULL")
                  .AsInt(),
              1);
    EXPECT_EQ(dir.Read("mox.log").find("Update Detail Agent: "), std::string::npos) << dir.Read("mox.log");
}

// A CC whose clock jumps from Thursday 24 December to Friday 1 January, as a server switched
// off over the holidays sees it: the week of 20 December is closed and the week of 27 December
// begun, though the year changed on a Friday.
TEST(ReportRows, AJumpOverTheYearEndFromAThursdayBeginsTheNewWeek) {
    test::TempDir dir;
    ASSERT_TRUE(CreateConfigDatabases(dir.Path(), true, false).ok);
    dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n");
    const std::string call =
        "1,101,1,1,2101\n"
        "3,1,201,0,1,0,01610000001\n"
        "4,1,0,T,1,201,1,0,01610000001\n"
        "5,1,101,2101,0\n"
        "6,1,101,0\n"
        "16,101,0\n"
        "2,101,1\n"
        "wait-acks 5000\n";
    // From Thursday 10:00 to Friday 09:00 eight days later.
    RunServer(dir, "holidays", call + "clock +687600\n" + call, 2, {"--clock", "2026-12-24 10:00:00"});
    const std::string old = dir.Path() + "/stats/2026/W201226.MDB", next = dir.Path() + "/stats/2026/W271226.MDB";
    EXPECT_EQ(test::QueryValue(old, "SELECT count(*) FROM [Total Report] WHERE type = 1 AND groupNumber = 1").AsInt(), 1)
        << "the old week got its running total";
    EXPECT_EQ(test::QueryValue(next, "SELECT inCall FROM [Total Report] WHERE type = 0 AND groupNumber = 1").AsInt(), 1)
        << "the new week carries the old one's period total";
}

}  // namespace
}  // namespace mox
