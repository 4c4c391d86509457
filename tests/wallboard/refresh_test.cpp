// The refresh of a board: figures, the signed-out screen, messages, summaries, alarm
// highlights, the hold, the queue and the busy board, all on the fake clock.
#include "wallboard_fixture.h"

#include "wallboard/figure_codes.h"

namespace mox {
namespace {

using test::Readable;

// Row suits checks on what a viewer reads. Tests that care about colours, the buzzer or clearing
// look at LastText instead, because those sequences do not show in a row.
struct Refreshing : test::WallboardFixture {
    // Rows of the board after everything sent to it.
    std::string Row(int slot, int row) { return RowText(ShownScreen(wb.table, slot), row); }
};

TEST_F(Refreshing, FigureValuesAreClampedToTheirWidth) {
    GroupStats& g = live.groups[2];
    g.callsQueued = 150;
    g.abandonedHour = -4;
    g.inCallDay = 12345;
    g.abandonedDay = 1500;
    g.serviceDay = 87.9f;
    g.inCallHour = 3;
    g.inCallPrevHour = 41;
    g.serviceHourCopy = 66.5f;
    g.oldestCallQueuedAt = DateTime::FromTimeT(clock.NowSeconds() - 2000);
    struct Case {
        int group, index;
        bool prev;
        int32_t want;
    } cases[] = {
        {2, 13, false, 99}, {2, 3, false, 0},  {2, 0, false, 9999}, {2, 2, false, 999}, {2, 6, false, 87},
        {2, 1, false, 3},   {2, 1, true, 41},  {2, 7, true, 66},    {2, 0, true, 9999}, {2, 14, false, 999},
        {3, 14, false, 0},  {51, 13, false, 0}, {-1, 13, false, 0}, {2, 15, false, 0},  {2, 99, false, 0},
    };
    // With prev set, an hour figure takes the previous hour's value: index 1 gives 41 instead of
    // 3. Day figures ignore it, so index 0 stays 9999. Fractions are cut off, not rounded (87.9
    // gives 87), and an unknown group or index gives 0.
    for (const Case& c : cases)
        EXPECT_EQ(FigureValue(live, c.group, c.index, c.prev), c.want) << c.group << "/" << c.index << "/" << c.prev;
    g.oldestCallQueuedAt = DateTime::FromTimeT(clock.NowSeconds() - 42);
    EXPECT_EQ(FigureValue(live, 2, 14, false), 42);
}

TEST_F(Refreshing, StaffedFiguresAreSentOnceUntilSomethingChanges) {
    Board(0, 1, 1);
    Staff(1);
    live.groups[1].callsQueued = 150;
    live.groups[1].inCallHour = 12;
    EXPECT_EQ(Refresh(0), 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].board, 1);
    EXPECT_EQ(sent[0].address, "127.0.0.11");
    // The two-digit queue figure stops at 99, so 150 shows as QL99 and the columns stay in place.
    // Refresh returns 1 when it sends and 0 when there is nothing to send.
    EXPECT_EQ(Row(0, 0), "QL99 AH 0 IH 12 ");
    EXPECT_EQ(Row(0, 1), "QT 0 SH 0 OH 0  ");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Refresh(0), 0);
    EXPECT_EQ(sent.size(), 1u);
    live.groups[1].outCallHour = 3;
    EXPECT_EQ(Refresh(0), 1);
    EXPECT_EQ(Row(0, 1), "QT 0 SH 0 OH 3  ");
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(Refreshing, OneLineTypeThreeShowsTheEndEntryAsEO) {
    WallboardRecord& r = Board(5, 3, 2);
    // Type 3 shows two figures, but the 15 in third place is still drawn, as EO with value 0. The
    // cells are 7 + 7 + 6 = 20 wide, the full one-line row.
    r.figures = {13, 3, 15, 15, 15, 15};
    Staff(2);
    live.groups[2].callsQueued = 5;
    live.groups[2].abandonedHour = 2;
    EXPECT_EQ(Refresh(5), 1);
    EXPECT_EQ(Readable(LastText()), "<1;1H><31;40m>QL<31;40m> 5   <31;40m>AH<31;40m> 2   <31;40m>EO<31;40m> 0  ");
    EXPECT_EQ(Row(5, 0), "QL 5   AH 2   EO 0  ");
}

TEST_F(Refreshing, TitledBoardShowsThreeFigures) {
    WallboardRecord& r = Board(1, 1, 1);
    r.titleOn = 1;
    SetText(r.title, "Sales");
    Staff(1);
    live.groups[1].callsQueued = 4;
    EXPECT_EQ(Refresh(1), 1);
    // Five letters leave 11 of 16 cells free: five go to the left and the odd one to the right.
    // The title takes the first row, so only three of the board's six figures fit below it.
    EXPECT_EQ(Row(1, 0), "     Sales      ");
    EXPECT_EQ(Row(1, 1), "QL 4 AH 0 IH 0  ");
}

TEST_F(Refreshing, SignedOutScreenIsSentAgainEveryMinute) {
    Board(0, 1, 1);
    SetText(live.groups[1].name, "Sales and more");
    EXPECT_EQ(Refresh(0), 1);
    // The name is cut to nine characters before :Out is added, which keeps the row within 16
    // cells.
    EXPECT_EQ(Row(0, 0), "Sales and:Out   ");
    EXPECT_EQ(Row(0, 1), "09:05           ");
    Advance(30);
    // After 30 seconds the shown minute is still 09:05, so nothing is sent. The next 30 bring
    // 09:06 and a new screen.
    EXPECT_EQ(Refresh(0), 0);
    Advance(30);
    EXPECT_EQ(Refresh(0), 1);
    EXPECT_EQ(Row(0, 1), "09:06           ");
    // A group that gets an agent shows its figures; losing the last agent signs it out again.
    Staff(1);
    EXPECT_EQ(Refresh(0), 1);
    EXPECT_EQ(Row(0, 0), "QL 0 AH 0 IH 0  ");
    Staff(1, 0);
    // The loss of the last agent is shown at once, without waiting for the minute to change.
    EXPECT_EQ(Refresh(0), 1);
    EXPECT_EQ(Row(0, 0), "Sales and:Out   ");

    Board(4, 2, 3);
    SetText(live.groups[3].name, "Billing");
    EXPECT_EQ(Refresh(4), 1);
    // The hex escape ends before the s, which is no hex digit, so \x82 is one byte. The text is
    // then 14 cells and six spaces fill the row of 20.
    EXPECT_EQ(Row(4, 0), "Billing:D\x82sact" + std::string(6, ' '));
    Advance(60);
    EXPECT_EQ(Refresh(4), 0);   // the one-line board's has no time
}

TEST_F(Refreshing, UnusableAddressesAndInactiveSlots) {
    for (const char* address : {"", "1.2.3", "0.0.0.0"}) {
        WallboardRecord& r = Board(2, 1, 1);
        SetText(r.address, address);
        EXPECT_EQ(Refresh(2), -1) << address;
    }
    // An empty slot and a slot number out of range give 0, the same as nothing to send. The result
    // -1 is kept for a board whose address cannot be used.
    EXPECT_EQ(Refresh(9), 0);
    EXPECT_EQ(Refresh(16), 0);
    EXPECT_TRUE(sent.empty());
}

TEST_F(Refreshing, MessageShowsItsFiguresHoldsAndKeepsTheBoardBusy) {
    WallboardRecord& r = Board(0, 1, 1);
    r.buzzer = 1;
    Staff(1);
    live.groups[1].callsQueued = 7;
    live.groups[1].oldestCallQueuedAt = DateTime::FromTimeT(clock.NowSeconds() - 42);
    Message(1, "Calls waiting (QL), oldest (QT) s");
    EXPECT_EQ(Refresh(0), 1);   // the figures first
    EnqueueScreen(wb.table, 0, kCategoryBroadcast, 1);
    EXPECT_EQ(Refresh(0), 1);
    // (QL) becomes a field of three characters and (QT) one of five. With the space at the end the
    // text is 34 long, the number that sets the scrolling time below.
    const std::string text = "Calls waiting  7 , oldest   42  s ";
    EXPECT_EQ(Readable(LastText()), Readable("\x1b[2J\x1b[31;40m\x1b[0w\x1b[y\x1b[34x" + text));
    // The entry is finished as soon as it is sent. The board already stands on the figures, and
    // only the hold and the scrolling delay them.
    EXPECT_EQ(Display(0).current.category, kCategoryNormal);
    // Held for 3 seconds, then the figures are due but the board scrolls for 34 / 2 + 1 = 18.
    Advance(2);
    EXPECT_EQ(Refresh(0), 0);
    Advance(1);
    EXPECT_EQ(Refresh(0), 0);
    EXPECT_EQ(sent.size(), 2u);
    Advance(15);
    // This is second 18, the last one in which the board counts as busy. The figures go out at
    // second 19.
    EXPECT_EQ(Refresh(0), 0);
    Advance(1);
    EXPECT_EQ(Refresh(0), 1);
    EXPECT_EQ(Row(0, 0), "QL 7 AH 0 IH 0  ");
}

TEST_F(Refreshing, OneLineBoardHoldsAMessageThreeSecondsAndDropsIt) {
    Board(3, 2, 1);
    Staff(1);
    Message(0, "Hello");
    EXPECT_EQ(Refresh(3), 1);
    EnqueueScreen(wb.table, 3, kCategoryBroadcast, 0);
    // The entry is used up without a packet, yet the hold still starts. That is why the refresh
    // two seconds later sends nothing either.
    EXPECT_EQ(Refresh(3), 0);
    EXPECT_EQ(Display(3).pendingCount, 0);
    Advance(2);
    EXPECT_EQ(Refresh(3), 0);
    Advance(1);
    EXPECT_EQ(Refresh(3), 1);   // the figures again, though nothing changed
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(Row(3, 0), "IH 0   OH 0   AH 0  ");
}

TEST_F(Refreshing, DeletedMessageEndsItsEntryWithoutOutput) {
    Board(0, 1, 1);
    Staff(1);
    EXPECT_EQ(Refresh(0), 1);
    EnqueueScreen(wb.table, 0, kCategoryScheduled, 4);   // slot 4 holds no message
    EXPECT_EQ(Refresh(0), 0);
    EXPECT_EQ(Display(0).current.category, kCategoryNormal);
    // The missing message is still held for three seconds, after which the figures are sent again
    // although none of them changed.
    Advance(3);
    EXPECT_EQ(Refresh(0), 1);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(Refreshing, SummarySeriesShowsThePreviousHourAndToday) {
    WallboardRecord& r = Board(0, 4, 1);
    r.buzzer = 1;
    Staff(1);
    GroupStats& g = live.groups[1];
    g.inCallHour = 5;
    g.inCallPrevHour = 40;
    g.inCallDay = 300;
    g.outCallPrevHour = 2;
    g.outCallDay = 9;
    g.abandonedPrevHour = 1;
    g.abandonedDay = 3;
    g.serviceHour = 10;
    // The SH column of the summary reads this field and not serviceHour. The 10 above must not
    // appear, and 95.5 is cut to 95.
    g.serviceHourCopy = 95.5f;
    g.serviceDay = 88;
    EXPECT_EQ(Refresh(0), 1);
    // Eight entries fill the queue exactly. Their rising keys keep them in order, so key k is
    // shown by the k-th refresh below.
    for (int k = 0; k < 8; ++k) EnqueueScreen(wb.table, 0, kCategorySummary, k);

    const char* rows[4][2] = {{"    SUMMARY     ", "IH  40  ID 300  "},
                              {"    SUMMARY     ", "OH  2   OD  9   "},
                              {"    SUMMARY     ", "AH  1   AD  3   "},
                              {"    SUMMARY     ", "SH  95  SD  88  "}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Refresh(0), 1) << k;
        EXPECT_EQ(Row(0, 0), rows[k][0]) << k;
        EXPECT_EQ(Row(0, 1), rows[k][1]) << k;
        // The buzzer sequence goes out only with key 0, so a series sounds once and not on every
        // screen.
        EXPECT_EQ(LastText().find("\x1b[y") != std::string::npos, k == 0) << k;
        Advance(3);
        EXPECT_EQ(Refresh(0), 0);   // held for 4 seconds
        Advance(1);
    }
    // Keys 4..7 of a type-4 series have no pair: nothing shown, nothing held.
    for (int k = 4; k < 8; ++k) EXPECT_EQ(Refresh(0), 0) << k;
    EXPECT_EQ(Display(0).pendingCount, 0);
    EXPECT_EQ(Refresh(0), 1);   // and the figures return
    EXPECT_EQ(Row(0, 0), "QL 0 AH 0 IH 5  ");

    Board(1, 3, 1);
    EnqueueScreen(wb.table, 1, kCategorySummary, 0);
    EnqueueScreen(wb.table, 1, kCategorySummary, 1);
    EXPECT_EQ(Refresh(1), 1);
    // Key 0 clears the board before drawing. Key 1 starts from the home position and writes over
    // the old row without clearing.
    EXPECT_EQ(Readable(LastText()), "<2J><1;1H><31;40m>SOM. IH  40  ID 300 ");
    Advance(4);
    EXPECT_EQ(Refresh(1), 1);
    EXPECT_EQ(Readable(LastText()), "<1;1H><1;1H><31;40m>SOM. OH  2   OD  9  ");
}

TEST_F(Refreshing, AlarmHighlightSoundsOnceThenBlinks) {
    Board(0, 1, 1);
    Staff(1);
    live.groups[1].callsQueued = 9;
    EXPECT_EQ(Refresh(0), 1);
    // An alarm with the buzzer highlights the first figure and asks for a new screen.
    Display(0).figureAttributes[0] = 0x28;
    // The value 9 has not changed, so an attribute alone would send nothing. Emptying the last
    // screen forces the redraw.
    Display(0).lastScreen[0] = '\0';
    EXPECT_EQ(Refresh(0), 1);
    EXPECT_NE(LastText().find("QL\x1b[5;31;40m\x1b[y 9 "), std::string::npos) << Readable(LastText());
    // 0x28 is 0x20 + 8. The 0x20 part asks for the buzzer and is dropped once it has been sent;
    // the 8 stays and keeps the figure blinking.
    EXPECT_EQ(Display(0).figureAttributes[0], 8);
    EXPECT_EQ(Refresh(0), 0);
    live.groups[1].callsQueued = 10;
    EXPECT_EQ(Refresh(0), 1);
    EXPECT_NE(LastText().find("QL\x1b[5;31;40m10 "), std::string::npos) << Readable(LastText());
    // Cells 0 and 1 hold the label QL, so cell 2 is the first one of the highlighted value.
    EXPECT_TRUE(ShownScreen(wb.table, 0).cells[2].blink);
    // The alarm ends: normal again.
    Display(0).figureAttributes[0] = kAttributeNormal;
    Display(0).lastScreen[0] = '\0';
    EXPECT_EQ(Refresh(0), 1);
    EXPECT_NE(LastText().find("QL\x1b[33;40m10 "), std::string::npos) << Readable(LastText());
}

TEST_F(Refreshing, BusyBoardKeepsItsEntryForLater) {
    Board(0, 1, 1);
    Staff(1);
    SetBoardBusy(wb, 1, 1, 10);   // scrolls for 6 seconds
    EnqueueScreen(wb.table, 0, kCategorySummary, 0);
    EXPECT_EQ(Refresh(0), 0);
    // The busy board has already taken the entry out of the queue, so it must be kept as the
    // current one or it would be lost.
    EXPECT_EQ(Display(0).current, (DisplayEntry{0, kCategorySummary}));
    Advance(4);
    EXPECT_EQ(Refresh(0), 0);   // the hold is over, but the board still scrolls: held anew
    Advance(3);
    // Second 7: the scrolling ended after 6, but the hold of four seconds begun anew at second 4
    // runs until 8.
    EXPECT_EQ(Refresh(0), 0);
    Advance(1);
    EXPECT_EQ(Refresh(0), 1);
    EXPECT_EQ(Row(0, 0), "    SUMMARY     ");
    EXPECT_TRUE(sent.size() == 1u);
}

TEST_F(Refreshing, AClockSetBackEndsTheHold) {
    Board(0, 1, 1);
    Staff(1);
    EnqueueScreen(wb.table, 0, kCategorySummary, 1);
    EXPECT_EQ(Refresh(0), 1);
    EXPECT_EQ(Refresh(0), 0);
    Advance(-3600);
    // The elapsed time is now negative. Waiting for it to reach the hold time would freeze the
    // board for about an hour, so the hold counts as over.
    EXPECT_EQ(Refresh(0), 1);
    EXPECT_EQ(Row(0, 0), "QL 0 AH 0 IH 0  ");
}

TEST_F(Refreshing, LanguageIsAppliedAtTheFirstRefresh) {
    Board(0, 1, 1);
    Staff(1);
    live.groups[1].callsQueued = 3;
    Message(2, "File (LF) (QL)");   // stored before the language is known
    wb.pendingLanguage = 2;
    EXPECT_EQ(Refresh(0), 1);
    EXPECT_EQ(wb.language.load(), 2);
    EXPECT_EQ(wb.pendingLanguage.load(), 0);
    // The same figures 13, 3 and 1 get other labels in language 2. AH now heads the third figure,
    // whereas in the default language it names the second.
    EXPECT_EQ(Row(0, 0), "LF 3 BH 0 AH 0  ");
    EnqueueScreen(wb.table, 0, kCategoryBroadcast, 2);
    EXPECT_EQ(Refresh(0), 1);
    // The stored text is parsed again when the language changes: (LF) is now a code and becomes
    // the value, while (QL) is no longer one and stays as plain text.
    EXPECT_EQ(ShownScreen(wb.table, 0).scrolling, "File  3  (QL)   ");
}

TEST_F(Refreshing, TickStepPausesAndTurns) {
    Board(0, 1, 1);
    Staff(1);
    int counter = 15;
    // The result is the pause before the next step: 10 when the slot sent nothing, 0 when it did.
    // The counter is passed by reference and wraps from 15 to 0, so each call handles one slot.
    EXPECT_EQ(TickStep(wb, counter), 10);   // slot 15: no board
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(TickStep(wb, counter), 0);    // slot 0 sent its screen
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(TickStep(wb, counter), 10);
    EXPECT_EQ(sent.size(), 1u);
}

}  // namespace
}  // namespace mox
