// The request service's limits in "moxserver.ini".
#include <gtest/gtest.h>

#include "core/settings/settings.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

TEST(RequestSettings, LimitsTakeTheirDefaultsUnlessAPositiveNumberIsGiven) {
    test::TempDir dir;
    Settings d = LoadSettings(dir.File("moxserver.ini"));
    EXPECT_EQ(d.requestFrameLimit, 16384u);
    EXPECT_EQ(d.requestStallTimeoutMs, 10000u);
    EXPECT_EQ(d.requestIdleTimeoutMs, 300000u);
    EXPECT_EQ(d.requestConnectionLimit, 256u);
    dir.Write("moxserver.ini",
              "[Settings]\nRequest Frame Limit=512\nRequest Stall Timeout=250\nRequest Idle Timeout=0\n"
              "Request Connection Limit=-4\n");
    Settings s = LoadSettings(dir.File("moxserver.ini"));
    EXPECT_EQ(s.requestFrameLimit, 512u);
    EXPECT_EQ(s.requestStallTimeoutMs, 250u);
    EXPECT_EQ(s.requestIdleTimeoutMs, 300000u);
    EXPECT_EQ(s.requestConnectionLimit, 256u);
}

}  // namespace
}  // namespace mox
