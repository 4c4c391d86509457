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
    std::string line(100, 'a');  // 116 bytes with stamp and line end
    auto next = [&line] { return line[0] = line[0] == 'a' ? 'b' : 'a', line; };  // no two alike in a row
    while (FileSize(dir.File("mox.log")) <= 4096) WriteServerLog(log, next());
    int64_t grown = FileSize(dir.File("mox.log"));
    WriteServerLog(log, "newest");
    std::string text = dir.Read("mox.log");
    EXPECT_EQ(static_cast<int64_t>(text.size()), grown) << "the file keeps its length";
    EXPECT_EQ(text.rfind("02/03/01 12:00> newest\n", 0), 0u) << "the next line is written at the very start";
    // The limit moved to the wrap position plus 1024: writing goes on from the top and
    // wraps again only beyond that.
    for (int i = 0; i < 30; ++i) WriteServerLog(log, next());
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
            for (int i = 0; i < 200; ++i) {
                // Each line differs from the one before, so none is held back as a copy.
                std::string line(50, static_cast<char>('a' + t));
                line[0] = static_cast<char>('a' + t + (i % 2) * 4);
                WriteServerLog(log, line);
            }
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
        EXPECT_EQ(body.find_first_not_of(body[1], 1), std::string::npos);
        at = nl + 1;
        ++lines;
    }
    EXPECT_EQ(lines, 800u);
}

TEST(ServerLog, AStormOfIdenticalLinesIsWrittenOnceThenSummarised) {
    test::TempDir dir;
    FakeClock clock(1014984000);
    ServerLog log(clock);
    log.initialWrapLimit = 4096;
    OpenServerLog(log, dir.File("mox.log"));
    const std::string storm = "Insert Agent - UNIQUE constraint failed";
    for (int i = 0; i < 100000; ++i) WriteServerLog(log, storm);  // far beyond the wrap limit
    WriteServerLog(log, "next");
    WriteServerLog(log, "next");  // one copy is written again as itself
    WriteServerLog(log, "other");
    for (int i = 0; i < 3; ++i) WriteServerLog(log, "\x1b[2J");  // copies compare as escaped
    clock.Advance(std::chrono::seconds(29));
    WriteServerLog(log, "\x1b[2J");
    clock.Advance(std::chrono::seconds(1));
    WriteServerLog(log, "\x1b[2J");  // held for 30 s: the count is written without a new text
    WriteServerLog(log, "\x1b[2J");
    CloseServerLog(log);  // the close reports what is still held
    std::string p = "02/03/01 12:";
    EXPECT_EQ(dir.Read("mox.log"),
              p + "00> " + storm + "\n" + p + "00> last line repeated 99999 times\n" + p + "00> next\n" + p +
                  "00> next\n" + p + "00> other\n" + p + "00> \\x1b[2J\n" + p + "00> last line repeated 4 times\n" +
                  p + "00> \\x1b[2J\n");
}

}  // namespace
}  // namespace mox
