// Where each period's report file lies, and the interval starts of each kind.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "reports/last_exit.h"
#include "reports/report_period.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

// Builds a moment from local wall-clock values with the usual month numbers, 1 to 12. Parts left
// out are zero, so a bare date means midnight.
std::time_t At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    std::tm tm{};
    // A tm counts years from 1900 and months from 0, so March 2002 is stored as 102 and 2.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // A negative value means that it is not known whether daylight saving applies, so winter and
    // summer dates can be given alike.
    tm.tm_isdst = -1;
    return FromLocalTm(tm);
}

TEST(ReportPeriod, FileNamesAndDirectoriesOfEachKind) {
    // Weekly files lie directly in the year's directory, and their names hold the Sunday's day,
    // month and year: W100302 is 10 March 2002. The year directory follows that Sunday too, so 4
    // January 2003 leads to 2002.
    struct Case {
        PeriodType kind;
        std::time_t date;
        const char* path;
    } cases[] = {
        {PeriodType::Hourly, At(2002, 3, 1, 10, 15), "./stats/2002/03/H0302.MDB"},
        {PeriodType::Daily, At(2002, 3, 14), "./stats/2002/03/D0302.MDB"},
        {PeriodType::Monthly, At(2002, 12, 31, 23, 59, 59), "./stats/2002/12/M1202.MDB"},
        {PeriodType::Weekly, At(2002, 3, 14), "./stats/2002/W100302.MDB"},
        // Saturday 2 March 2002 belongs to the week of Sunday 24 February.
        {PeriodType::Weekly, At(2002, 3, 2, 23, 59, 59), "./stats/2002/W240202.MDB"},
        // The week of 29 December 2002 stays in 2002 although most of its days are in 2003.
        {PeriodType::Weekly, At(2003, 1, 4, 12), "./stats/2002/W291202.MDB"},
        {PeriodType::Weekly, At(2002, 12, 29), "./stats/2002/W291202.MDB"},
    };
    for (const Case& c : cases) {
        PeriodLocation loc = LocatePeriodFile("./stats/", c.kind, c.date);
        EXPECT_EQ(loc.path, c.path);
        // The directory is returned without a closing slash, so the full path is exactly
        // directory, slash and file name.
        EXPECT_EQ(loc.directory + "/" + loc.fileName, loc.path);
    }
}

TEST(ReportPeriod, IntervalStartsOfEachKind) {
    // Minutes and seconds are not zero, so each start below has something to cut off.
    const std::time_t t = At(2002, 3, 14, 10, 40, 12);  // a Thursday
    EXPECT_EQ(IntervalStart(PeriodType::Hourly, t), At(2002, 3, 14, 10));
    EXPECT_EQ(IntervalStart(PeriodType::Daily, t), At(2002, 3, 14));
    EXPECT_EQ(IntervalStart(PeriodType::Weekly, t), At(2002, 3, 10));
    EXPECT_EQ(IntervalStart(PeriodType::Monthly, t), At(2002, 3, 1));
    EXPECT_EQ(HalfHourStart(t), At(2002, 3, 14, 10, 30));
    // One second before the half hour still belongs to the half that began at 10:00.
    EXPECT_EQ(HalfHourStart(At(2002, 3, 14, 10, 29, 59)), At(2002, 3, 14, 10));
    // Days are counted from Sunday as 1, which makes Thursday 5.
    EXPECT_EQ(DayOfWeek(t), 5);
    EXPECT_EQ(DayOfWeek(At(2002, 3, 10)), 1);
}

TEST(LastExit, StoredValueIsReadBackAndMissingOrZeroReadsAsNone) {
    test::TempDir dir;
    const std::string path = dir.File("moxstate.ini");
    // No file exists yet, and that reads as no value, not as an error.
    EXPECT_FALSE(ReadLastExit(path).has_value());
    SaveLastExit(1015000000, path);
    // The text is compared in full, so a change to the section, the key or the spacing fails here.
    EXPECT_EQ(dir.Read("moxstate.ini"), "[state]\nMOX Last Exit=1015000000\n");
    EXPECT_EQ(ReadLastExit(path), std::optional<std::time_t>(1015000000));
    // A value however old is returned.
    SaveLastExit(86400, path);
    EXPECT_EQ(ReadLastExit(path), std::optional<std::time_t>(86400));
    dir.Write("moxstate.ini", "[state]\nMOX Last Exit=0\n");
    EXPECT_FALSE(ReadLastExit(path).has_value());
    // The right key under another section must not be taken.
    dir.Write("moxstate.ini", "[other]\nMOX Last Exit=1015000000\n");
    EXPECT_FALSE(ReadLastExit(path).has_value());
    // The number is larger than a signed 64-bit integer can hold, and it must read as no value and
    // not as some clipped time.
    dir.Write("moxstate.ini", "[state]\nmox last exit = 99999999999999999999\n");
    EXPECT_FALSE(ReadLastExit(path).has_value());
}

}  // namespace
}  // namespace mox
