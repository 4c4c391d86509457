#include <gtest/gtest.h>
#include <thread>

#include "core/log/server_log.h"
#include "platform/file.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

TEST(ServerLog, LinesCarryTheLocalTimeStamp) {
    test::TempDir dir;
    FakeClock clock(1014984000);  // 2002-03-01 12:00:00
    ServerLog log(clock);
    WriteServerLog(log, "before open is lost");
    dir.Write("mox.log", "old line\n");
    OpenServerLog(log, dir.File("mox.log"));
    WriteServerLog(log, "MOXServer starting on 02/03/01 12:00.");
    WriteServerLogF(log, "Update Group - Invalid Group Number %d", 51);
    CloseServerLog(log);
    WriteServerLog(log, "after close is lost");
    EXPECT_EQ(dir.Read("mox.log"),
              "old line\n02/03/01 12:00> MOXServer starting on 02/03/01 12:00.\n"
              "02/03/01 12:00> Update Group - Invalid Group Number 51\n");
}

TEST(ServerLog, WrapsInPlaceBeyondItsLimit) {
    test::TempDir dir;
    FakeClock clock(1014984000);
    ServerLog log(clock);
    log.initialWrapLimit = 4096;
    OpenServerLog(log, dir.File("mox.log"));
    const std::string line(100, 'a');  // 116 bytes with stamp and line end
    while (FileSize(dir.File("mox.log")) <= 4096) WriteServerLog(log, line);
    int64_t grown = FileSize(dir.File("mox.log"));
    WriteServerLog(log, "newest");
    std::string text = dir.Read("mox.log");
    EXPECT_EQ(static_cast<int64_t>(text.size()), grown) << "the file keeps its length";
    EXPECT_EQ(text.rfind("02/03/01 12:00> newest\n", 0), 0u) << "the next line is written at the very start";
    // The limit moved to the wrap position plus 1024: writing goes on from the top and
    // wraps again only beyond that.
    for (int i = 0; i < 30; ++i) WriteServerLog(log, line);
    EXPECT_LE(FileSize(dir.File("mox.log")), grown);
}

TEST(ServerLog, ConcurrentWritersWriteWholeLines) {
    test::TempDir dir;
    FakeClock clock(1014984000);
    ServerLog log(clock);
    OpenServerLog(log, dir.File("mox.log"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) WriteServerLog(log, std::string(50, static_cast<char>('a' + t)));
        });
    for (auto& th : threads) th.join();
    CloseServerLog(log);
    std::string text = dir.Read("mox.log");
    size_t lines = 0, at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        ASSERT_NE(nl, std::string::npos);
        std::string body = text.substr(at + 16, nl - at - 16);
        ASSERT_EQ(body.size(), 50u);
        EXPECT_EQ(body.find_first_not_of(body[0]), std::string::npos);
        at = nl + 1;
        ++lines;
    }
    EXPECT_EQ(lines, 800u);
}

}  // namespace
}  // namespace mox
