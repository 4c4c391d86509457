#include <gtest/gtest.h>

#include "core/log/log_throttle.h"

namespace mox {
namespace {

TEST(LogThrottle, OneLineAMinuteForEachKeyCountingThoseHeldBack) {
    LogThrottle t(60, 2);
    int held = -1;
    EXPECT_TRUE(t.Allow("a", 1000, &held));
    EXPECT_EQ(held, 0);
    EXPECT_FALSE(t.Allow("a", 1001));
    EXPECT_FALSE(t.Allow("a", 1059));
    EXPECT_TRUE(t.Allow("b", 1010));  // another key has its own minute
    EXPECT_TRUE(t.Allow("a", 1060, &held));
    EXPECT_EQ(held, 2);
    EXPECT_TRUE(t.Allow("a", 900, &held));  // the clock set back starts a new period
    // Past the bound of keys the quiet ones are forgotten, and the table stays bounded.
    EXPECT_TRUE(t.Allow("c", 2000));
    EXPECT_TRUE(t.Allow("d", 2001));
    EXPECT_FALSE(t.Allow("d", 2002));
}

}  // namespace
}  // namespace mox
