// The display packet's layout, check byte and sequence letter, and the board screen that the
// screen texts draw.
#include <gtest/gtest.h>

#include <string>

#include "wallboard/board_screen.h"
#include "wallboard/display_packet.h"

namespace mox {
namespace {

// Takes ints so that bytes above 0x7F and zero bytes can be listed; a zero inside a string literal
// would end the text early.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += static_cast<char>(v);
    return s;
}

TEST(DisplayPacket, CheckByteAndTheClearScreenPacket) {
    EXPECT_EQ(PacketCheckByte("abc"), 0x44);
    EXPECT_EQ(PacketCheckByte(""), 0x00);
    // Start byte, letter, two fixed bytes, the text length 4, a zero, the four text bytes and the
    // check byte. The 0x43 is worked out over everything before it, the start byte included.
    EXPECT_EQ(BuildDisplayPacket('I', "\x1b[2J"), Bytes({0x99, 0x49, 0x01, 0x01, 0x04, 0x00, 0x1B, 0x5B, 0x32, 0x4A, 0x43}));
}

// The length has a single byte, at index 4, so 255 is the most it can tell. The packet is then 6 +
// 255 + 1 = 262 bytes.
TEST(DisplayPacket, LongTextIsCutAt255) {
    std::string p = BuildDisplayPacket('A', std::string(300, 'x'));
    ASSERT_EQ(p.size(), 6u + 255 + 1);
    // A plain char may be signed and would then read as -1, hence the cast.
    EXPECT_EQ(static_cast<uint8_t>(p[4]), 255);
    DisplayPacketView v;
    EXPECT_EQ(ParseDisplayPacket(p, v), PacketFault::None);
    EXPECT_EQ(v.text, std::string(255, 'x'));
}

TEST(DisplayPacket, SequenceLettersRunAToZAndAgain) {
    PacketSequence seq;
    std::string letters;
    // 28 letters go two past Z, which shows the wrap to A and that counting goes on from there.
    for (int i = 0; i < 28; ++i) letters += seq.Next();
    EXPECT_EQ(letters, "ABCDEFGHIJKLMNOPQRSTUVWXYZAB");
}

// The first two cases share bit 0x20, which brings the buzzer's ESC[y; that leaves 0x08 for
// blinking red and 0x40 for the clear. Flags of 0 must add nothing at all.
TEST(DisplayPacket, AttributeSequencesInTheirOrder) {
    struct Case {
        int flags;
        std::string want;
    } cases[] = {
        {0x28, "\x1b[5;31;40m\x1b[y"},
        {0x60, "\x1b[2J\x1b[y"},   // clear before the buzzer, whatever the bits
        {0x01, "\x1b[31;40m"},
        {0x14, "\x1b[33;40m\x1b[0K"},
        {0x00, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        AppendAttributeSequences(out, c.flags);
        EXPECT_EQ(out, c.want) << std::hex << c.flags;
    }
}

// Changing one byte also spoils the check byte, yet the start, letter and header cases expect
// their own fault. The parser must therefore look at those before the check byte; a new check has
// to keep that order.
TEST(DisplayPacket, ParseFindsEveryFault) {
    const std::string good = BuildDisplayPacket('C', "hello");
    // Works on a copy, so the cases do not build on each other. Index 7 is the e of hello:
    // changing it leaves the layout whole and only the check byte tells.
    auto with = [&](size_t at, int byte) {
        std::string p = good;
        p[at] = static_cast<char>(byte);
        return p;
    };
    struct Case {
        std::string bytes;
        PacketFault fault;
    } cases[] = {
        {good, PacketFault::None},
        {good.substr(0, 6), PacketFault::TooShort},
        {good.substr(0, good.size() - 1), PacketFault::TooShort},
        {good + "x", PacketFault::TrailingBytes},
        {with(0, 0x98), PacketFault::BadStart},
        {with(1, '@'), PacketFault::BadLetter},
        {with(2, 0x02), PacketFault::BadHeader},
        {with(5, 0x01), PacketFault::BadHeader},
        {with(7, 'E'), PacketFault::BadCheckByte},
    };
    for (const Case& c : cases) {
        DisplayPacketView v;
        EXPECT_EQ(ParseDisplayPacket(c.bytes, v), c.fault) << PacketFaultText(c.fault);
    }
}

// Cells are stored row by row, 16 to a row on this board, so cells[16] is the first of the second
// row. cells[2] is the 1 of the blinking 12, right after QL.
TEST(BoardScreen, DrawsRowsColoursAndTheBuzzer) {
    BoardScreen s = MakeBoardScreen(false);
    ApplyScreenText(s, "\x1b[2J\x1b[y\x1b[1;1H\x1b[32;40mQL\x1b[5;31;40m12 \x1b[2;1H\x1b[33;40mrow two\x1b[0K");
    EXPECT_EQ(RowText(s, 0), "QL12            ");
    EXPECT_EQ(RowText(s, 1), "row two         ");
    EXPECT_EQ(s.cells[0].colour, CellColour::Green);
    EXPECT_TRUE(s.cells[2].blink);
    EXPECT_EQ(s.cells[16].colour, CellColour::Yellow);
    EXPECT_EQ(s.buzzes, 1);
    EXPECT_EQ(s.unknownSequences, 0);

    // Cursor home and new figures over the old; the rest of the row stays.
    ApplyScreenText(s, "\x1b[1;1HAH");
    EXPECT_EQ(RowText(s, 0), "AH12            ");
    // buzzedLast speaks of the latest text alone, which had no ESC[y.
    EXPECT_FALSE(s.buzzedLast);
}

TEST(BoardScreen, ScrollingMessageAndClippedRow) {
    BoardScreen s = MakeBoardScreen(false);
    ApplyScreenText(s, "\x1b[2J\x1b[31;40m\x1b[0w\x1b[20xQueue is long: 12   ");
    // The whole 20-character message is kept for scrolling, while the row shows its first 16
    // characters.
    EXPECT_EQ(s.scrolling, "Queue is long: 12   ");
    EXPECT_EQ(RowText(s, 0), "Queue is long: 1");
    ApplyScreenText(s, "\x1b[2J");
    // Clearing the screen also ends the scrolling message.
    EXPECT_TRUE(s.scrolling.empty());

    BoardScreen one = MakeBoardScreen(true);
    ApplyScreenText(one, "\x1b[1;1H" + std::string(22, 'x') + "\x1b[2;1Hy\x1b[9q");
    EXPECT_EQ(RowText(one, 0), std::string(20, 'x'));
    // The one-line board has 20 columns: two of the 22 x are cut, and the y sent to a second row
    // that does not exist is the third.
    EXPECT_EQ(one.clippedCharacters, 3);
    EXPECT_EQ(one.unknownSequences, 1);
}

}  // namespace
}  // namespace mox
