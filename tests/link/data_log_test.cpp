// The raw data log's name and its wrap.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "link/data_log.h"
#include "platform/file.h"
#include "platform/format.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

TEST(DataLog, WrapsToTheStartPastTheLimitAndNeverShrinks) {
    test::TempDir dir;
    FakeClock clock(1022932800 + 3 * 86400 + 3723);  // 4 June 2002 13:02:03
    DataLog log;
    std::string name = OpenDataLog(log, clock, dir.Path());
    EXPECT_EQ(name, "0604130203.log");
    EXPECT_EQ(OpenDataLog(log, clock, dir.Path()), name);  // already open
    log.wrapLimit = 100;
    std::string a(60, 'a'), b(60, 'b'), c(10, 'c');
    WriteDataLog(log, a.data(), a.size());
    WriteDataLog(log, b.data(), b.size());  // at 60: below the limit
    WriteDataLog(log, c.data(), c.size());  // at 120: wraps, the limit becomes 1144
    FlushDataLog(log);
    EXPECT_EQ(log.wrapLimit, 1144);
    std::string text = dir.Read(name);
    EXPECT_EQ(text.size(), 120u);
    EXPECT_EQ(text.substr(0, 12), "ccccccccccaa");
    CloseDataLog(log);
    WriteDataLog(log, a.data(), a.size());  // closed: skipped
    EXPECT_EQ(FileSize(dir.File(name)), 120);
}

TEST(DataLog, IsPrivateAndOnlyTheNewestOfEarlierRunsAreKept) {
    test::TempDir dir;
    // Twelve raw logs of earlier runs, oldest first, beside a crash report and other files.
    for (int i = 0; i < 12; ++i) {
        std::string name = Format("01%02d120000.log", i + 1);
        dir.Write(name, "x");
        struct timespec times[2] = {{1000000 + i, 0}, {1000000 + i, 0}};
        ::utimensat(AT_FDCWD, dir.File(name).c_str(), times, 0);
    }
    dir.Write("0000abcd.log", "crash");
    dir.Write("mox.log", "log");
    std::vector<std::string> removed = PruneDataLogs(dir.Path(), 10);
    EXPECT_EQ(removed, (std::vector<std::string>{"0101120000.log", "0102120000.log"}));
    EXPECT_FALSE(FileExists(dir.File("0102120000.log")));
    EXPECT_TRUE(FileExists(dir.File("0103120000.log")));
    EXPECT_TRUE(FileExists(dir.File("0000abcd.log")));
    EXPECT_TRUE(FileExists(dir.File("mox.log")));
    EXPECT_TRUE(PruneDataLogs(dir.Path(), 10).empty());

    // This run's log holds callers' numbers: its owner alone reads it, also when it existed.
    FakeClock clock(1022932800 + 3 * 86400 + 3723);
    dir.Write("0604130203.log", "old");
    ::chmod(dir.File("0604130203.log").c_str(), 0644);
    DataLog log;
    std::string name = OpenDataLog(log, clock, dir.Path());
    struct stat st;
    ASSERT_EQ(::stat(dir.File(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace mox
