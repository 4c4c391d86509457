#include <gtest/gtest.h>
#include <thread>

#include "core/log/ui_log.h"

namespace mox {
namespace {

std::vector<std::string> Lines(UiLog& log) { return UiLogLines(log, 0, nullptr); }

TEST(UiLog, TextsBeforeTheListExistAreDropped) {
    UiLog log;
    log.echoStdout = false;
    AddUiLine(log, "early");
    OpenUiLog(log);
    AddUiLine(log, "late");
    EXPECT_EQ(Lines(log), std::vector<std::string>{"late"});
}

TEST(UiLog, LongTextsAreCutInto115CharacterPieces) {
    UiLog log;
    log.echoStdout = false;
    OpenUiLog(log);
    AddUiLine(log, std::string(115, 'a'));
    AddUiLine(log, std::string(115, 'b') + "c");
    AddUiLine(log, std::string(300, 'd'));
    auto l = Lines(log);
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[0], std::string(115, 'a'));
    EXPECT_EQ(l[1], std::string(115, 'b'));
    EXPECT_EQ(l[2], "c");
    EXPECT_EQ(l[3].size(), 115u);
    EXPECT_EQ(l[4].size(), 115u);
    EXPECT_EQ(l[5].size(), 70u);
}

TEST(UiLog, TrimCutsMoreThan300LinesTo150AndKeepsSequenceNumbers) {
    UiLog log;
    log.echoStdout = false;
    OpenUiLog(log);
    for (int i = 0; i < 300; ++i) AddUiLine(log, std::to_string(i));
    TrimUiLog(log);
    EXPECT_EQ(Lines(log).size(), 300u);
    AddUiLine(log, "300");
    TrimUiLog(log);
    auto l = Lines(log);
    ASSERT_EQ(l.size(), 150u);
    EXPECT_EQ(l.front(), "151");
    uint64_t next = 0;
    auto tail = UiLogLines(log, 299, &next);
    EXPECT_EQ(tail, (std::vector<std::string>{"299", "300"}));
    EXPECT_EQ(next, 301u);
}

// The drain's lines of a commit go in together: the list, its cuts and its numbers must be
// what adding and trimming them one by one gives, repeats and long texts included, and the
// strings reused from cut lines must carry nothing of their old texts.
TEST(UiLog, LinesAddedTogetherListAsLinesAddedOneByOne) {
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i)
        texts.push_back((i / 10) % 5 == 2 ? "same" : i % 97 == 0 ? std::string(130, 'x') : "line " + std::to_string(i));
    UiLog single, together;
    for (UiLog* log : {&single, &together}) {
        log->echoStdout = false;
        OpenUiLog(*log);
    }
    for (const std::string& t : texts) {
        AddUiLine(single, t);
        TrimUiLog(single);
    }
    AddUiLinesTrimmed(together, std::span<const std::string>(texts.data(), 400));
    AddUiLinesTrimmed(together, std::span<const std::string>(texts.data() + 400, texts.size() - 400));
    uint64_t nextSingle = 0, nextTogether = 0;
    EXPECT_EQ(UiLogLines(single, 0, &nextSingle), UiLogLines(together, 0, &nextTogether));
    EXPECT_EQ(nextSingle, nextTogether);
}

TEST(UiLog, WriterThatTimesOutOnTheLockStillKeepsTheListWhole) {
    UiLog log;
    log.echoStdout = false;
    OpenUiLog(log);
    log.lock.Lock();  // a holder that never lets go within the wait
    std::thread writer([&] { AddUiLine(log, std::string(230, 'x')); });
    writer.join();
    log.lock.Unlock();
    auto l = Lines(log);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].size(), 115u);
    EXPECT_EQ(l[1].size(), 115u);
    ClearUiLog(log);
    EXPECT_TRUE(Lines(log).empty());
}

TEST(UiLog, AStormOfIdenticalTextsIsListedOnceThenSummarised) {
    FakeClock clock(1014984000);
    UiLog log;
    log.echoStdout = false;
    log.clock = &clock;
    OpenUiLog(log);
    const std::string longText(200, 'L');  // two pieces, compared whole
    for (int i = 0; i < 50000; ++i) AddUiLine(log, longText);
    AddUiLine(log, "a");
    AddUiLine(log, "a");
    AddUiLine(log, "b");
    AddUiLine(log, longText);
    AddUiLine(log, longText);
    AddUiLine(log, "c");  // a single held copy is listed again whole, as its two pieces
    for (int i = 0; i < 4; ++i) AddUiLine(log, "c");
    clock.Advance(std::chrono::seconds(30));
    AddUiLine(log, "c");  // held for 30 s: the count comes without waiting for another text
    AddUiLine(log, "c");
    std::string a = std::string(115, 'L'), b = std::string(85, 'L');
    EXPECT_EQ(Lines(log), (std::vector<std::string>{a, b, "last line repeated 49999 times", "a", "a", "b", a, b, a, b,
                                                    "c", "last line repeated 5 times"}));
    ClearUiLog(log);
    AddUiLine(log, "c");  // a cleared list shows the next text afresh
    EXPECT_EQ(Lines(log), std::vector<std::string>{"c"});
}

// A viewer copies the list with its sequence numbers and waits for the next change: a new
// line, a trim or a clear.
TEST(UiLog, ViewersSeeEveryChange) {
    UiLog log;
    log.echoStdout = false;
    OpenUiLog(log);
    AddUiLine(log, "a");
    AddUiLine(log, "b");
    UiLogCopy c = CopyUiLog(log, 1);
    EXPECT_EQ(c.first, 0u);
    EXPECT_EQ(c.next, 2u);
    EXPECT_EQ(c.lines, std::vector<std::string>{"b"});
    EXPECT_FALSE(WaitUiLogChange(log, c.first, c.next, std::chrono::milliseconds(0)));

    std::thread writer([&] { AddUiLine(log, "c"); });
    // Long enough never to end by itself: only the new line ends it.
    EXPECT_TRUE(WaitUiLogChange(log, c.first, c.next, std::chrono::hours(1)));
    writer.join();

    ClearUiLog(log);
    EXPECT_TRUE(WaitUiLogChange(log, c.first, 3, std::chrono::milliseconds(0)));
    c = CopyUiLog(log, 0);
    EXPECT_EQ(c.first, 3u);
    EXPECT_EQ(c.next, 3u);
    EXPECT_TRUE(c.lines.empty());
}

}  // namespace
}  // namespace mox
