// Reading stored values as numbers: a configuration file edited by hand can hold any real.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "db/db_types.h"

namespace mox {
namespace {

TEST(DbValue, RealsBeyondSixtyFourBitsAreHeldAtTheLimit) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Case {
        double d;
        int64_t want;
    } cases[] = {
        {42.9, 42},
        {-42.9, -42},
        {1e300, kMax},
        {-1e300, kMin},
        {9.3e18, kMax},
        {std::numeric_limits<double>::infinity(), 0},
        {std::nan(""), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DbValue(c.d).AsInt(), c.want) << c.d;
        DbValue date;
        date.kind = DbValue::Kind::Date;
        date.d = c.d;
        EXPECT_EQ(date.AsInt(), c.want) << "date " << c.d;
    }
}

}  // namespace
}  // namespace mox
