// The raw data log's name and its wrap.
#include <gtest/gtest.h>

#include "link/data_log.h"
#include "platform/file.h"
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

}  // namespace
}  // namespace mox
