/*
 * Checks which roll-over flags result when one record's time follows another's, using a table of
 * pairs of local times with the exact flags expected. A coarser change brings the finer flags
 * along: a new day also sets hour and half hour, even at the same time of day. The week flag
 * stands apart, because weeks begin on Sunday and a month can change in the middle of one.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/datetime.h"
#include "reports/report_clock.h"

namespace mox {
namespace {

// Going through a time_t gives a tm broken down from a real moment, instead of one with only the
// named fields set.
std::tm At(int y, int mo, int d, int h, int mi) {
    return LocalTm(DateTime::FromFields(y, mo, d, h, mi, 0).ToTimeT());
}

struct FlagCase {
    const char* what;
    std::tm from, to;
    int flags;
};

TEST(RollOverFlags, FollowTheRecordTimes) {
    // The week is left out and added per case: 30 April to 1 May 2002 is Tuesday to Wednesday, so
    // the month changes but the week does not.
    constexpr int kAllButWeek = kRollHalfHour | kRollHour | kRollDay | kRollMonth;
    // Times may also go back. Within one hour, 10:40 to 10:10 sets nothing, but 11:05 to 10:05
    // sets half hour and hour. The same date a year later counts as a new month.
    const FlagCase cases[] = {
        {"same half hour", At(2002, 3, 14, 10, 10), At(2002, 3, 14, 10, 29), 0},
        {"10:10 to 10:40", At(2002, 3, 14, 10, 10), At(2002, 3, 14, 10, 40), kRollHalfHour},
        {"10:40 to 11:05", At(2002, 3, 14, 10, 40), At(2002, 3, 14, 11, 5), kRollHalfHour | kRollHour},
        {"10:40 to 10:50", At(2002, 3, 14, 10, 40), At(2002, 3, 14, 10, 50), 0},
        {"23:50 to 00:05", At(2002, 3, 14, 23, 50), At(2002, 3, 15, 0, 5), kRollHalfHour | kRollHour | kRollDay},
        {"same hour, next day", At(2002, 3, 14, 10, 10), At(2002, 3, 15, 10, 10),
         kRollHalfHour | kRollHour | kRollDay},
        // 16 March 2002 is a Saturday.
        {"Saturday to Sunday", At(2002, 3, 16, 23, 50), At(2002, 3, 17, 0, 5),
         kRollHalfHour | kRollHour | kRollDay | kRollWeek},
        {"Sunday to Saturday", At(2002, 3, 17, 0, 5), At(2002, 3, 23, 23, 0), kRollHalfHour | kRollHour | kRollDay},
        {"same day of month, next month", At(2002, 3, 14, 10, 10), At(2002, 4, 14, 10, 10), kAllButWeek | kRollWeek},
        {"end of April", At(2002, 4, 30, 23, 50), At(2002, 5, 1, 0, 5), kAllButWeek},
        // 31 December 2004 is a Friday, 1 January 2005 a Saturday: the same week.
        {"31 December (Friday) to 1 January", At(2004, 12, 31, 23, 50), At(2005, 1, 1, 0, 5), kAllButWeek},
        // 31 December 2005 is a Saturday: 1 January 2006 opens a week.
        {"31 December (Saturday) to 1 January", At(2005, 12, 31, 23, 50), At(2006, 1, 1, 0, 5),
         kAllButWeek | kRollWeek},
        {"31 December to 2 January", At(2004, 12, 31, 23, 50), At(2005, 1, 2, 0, 5), kAllButWeek | kRollWeek},
        // A server off over the holidays: Thursday 24 December 2026 to Friday 1 January 2027
        // leaves the week of 20 December for the one of 27 December.
        {"Thursday 24 December to Friday 1 January", At(2026, 12, 24, 10, 0), At(2027, 1, 1, 9, 0),
         kAllButWeek | kRollWeek},
        {"Sunday 27 December to Friday 1 January", At(2026, 12, 27, 10, 0), At(2027, 1, 1, 9, 0), kAllButWeek},
        {"Wednesday 30 December to Saturday 2 January", At(2026, 12, 30, 10, 0), At(2027, 1, 2, 9, 0), kAllButWeek},
        {"back from Friday 1 January to Thursday 24 December", At(2027, 1, 1, 9, 0), At(2026, 12, 24, 10, 0),
         kAllButWeek | kRollWeek},
        {"one year on, same moment", At(2002, 3, 14, 10, 10), At(2003, 3, 14, 10, 10), kAllButWeek | kRollWeek},
        {"back across the half hour", At(2002, 3, 14, 10, 40), At(2002, 3, 14, 10, 10), 0},
        {"back one hour", At(2002, 3, 14, 11, 5), At(2002, 3, 14, 10, 5), kRollHalfHour | kRollHour},
    };
    for (const auto& c : cases) EXPECT_EQ(RollOverFlags(c.from, c.to), c.flags) << c.what;
}

}  // namespace
}  // namespace mox
