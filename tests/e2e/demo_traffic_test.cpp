// The demo's traffic: ccsim playing the call centre of the demonstration configuration
// ("--config ACDConfig.mdb") reaches the report files under the configuration's own groups,
// lines and agents.
#include <csignal>
#include <gtest/gtest.h>
#include <regex>

#include "config/config_create.h"
#include "platform/clock.h"
#include "support/child_process.h"
#include "support/logged_port.h"
#include "support/report_reader.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

TEST(DemoTraffic, CcsimPlaysTheConfigurationsGroupsLinesAndAgents) {
    test::TempDir dir;
    ASSERT_TRUE(CreateConfigDatabases(dir.Path(), true, false).ok);
    dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n");
    test::ChildProcess server({MOXSERVER_BIN}, dir.Path(), "moxserver");
    std::string port;
    port = test::WaitForLoggedPort(server);
    ASSERT_FALSE(port.empty());
    const std::time_t start = std::time(nullptr);
    test::ChildProcess cc({CCSIM_BIN, "--port", port, "--heartbeat", "1", "--config", "ACDConfig.mdb", "generate",
                           "--duration", "5", "--call-rate", "1200", "--talk", "1.5", "--wrap", "0.3", "--ring", "0.2",
                           "--patience", "3", "--ack-wait", "5"},
                          dir.Path(), "ccsim");
    ASSERT_EQ(cc.Wait(milliseconds(30000)), 0) << cc.Stdout() << cc.Stderr();
    ASSERT_TRUE(test::WaitUntil(
        [&] { return server.Stdout().find("Call Info( AGENT_LAST_SIGN_OUT )") != std::string::npos; }, milliseconds(10000)));
    server.Signal(SIGTERM);
    ASSERT_EQ(server.Wait(milliseconds(15000)), 0);

    const std::string daily =
        dir.Path() + "/stats/" + FormatLocalTime(start, "%Y/%m") + "/D" + FormatLocalTime(start, "%m%y") + ".MDB";
    // Calls in every one of the five groups, and in no other.
    auto groups = test::QueryRows(daily, "SELECT DISTINCT groupNumber FROM [Summary Report] WHERE inCall > 0 "
                                         "ORDER BY groupNumber");
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(groups.front()[0].AsInt(), 1);
    EXPECT_EQ(groups.back()[0].AsInt(), 5);
    // Every line is one of the configuration's, under its name.
    auto lines = test::QueryRows(daily, "SELECT DISTINCT lineNumber, lineName FROM [Line Report] WHERE inCall > 0");
    ASSERT_FALSE(lines.empty());
    // Which lines the random traffic used varies from run to run; each one is named as the
    // configuration names it ("Sales 01" for line 201).
    const std::string config = dir.File("ACDConfig.mdb");
    for (const auto& l : lines) {
        int64_t n = l[0].AsInt();
        EXPECT_TRUE(n / 10 >= 20 && n / 10 <= 24 && n % 10 >= 1 && n % 10 <= 6) << n;
        EXPECT_EQ(l[1].AsText(),
                  test::QueryValue(config, "SELECT line_name FROM TECHNICIAN_LINE WHERE line_no = ?", {DbValue(n)}).AsText())
            << n;
    }
    // The agents who answered are 101..130, named as the configuration names them.
    auto agents = test::QueryRows(daily, "SELECT DISTINCT agentNum, agentName FROM [Agent Report] WHERE noCallAnswer > 0");
    ASSERT_FALSE(agents.empty());
    for (const auto& a : agents) {
        EXPECT_GE(a[0].AsInt(), 101);
        EXPECT_LE(a[0].AsInt(), 130);
    }
    EXPECT_GT(test::QueryValue(daily, "SELECT count(*) FROM [Agent Report] WHERE agentNum = 101 AND agentName = 'A.Baker'")
                  .AsInt(),
              0);
}

}  // namespace
}  // namespace mox
