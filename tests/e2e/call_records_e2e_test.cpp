// The real moxserver under ccsim's generated calls, with a night group: every record is
// acknowledged, and the call records the handlers cut reach the drain, one UI log line each.
#include <csignal>
#include <gtest/gtest.h>
#include <regex>

#include "config/config_create.h"
#include "support/child_process.h"
#include "support/logged_port.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

TEST(CallRecordsEndToEnd, GeneratedCallsAreAcknowledgedAndTheirRecordsDrained) {
    test::TempDir dir;
    ASSERT_TRUE(CreateConfigDatabases(dir.Path(), true, true).ok);
    dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n");
    test::ChildProcess server({MOXSERVER_BIN}, dir.Path(), "moxserver");
    std::string port;
    port = test::WaitForLoggedPort(server);
    ASSERT_FALSE(port.empty());

    test::ChildProcess cc({CCSIM_BIN, "--port", port, "--heartbeat", "1", "generate", "--duration", "6", "--call-rate",
                           "300", "--talk", "2.5", "--wrap", "0.5", "--ring", "0.2", "--patience", "2", "--night-groups",
                           "1", "--transfer", "20", "--hold", "15", "--hold-time", "0.5", "--ack-wait", "5"},
                          dir.Path(), "ccsim");
    EXPECT_EQ(cc.Wait(milliseconds(30000)), 0) << cc.Stdout();
    EXPECT_NE(cc.Stdout().find("every numbered record was acknowledged exactly once"), std::string::npos) << cc.Stdout();
    // The queue timer drains once a second.
    EXPECT_TRUE(test::WaitUntil([&] { return server.Stdout().find("Call Info( NIGHTCALL ) > ") != std::string::npos; },
                                milliseconds(5000)));
    EXPECT_NE(server.Stdout().find("Call Info( ANSWERCALL ) > "), std::string::npos);

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(milliseconds(15000)), 0);
}

}  // namespace
}  // namespace mox
