#include <gtest/gtest.h>

#include "platform/datetime.h"

namespace mox {
namespace {

TEST(DateTime, KnownDayCounts) {
    EXPECT_DOUBLE_EQ(DateTime::FromFields(1899, 12, 30, 0, 0, 0).days, 0.0);
    EXPECT_DOUBLE_EQ(DateTime::FromFields(1970, 1, 1, 0, 0, 0).days, 25569.0);
    EXPECT_DOUBLE_EQ(DateTime::FromFields(2002, 3, 1, 12, 0, 0).days, 37316.5);
    EXPECT_FALSE(DateTime::FromFields(2002, 2, 31, 0, 0, 0).IsValid());
    EXPECT_FALSE(DateTime::FromFields(2002, 13, 1, 0, 0, 0).IsValid());
    EXPECT_TRUE(DateTime::FromFields(2004, 2, 29, 0, 0, 0).IsValid());
}

TEST(DateTime, RoundTripsThroughTimeTAndFields) {
    std::time_t t = 1014984000;  // 2002-03-01 12:00:00 UTC (tests run with TZ=UTC)
    DateTime d = DateTime::FromTimeT(t);
    EXPECT_EQ(d.ToTimeT(), t);
    std::tm tm{};
    ASSERT_TRUE(d.ToFields(tm));
    EXPECT_EQ(tm.tm_year, 102);
    EXPECT_EQ(tm.tm_mon, 2);
    EXPECT_EQ(tm.tm_mday, 1);
    EXPECT_EQ(tm.tm_hour, 12);
    EXPECT_EQ(tm.tm_wday, 5);  // a Friday
    EXPECT_EQ(tm.tm_yday, 59);
}

TEST(DateTime, SpanRules) {
    DateTime a = DateTime::FromFields(2002, 3, 1, 23, 59, 30);
    DateTime b = DateTime::FromFields(2002, 3, 2, 0, 0, 0);
    EXPECT_EQ(SpanSeconds(a, b), 30);
    EXPECT_EQ(SpanSeconds(b, a), -30);
    EXPECT_EQ(AbsSpanSeconds(b, a), 30);
    EXPECT_EQ(SpanSeconds(a, DateTime::Invalid()), 0);
    EXPECT_EQ(SpanSeconds(DateTime::NullValue(), a), 0);
    // Whole seconds over long spans survive the double's rounding.
    DateTime c = DateTime::FromFields(2026, 12, 18, 10, 0, 0);
    for (int s : {1, 59, 3599, 86399, 86400 * 30 + 1}) EXPECT_EQ(SpanSeconds(c, c.PlusSeconds(s)), s) << s;
    // A part of a second is truncated, not rounded.
    DateTime d{c.days + 1.9 / 86400.0, DateTime::Status::Valid};
    EXPECT_EQ(SpanSeconds(c, d), 1);
    // A span from the zero date-time to today is beyond 32 bits and saturates.
    EXPECT_EQ(SpanSeconds(DateTime{}, c), 2147483647);
    EXPECT_EQ(SpanSeconds(c, DateTime{}), -2147483647);
    // The kept span of the live state counts by the same rule.
    EXPECT_EQ(WholeSeconds(SpanBetween(c, c.PlusSeconds(59))), 59);
    EXPECT_FALSE(SpanBetween(c, DateTime::Invalid()).valid);
    EXPECT_EQ(WholeSeconds(SpanBetween(c, DateTime::Invalid())), 0);
}

}  // namespace
}  // namespace mox
