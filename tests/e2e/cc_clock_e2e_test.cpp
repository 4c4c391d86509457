// ccsim with its clock three days ahead of the server's, over the real link: the signed-in
// time that the server reports minute by minute is on the CC's clock like every other record,
// so the agent's 2 s in the CC's day are booked as seconds in that day. The server runs in
// this process on a fake clock, so that its minute changes when the test says.
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

#include "app/server.h"
#include "config/config_create.h"
#include "live/agents.h"
#include "support/child_process.h"
#include "support/report_reader.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

constexpr std::time_t kAhead = 3 * 86400;

bool SignedIn(Server& server, int agent) {
    TimedLock lock(server.live.lock, wait::kLiveStateLink);
    const AgentRecord* a = lock ? FindAgent(server.live, agent) : nullptr;
    return a && a->state != kSignedOut;
}

TEST(CcClockEndToEnd, ACcThreeDaysAheadHasItsSignedInTimeBookedOnItsOwnClock) {
    test::TempDir dir;
    ASSERT_TRUE(CreateConfigDatabases(dir.Path(), true, false).ok);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);

    // The server's clock starts at the machine's time and then moves only when told to.
    const std::time_t start = std::time(nullptr);
    FakeClock clock{start};
    auto server = std::make_unique<Server>(clock);
    server->logs.ui.echoStdout = false;
    server->settings.csPort = 0;
    server->settings.moxPort = 0;
    ASSERT_TRUE(StartServer(*server));
    auto tick = [&] {
        clock.Advance(std::chrono::seconds(1));
        server->loop.RunOnce();
    };
    tick();  // the first clock step, with nobody signed in yet

    dir.Write("day.script",
              "1,101,1,1,2101\n"
              "wait-acks 5000\n"
              "delay 2000\n"
              "2,101,1\n"
              "wait-acks 5000\n");
    test::ChildProcess cc({CCSIM_BIN, "--port", std::to_string(server->linkThread.port.load()), "--heartbeat", "1",
                           "--clock-offset", std::to_string(kAhead), "script", "day.script"},
                          dir.Path(), "ccsim");
    ASSERT_TRUE(test::WaitUntil([&] { return SignedIn(*server, 101); }, milliseconds(10000)));
    // The server's minute changes while the agent is signed in: the per-minute report.
    clock.SetSeconds(start - start % 60 + 60);
    server->loop.RunOnce();
    tick();
    ASSERT_EQ(cc.Wait(milliseconds(30000)), 0) << cc.Stdout() << cc.Stderr();
    for (int i = 0; i < 3; ++i) tick();
    RunExitPath(*server);
    server.reset();
    ASSERT_EQ(chdir(cwd), 0);

    // Every hourly file either clock could have written to.
    std::set<std::string> files;
    for (std::time_t t : {start, start + 120, start + kAhead, start + kAhead + 120})
        files.insert(dir.Path() + "/stats/" + FormatLocalTime(t, "%Y/%m/H%m%y") + ".MDB");
    const std::string ccDay = FormatLocalTime(start + kAhead, "%Y-%m-%d");
    int64_t signedIn = 0;
    for (const auto& f : files)
        for (auto& row : test::QueryRows(f, "SELECT datetime, totalSigninTime FROM [Agent Report] WHERE agentNum = 101")) {
            EXPECT_EQ(row[0].AsText().substr(0, 10), ccDay) << "a row on the server's own day";
            signedIn += row[1].AsInt();
        }
    EXPECT_GT(signedIn, 0);
    EXPECT_LE(signedIn, 70) << "seconds of the CC's day, not the three days between the clocks";
}

}  // namespace
}  // namespace mox
