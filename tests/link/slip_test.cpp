// The SLIP deframer and encoder of the CC link.
#include <gtest/gtest.h>

#include "link/slip.h"

namespace mox {
namespace {

// The deframer comes in by reference, so an unfinished record carries over from one call to the
// next. Each record is copied into a string because the view need not outlive the callback.
std::vector<std::string> Feed(Deframer& d, const std::string& bytes) {
    std::vector<std::string> out;
    Deframe(d, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
            [&](std::string_view r) { out.emplace_back(r); });
    return out;
}

const std::string kEnd = "\xC0", kEsc = "\xDB", kEscEnd = "\xDC", kEscEsc = "\xDD";

TEST(Deframer, RecordSplitBetweenEscAndEscEndDecodesAsWhole) {
    std::string whole = "1,ab" + kEsc + kEscEnd + "c" + kEsc + kEscEsc + kEnd;
    Deframer a;
    auto once = Feed(a, whole);
    ASSERT_EQ(once.size(), 1u);
    // The literal is split after \xC0 because a hex escape runs on as long as hex digits follow,
    // and would take the c as one.
    EXPECT_EQ(once[0], "1,ab\xC0" "c\xDB");
    // Every split point, the one between ESC and ESC_END among them.
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        Deframer d;
        auto first = Feed(d, whole.substr(0, cut));
        auto second = Feed(d, whole.substr(cut));
        // Only the last byte is END, so no first part can complete a record, wherever the cut
        // falls.
        EXPECT_TRUE(first.empty()) << cut;
        EXPECT_EQ(second, once) << cut;
    }
}

TEST(Deframer, EscFollowedByAnOrdinaryByteStoresThatByte) {
    Deframer d;
    EXPECT_EQ(Feed(d, kEsc + "A" + kEnd), std::vector<std::string>{"A"});
}

TEST(Deframer, EndBytesWithAnEmptyBufferProduceNothing) {
    Deframer d;
    EXPECT_TRUE(Feed(d, kEnd + kEnd + kEnd).empty());
    EXPECT_EQ(Feed(d, "x" + kEnd + kEnd + "y" + kEnd), (std::vector<std::string>{"x", "y"}));
}

TEST(Deframer, OverlongRecordKeepsItsFirst4096BytesAndTheBufferStartsClean) {
    Deframer d;
    auto r = Feed(d, std::string(5000, 'z') + kEnd);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], std::string(4096, 'z'));
    EXPECT_EQ(Feed(d, "short" + kEnd), std::vector<std::string>{"short"});
    // Runs up to and including kRecordCapacity: a byte left over from the 4096 z's would show
    // here.
    for (size_t i = 0; i <= kRecordCapacity; ++i) ASSERT_EQ(d.buffer[i], 0) << i;
}

TEST(Deframer, RecordCutByADroppedConnectionIsCompletedByTheNextBytes) {
    Deframer d;
    EXPECT_TRUE(Feed(d, "2,01/06/20").empty());
    EXPECT_EQ(Feed(d, "02,12:00:00,7,3" + kEnd), std::vector<std::string>{"2,01/06/2002,12:00:00,7,3"});
}

TEST(EncodeMessage, EscapesEndAndEscAndAppendsOneEnd) {
    EXPECT_EQ(EncodeMessage("\x41\xC0\xDB"), "\x41\xDB\xDC\xDB\xDD\xC0");
    EXPECT_EQ(EncodeMessage("RM=7,12"), "RM=7,12\xC0");
}

TEST(EncodeMessage, IsCutAt1023BytesWithoutHalfAnEscape) {
    // 1022 letters and the closing END make up the 1023 bytes.
    std::string e = EncodeMessage(std::string(2000, 'a'));
    EXPECT_EQ(e.size(), 1023u);
    EXPECT_EQ(static_cast<uint8_t>(e.back()), kSlipEnd);
    // After 1021 letters the escape pair and END would need 1024 bytes, so the pair is dropped
    // whole and END follows the letters.
    std::string esc = EncodeMessage(std::string(1021, 'a') + "\xC0");
    EXPECT_EQ(esc, std::string(1021, 'a') + "\xC0");
}

}  // namespace
}  // namespace mox
