// Filling display templates, the catalogue's screens, the scrolling message and the busy
// window, and the clear screen at start and exit.
#include "wallboard_fixture.h"

namespace mox {
namespace {

using test::Readable;

// Widths 3, 4 and 5 put one blank before a short number and fill up behind it, while other widths
// align right: 7 gives " 7  " in width 4 but " 7" in width 2. Digits are not cut: 1234 in width 3
// stays "1234", and 12345 in width 5 comes out six characters long because a blank still follows
// it.
TEST(NumberField, WidthsThreeFourFiveAndOthers) {
    struct Case {
        int64_t value;
        int width;
        const char* want;
    } cases[] = {
        {7, 4, " 7  "}, {42, 4, " 42 "}, {123, 4, "123 "}, {1234, 4, "1234"},
        {7, 3, " 7 "},  {42, 3, "42 "},  {123, 3, "123"},  {1234, 3, "1234"},
        {7, 5, " 7   "}, {42, 5, " 42  "}, {123, 5, "123  "}, {1234, 5, "1234 "}, {12345, 5, "12345 "},
        {0, 3, " 0 "},  {7, 2, " 7"},    {7, 1, "7"},      {123, 2, "123"},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberField(c.value, c.width), c.want) << c.value << " in " << c.width;
}

// Each selector takes the next argument in order. For T the argument picks a control sequence: -1
// and -2 place the cursor at the start of row 1 or 2, and 0x28 yields a blinking red colour
// sequence followed by ESC[y.
TEST(FillTemplate, SelectorsAndTheirArguments) {
    const std::string E(1, kFieldEscape);
    struct Case {
        std::string tmpl;
        std::vector<ScreenArg> args;
        std::string want;
    } cases[] = {
        {E + "02d:" + E + "02d", {9, 5}, "09:05"},
        {E + "4d|" + E + "d|" + E + "s|", {7, 42, std::string("abc")}, " 7  |42|abc|"},
        {E + "T" + E + "T" + E + "T", {-1, -2, 0x28}, "\x1b[1;1H\x1b[2;1H\x1b[5;31;40m\x1b[y"},
        {E + "s" + E + "s.", {std::string(""), std::string("x")}, "x."},
        {"a" + E + "%b", {}, "a%b"},          // an unknown selector stands for itself
        {"ab" + E, {}, "ab"},                 // a lone escape at the end ends the screen
        {E + "3d" + E + "s", {}, " 0 "},      // missing arguments read as 0 and empty
        {E + "s", {5}, ""},                   // a number where a text belongs
    };
    for (const Case& c : cases) EXPECT_EQ(FillTemplate(c.tmpl, c.args), c.want) << Readable(c.tmpl);
    // The filled text is capped at 255 characters, so 300 come back as 255.
    std::vector<ScreenArg> big{std::string(300, 'y')};
    EXPECT_EQ(FillTemplate(E + "s", big).size(), 255u);
}

using Screens = test::WallboardFixture;

// Six label and value pairs fill both rows of 16 exactly: the value fields are 3, 3 and 4 wide, so
// a row is 2+3+2+3+2+4 = 16. That is why 140 touches the next label in "QT140SH85".
TEST_F(Screens, FiguresScreenRowsAndColours) {
    Screen s = FiguresScreen({"QL", "AH", "IH", "QT", "SH", "OH"}, {4, 4, 4, 4, 8, 4}, {3, 0, 12, 140, 85, 2});
    BoardScreen b = MakeBoardScreen(false);
    ApplyScreenText(b, FillTemplate(s.tmpl, s.args));
    EXPECT_EQ(RowText(b, 0), "QL 3 AH 0 IH 12 ");
    EXPECT_EQ(RowText(b, 1), "QT140SH85 OH 2  ");
    // Cell 0 is the label's Q and cell 3 the digit of its value, so label and value are seen to
    // differ in colour.
    EXPECT_EQ(b.cells[0].colour, CellColour::Green);
    EXPECT_EQ(b.cells[3].colour, CellColour::Yellow);
    // Row 2 starts at cell 16, and its column 8 is the 5 of 85. SH is the only pair given 8
    // instead of 4.
    EXPECT_TRUE(b.cells[16 + 8].blink);   // the highlighted SH value
}

// The left margin is half the free space, rounded down: "Sales" leaves 16-5 = 11 blanks, 5 before
// and 6 behind.
TEST_F(Screens, TitledScreenCentresAShortTitleOnly) {
    struct Case {
        std::string title;
        std::string row1;
        bool erased;
    } cases[] = {
        {"Sales", "     Sales      ", true},
        {"Sales Desk 4", "  Sales Desk 4  ", true},
        {"Sixteen chars ok", "Sixteen chars ok", false},
    };
    for (const Case& c : cases) {
        Screen s = TitledFiguresScreen(c.title, {"QL", "AH", "IH"}, {4, 4, 4}, {1, 2, 3});
        std::string text = FillTemplate(s.tmpl, s.args);
        BoardScreen b = MakeBoardScreen(false);
        ApplyScreenText(b, text);
        EXPECT_EQ(RowText(b, 0), c.row1);
        EXPECT_EQ(RowText(b, 1), "QL 1 AH 2 IH 3  ");
        // The board rows look the same with or without the erase sequence, so it is looked for in
        // the raw text: a title filling all 16 cells must go out without it.
        EXPECT_EQ(text.find("\x1b[0K") != std::string::npos, c.erased) << c.title;
    }
}

// Language 9 has no texts of its own here and is expected to give the same rows as language 1.
TEST_F(Screens, SignedOutAndSummaryScreensInTheLanguages) {
    struct Case {
        int language;
        const char* row1;
        const char* summary;
    } cases[] = {
        {1, "Sales:Out       ", "    SUMMARY     "},
        {3, "Sales:Dsactive  ", "    RESUMEN     "},
        {5, "Sales:Aus       ", "   UBERSICHT    "},
        {9, "Sales:Out       ", "    SUMMARY     "},
    };
    for (const Case& c : cases) {
        Screen s = SignedOutScreen(c.language, "Sales", 9, 5);
        BoardScreen b = MakeBoardScreen(false);
        ApplyScreenText(b, FillTemplate(s.tmpl, s.args));
        EXPECT_EQ(RowText(b, 0), c.row1);
        EXPECT_EQ(RowText(b, 1), "09:05           ");

        Screen first = FirstSummaryScreen(c.language, kAttrBuzzer, "IH", 42, "ID", 310);
        std::string text = FillTemplate(first.tmpl, first.args);
        // rfind from position 0 can match only at the start, which makes this a prefix test: the
        // clear comes first, then the buzzer.
        EXPECT_EQ(text.rfind("\x1b[2J\x1b[y", 0), 0u) << Readable(text);
        BoardScreen sb = MakeBoardScreen(false);
        ApplyScreenText(sb, text);
        EXPECT_EQ(RowText(sb, 0), c.summary);
        EXPECT_EQ(RowText(sb, 1), "IH  42  ID 310  ");
    }
    Screen one = OneLineSignedOutScreen("Billing");
    EXPECT_EQ(FillTemplate(one.tmpl, one.args), "\x1b[1;1H\x1b[31;40mBilling:D\x82sact\x1b[0K");
    Screen later = OneLineSummaryScreen(false, -1, "AH", 3, "AD", 17);
    // The text holds ESC[1;1H twice, and -1 is also the value that selector T writes as that
    // sequence.
    EXPECT_EQ(FillTemplate(later.tmpl, later.args), "\x1b[1;1H\x1b[1;1H\x1b[31;40mSOM. AH  3   AD  17 ");
}

// The length in ESC[..x is that of the padded text: 10 characters are padded to 16 and announced
// as 16. The busy times fit half a second per padded character plus one: 16/2+1 = 9 and 40/2+1 =
// 21.
TEST_F(Screens, ScrollingMessageLengthPaddingAndBusyWindow) {
    Board(0, 1, 1);
    struct Case {
        std::string text;
        bool buzzer;
        std::string head;   // what comes before the text
        size_t padded;
        int busySeconds;
    } cases[] = {
        {"0123456789", false, "\x1b[2J\x1b[31;40m\x1b[0w\x1b[16x", 16, 9},
        {std::string(40, 'm'), true, "\x1b[2J\x1b[31;40m\x1b[0w\x1b[y\x1b[40x", 40, 21},
    };
    for (const Case& c : cases) {
        sent.clear();
        // Each case has to start with no window open, or its first message would be refused as
        // busy.
        EndAllBusyWindows(wb);
        {
            LockedBoard b(wb.table, 0);
            EXPECT_EQ(ScrollMessage(wb, b, c.text, c.buzzer), kScreenSent);
            // An earlier message still scrolls: refused, and the window is not moved.
            EXPECT_EQ(ScrollMessage(wb, b, "other", false), kScreenBusy);
        }
        ASSERT_EQ(sent.size(), 1u);
        std::string want = c.head + c.text + std::string(c.padded - c.text.size(), ' ');
        EXPECT_EQ(sent[0].text, want) << Readable(sent[0].text);
        // The two checks one second apart pin the end of the window: still busy after busySeconds,
        // free one second later. They also show that the refused message did not lengthen it.
        Advance(c.busySeconds);
        EXPECT_TRUE(IsBoardBusy(wb, 1));
        Advance(1);
        EXPECT_FALSE(IsBoardBusy(wb, 1));
    }
}

// Without this rule a window of 40 seconds would last 100 on the new time once the clock goes back
// by 60.
TEST_F(Screens, AClockSetBackEndsEveryBusyWindow) {
    SetBoardBusy(wb, 1, 1, 40);
    SetBoardBusy(wb, 7, 1, 40);
    EXPECT_TRUE(IsBoardBusy(wb, 1));
    Advance(-60);
    EXPECT_FALSE(IsBoardBusy(wb, 1));
    EXPECT_FALSE(IsBoardBusy(wb, 7));
    // Ended windows stay ended, also within the same second.
    EXPECT_FALSE(IsBoardBusy(wb, 7));
    SetBoardBusy(wb, 3, 1, 10);
    // The later call wins: a length of 0 ends the window of 10 seconds at once.
    SetBoardBusy(wb, 3, 2, 0);
    EXPECT_FALSE(IsBoardBusy(wb, 3));
}

TEST_F(Screens, EmptyTemplateAndBusyBoardSendNothing) {
    Board(2, 1, 1);
    LockedBoard b(wb.table, 2);
    EXPECT_EQ(FormatScreen(wb, b, "", {}), kScreenEmpty);
    // Slots count from 0 and boards from 1, so slot 2 is board 3. Even a clear screen is refused
    // here when it goes through FormatScreen.
    SetBoardBusy(wb, 3, 1, 20);
    EXPECT_EQ(FormatScreen(wb, b, ClearScreen()), kScreenBusy);
    EXPECT_TRUE(sent.empty());
}

TEST_F(Screens, BlankAllClearsEveryConfiguredBoardEvenWhileScrolling) {
    Board(0, 1, 1);
    Board(4, 3, 2);
    Board(9, 4, 0);
    // This must follow Board(), which writes a usable address into the slot.
    SetText(wb.table.slots[9].address, "0.0.0.0");   // configured, but gets nothing
    SetBoardBusy(wb, 5, 1, 60);
    BlankAllWallboards(wb);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].board, 1);
    EXPECT_EQ(sent[1].board, 5);
    EXPECT_EQ(sent[1].text, "\x1b[2J");
    // The second packet byte depends on the board's type: 'A' for type 1 and 'B' for type 3.
    EXPECT_EQ(sent[0].packet[1], 'A');
    EXPECT_EQ(sent[1].packet[1], 'B');
}

}  // namespace
}  // namespace mox
