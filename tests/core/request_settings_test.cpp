// The request service's limits in "moxserver.ini".
#include <gtest/gtest.h>

#include "core/settings/settings.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

TEST(RequestSettings, LimitsTakeTheirDefaultsUnlessAPositiveNumberIsGiven) {
    test::TempDir dir;
    // Nothing has been written to the directory yet, so this load shows the defaults that the
    // later checks fall back to.
    Settings d = LoadSettings(dir.File("moxserver.ini"));
    EXPECT_EQ(d.requestFrameLimit, 16384u);
    EXPECT_EQ(d.requestStallTimeoutMs, 10000u);
    EXPECT_EQ(d.requestIdleTimeoutMs, 300000u);
    EXPECT_EQ(d.requestConnectionLimit, 256u);
    // Two limits are valid and two are not, in one file: 512 and 250 must be taken while 0 and -4
    // give way to 300000 and 256, so one bad value doesn't discard its neighbours.
    dir.Write("moxserver.ini",
              "[Settings]\nRequest Frame Limit=512\nRequest Stall Timeout=250\nRequest Idle Timeout=0\n"
              "Request Connection Limit=-4\n");
    Settings s = LoadSettings(dir.File("moxserver.ini"));
    EXPECT_EQ(s.requestFrameLimit, 512u);
    EXPECT_EQ(s.requestStallTimeoutMs, 250u);
    EXPECT_EQ(s.requestIdleTimeoutMs, 300000u);
    EXPECT_EQ(s.requestConnectionLimit, 256u);
}

// 0 is a value of its own here: every connection on a thread of its own.
TEST(RequestSettings, WorkersTakeZeroAndAreBounded) {
    test::TempDir dir;
    EXPECT_EQ(LoadSettings(dir.File("moxserver.ini")).requestWorkers, 4u);
    // Too large a number is cut to the bound (500 gives 64), but a negative or non-numeric text
    // gives the default 4. "many" must not be read as 0, which is a valid setting here.
    const std::pair<const char*, uint32_t> cases[] = {{"0", 0}, {"12", 12}, {"500", 64}, {"-1", 4}, {"many", 4}};
    for (const auto& [text, expected] : cases) {
        dir.Write("moxserver.ini", std::string("[Settings]\nRequest Workers=") + text + "\n");
        EXPECT_EQ(LoadSettings(dir.File("moxserver.ini")).requestWorkers, expected) << text;
    }
}

TEST(RequestSettings, TheAdminListIsTheAllowListUnlessGiven) {
    test::TempDir dir;
    Settings d = LoadSettings(dir.File("moxserver.ini"));
    EXPECT_EQ(d.requestConnectionsPerAddress, 32u);
    EXPECT_EQ(d.agentLimit, 32767u);
    EXPECT_TRUE(d.csAddress.empty() && d.moxAddress.empty() && d.moxAllow.empty() && d.moxAdminAllow.empty());
    dir.Write("moxserver.ini", "[Settings]\nMOX Allow=10.0.0.0/8\nMOX Address=127.0.0.1\nAgent Limit=5\n");
    Settings s = LoadSettings(dir.File("moxserver.ini"));
    EXPECT_EQ(s.moxAdminAllow, "10.0.0.0/8");
    EXPECT_EQ(s.moxAddress, "127.0.0.1");
    EXPECT_EQ(s.agentLimit, 5u);
    dir.Write("moxserver.ini", "[Settings]\nMOX Allow=10.0.0.0/8\nMOX Admin Allow=10.0.0.7\n");
    EXPECT_EQ(LoadSettings(dir.File("moxserver.ini")).moxAdminAllow, "10.0.0.7");
}

}  // namespace
}  // namespace mox
