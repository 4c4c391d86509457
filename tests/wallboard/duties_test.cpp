// The wallboard duties of the timers on the fake clock: alarms, schedules, summaries and the
// staffed markers.
#include "wallboard_fixture.h"

#include "wallboard/wallboard_duties.h"
#include "wallboard/wallboard_operations.h"

namespace mox {
namespace {

constexpr int kQL = 13;

// Reads the board as a viewer would see it, from the packets sent (Row, Cell), and the queue
// behind it (Pending). An entry in the queue shows up on the screen only after a Refresh.
struct Duties : test::WallboardFixture {
    std::string Row(int slot, int row) { return RowText(ShownScreen(wb.table, slot), row); }
    // The reference is to one static copy that the next call overwrites, so use it at once and do
    // not hold two. The row * 16 fits the 16-column boards only.
    const BoardCell& Cell(int slot, int row, int column) {
        static BoardCell copy;
        copy = ShownScreen(wb.table, slot).cells[static_cast<size_t>(row * 16 + column)];
        return copy;
    }
    std::vector<DisplayEntry> Pending(int slot) {
        const WallboardDisplayState& d = Display(slot);
        // The array has a fixed place for entries and only the first pendingCount are in use. The
        // result is a copy and does not follow later changes.
        return {d.pending.begin(), d.pending.begin() + d.pendingCount};
    }
    // Runs the board until its queue and hold are over (each refresh a second apart).
    void RunOut(int slot) {
        // A fixed span of 60 seconds, not a check for an empty queue: a test that queues more than
        // fits in it needs a larger count.
        for (int i = 0; i < 60; ++i) {
            Refresh(slot);
            Advance(1);
        }
    }
    // The alarm looks at the queue length against a threshold of 5. With no message key it
    // highlights the figure; with one it scrolls the message on boards that can.
    AlarmSetting QueueAlarm(int key, int group, int comparison, int message = kNoMessage) {
        AlarmSetting a;
        a.alarmKey = key;
        a.group = group;
        a.figure = kQL;
        a.comparison = comparison;
        a.threshold = 5;
        a.messageKey = message;
        return a;
    }
    bool Active(int key) {
        for (const WallboardAlarm& a : wb.lists.alarms)
            if (a.alarmKey == key) return a.active == 1;
        // An unknown key reads as inactive, so a false result does not show that the alarm exists.
        return false;
    }
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 2 are March 2026. As the 1st is a
    // Sunday, day 1 + w falls on weekday w.
    void SetDay(int mday, int hour, int minute) {   // March 2026: the 1st is a Sunday
        std::tm tm{};
        tm.tm_year = 126;
        tm.tm_mon = 2;
        tm.tm_mday = mday;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        clock.SetSeconds(FromLocalTm(tm));
    }
};

TEST_F(Duties, AlarmComparisonsOnQueueLength) {
    // comparison 0 =, 1 <=, 2 >=, 3 never; threshold 5 on (QL); values 4, 5, 6.
    const bool want[4][3] = {{false, true, false}, {true, true, false}, {false, true, true}, {false, false, false}};
    // Each alarm's key is its comparison number, so Active(c) reads row c of the table.
    for (int c = 0; c < 4; ++c) ASSERT_EQ(AddAlarm(wb, QueueAlarm(c, 1, c)), 0);
    for (int v = 0; v < 3; ++v) {
        // All four alarms live through the three values in turn, so the rows also test changes:
        // the <= alarm is on at 4 and 5 and has to go off at 6.
        live.groups[1].callsQueued = 4 + v;
        EvaluateAlarms(wb);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(Active(c), want[c][v]) << "comparison " << c << " value " << 4 + v;
    }
}

TEST_F(Duties, HighlightBuzzesThenBlinksAndEndsWithTheAlarm) {
    WallboardRecord& r = Board(0, 1, 1);
    r.buzzer = 1;
    Staff(1);
    ASSERT_EQ(AddAlarm(wb, QueueAlarm(1, 1, 2)), 0);
    live.groups[1].callsQueued = 3;
    EvaluateAlarms(wb);
    Refresh(0);
    // Column 2 is the first place after the label QL, where the figure's own attributes begin.
    EXPECT_FALSE(Cell(0, 0, 2).blink);
    // Counted from here, since the first drawing may have buzzed already.
    const int buzzes = ShownScreen(wb.table, 0).buzzes;

    live.groups[1].callsQueued = 7;
    EvaluateAlarms(wb);
    // EvaluateAlarms only marks the figure; the Refresh after it sends the sequences to the board.
    EXPECT_EQ(Display(0).figureAttributes[0], kAttrBlinkRed | kAttrBuzzer);
    EXPECT_EQ(Refresh(0), 1);
    EXPECT_NE(LastText().find("\x1b[5;31;40m\x1b[y"), std::string::npos) << test::Readable(LastText());
    EXPECT_EQ(ShownScreen(wb.table, 0).buzzes, buzzes + 1);
    EXPECT_TRUE(Cell(0, 0, 2).blink);
    // Still holding: blinking, no second buzz.
    Advance(1);
    EvaluateAlarms(wb);
    EXPECT_EQ(Display(0).figureAttributes[0], kAttrBlinkRed);
    // The figure changes while the alarm stands, so text goes out again: it must keep the blinking
    // but leave out the buzzer sequence.
    live.groups[1].callsQueued = 8;
    EXPECT_EQ(Refresh(0), 1);
    EXPECT_EQ(LastText().find("\x1b[y"), std::string::npos);
    EXPECT_TRUE(Cell(0, 0, 2).blink);
    EXPECT_EQ(Row(0, 0).substr(0, 5), "QL 8 ");

    live.groups[1].callsQueued = 2;
    EvaluateAlarms(wb);
    EXPECT_EQ(Display(0).figureAttributes[0], kAttributeNormal);
    EXPECT_EQ(Refresh(0), 1);
    EXPECT_FALSE(Cell(0, 0, 2).blink);
    EXPECT_EQ(Cell(0, 0, 2).colour, CellColour::Yellow);
}

TEST_F(Duties, AlarmMessageScrollsAgainAfterEachShowingUntilTheAlarmEnds) {
    Board(0, 1, 1);
    // The figure has to be on the board, or there would be nothing to highlight.
    Board(1, 3, 1).figures[0] = kQL;   // a one-line board highlights instead
    Staff(1);
    ASSERT_EQ(AddMessage(wb, 5, "Queue is long: (QL) waiting"), 0);
    ASSERT_EQ(AddAlarm(wb, QueueAlarm(1, 1, 2, 5)), 0);
    live.groups[1].callsQueued = 6;
    int scrolls = 0;
    for (int second = 0; second < 40; ++second) {
        EvaluateAlarms(wb);
        // A refresh may send nothing or an ordinary screen; only a sent text with the scroll
        // sequence counts as a showing.
        if (Refresh(0) == 1 && LastText().find("\x1b[0w") != std::string::npos) {
            ++scrolls;
            // (QL) is replaced by the figure in three places, " 6 ", which with the message's own
            // blanks gives two on either side.
            EXPECT_NE(LastText().find("Queue is long:  6  waiting"), std::string::npos) << test::Readable(LastText());
        }
        Advance(1);
    }
    // A 28-character message scrolls for 15 seconds: shown again after each showing.
    EXPECT_GE(scrolls, 2);
    EXPECT_EQ(Display(1).figureAttributes[0], kAttrBlinkRed);

    live.groups[1].callsQueued = 1;
    EvaluateAlarms(wb);
    // The end of the alarm must take away the showing in progress as well as any entry still
    // queued; otherwise the old message would scroll on.
    EXPECT_NE(Display(0).current.category, kCategoryAlarm);
    EXPECT_TRUE(Pending(0).empty());
    EXPECT_EQ(Display(1).figureAttributes[0], kAttributeNormal);
    RunOut(0);
    EXPECT_EQ(Row(0, 0).substr(0, 5), "QL 1 ");
}

// The alarm becomes active on group 0's figure alone, but acts on boards only once somebody is
// signed in somewhere. Group 3 has no board here and still counts. Group 1 has 9 calls queued too,
// yet its board stays normal because the alarm is not its own.
TEST_F(Duties, GroupZeroAlarmActsOnGroupZeroBoardsWhileSomeGroupIsStaffed) {
    Board(0, 1, 0);
    Board(1, 1, 1);
    ASSERT_EQ(AddAlarm(wb, QueueAlarm(1, 0, 2)), 0);
    live.groups[0].callsQueued = 9;
    live.groups[1].callsQueued = 9;
    EvaluateAlarms(wb);
    EXPECT_TRUE(Active(1));
    EXPECT_EQ(Display(0).figureAttributes[0], kAttributeNormal);   // nobody is signed in
    Staff(3);
    EvaluateAlarms(wb);
    EXPECT_EQ(Display(0).figureAttributes[0], kAttrBlinkRed);
    EXPECT_EQ(Display(1).figureAttributes[0], kAttributeNormal);   // group 1's board is not the system's
}

TEST_F(Duties, SchedulesFireOnTheirDaysAcrossAWeek) {
    Board(0, 1, 2);
    // The day code serves as message key as well, so the queue tells which codes fired. From the
    // table below: 0 is Sunday, 7 Monday to Friday, 8 Monday to Saturday and 9 every day.
    for (int day : {0, 7, 8, 9}) {
        ASSERT_EQ(AddMessage(wb, day, "m"), 0);
        ASSERT_EQ(CreateSchedule(wb, ScheduleSetting{day, 2, 10, 0, day, day}), 0);
    }
    const std::vector<int> want[7] = {{9, 0}, {9, 8, 7}, {9, 8, 7}, {9, 8, 7}, {9, 8, 7}, {9, 8, 7}, {9, 8}};
    for (int weekday = 0; weekday < 7; ++weekday) {
        // The clock must stand on the new day before the due list is rebuilt, and the list must be
        // there before 10:00 is fired.
        SetDay(1 + weekday, 0, 0);
        RebuildDueToday(wb);
        SetDay(1 + weekday, 10, 0);
        FireSchedules(wb, 10, 0);
        std::vector<int> keys;
        for (const DisplayEntry& e : Pending(0)) {
            EXPECT_EQ(e.category, kCategoryScheduled);
            keys.push_back(e.key);
        }
        // Sorted from high to low to match the table; the order within the queue is not tested.
        std::sort(keys.begin(), keys.end(), std::greater<>());
        EXPECT_EQ(keys, want[weekday]) << "weekday " << weekday;
        FireSchedules(wb, 10, 0);   // fired once only
        EXPECT_EQ(Pending(0).size(), want[weekday].size());
        // Empties the queue, or today's entries would be counted with tomorrow's.
        RunOut(0);
    }
}

TEST_F(Duties, ScheduleEditedToALaterTimeFiresAgainThatDay) {
    Board(0, 1, 2);
    ASSERT_EQ(AddMessage(wb, 3, "Lunch"), 0);
    // Day code 9 is every day, so the schedule is due whatever date the fixture's clock starts on.
    ASSERT_EQ(CreateSchedule(wb, ScheduleSetting{3, 2, 9, 6, 1, 9}), 0);
    FireSchedules(wb, 9, 6);
    ASSERT_EQ(Pending(0).size(), 1u);
    RunOut(0);
    FireSchedules(wb, 9, 6);
    // The first showing has run out, so an entry here could only come from firing 9:06 a second
    // time.
    EXPECT_TRUE(Pending(0).empty());
    // An edit that keeps time and day does not bring it back; a later time does.
    ASSERT_EQ(EditSchedule(wb, ScheduleSetting{3, 0, 9, 6, 1, 9}), 0);
    FireSchedules(wb, 9, 6);
    EXPECT_TRUE(Pending(0).empty());
    ASSERT_EQ(EditSchedule(wb, ScheduleSetting{3, 0, 9, 30, 1, 9}), 0);
    FireSchedules(wb, 9, 30);
    EXPECT_EQ(Pending(0), (std::vector<DisplayEntry>{{3, kCategoryScheduled}}));
}

// The entries' keys are the screen numbers of the series: 0 to 3 on the type 1 boards, 0 to 7 on
// type 4. Boards with summary 0 are left out.
TEST_F(Duties, SummarySeriesOnTheHourAndWhenAGroupLosesItsLastAgent) {
    WallboardRecord& sys = Board(0, 1, 0);
    WallboardRecord& sales = Board(1, 4, 1);   // type 4: eight screens
    WallboardRecord& support = Board(2, 1, 2);
    WallboardRecord& quiet = Board(3, 1, 2);
    sys.summary = sales.summary = support.summary = 1;
    quiet.summary = 0;
    Staff(1);
    Staff(2);
    auto keys = [&](int slot) {
        std::vector<int> k;
        for (const DisplayEntry& e : Pending(slot)) {
            EXPECT_EQ(e.category, kCategorySummary);
            k.push_back(e.key);
        }
        return k;
    };
    const std::vector<int> four{0, 1, 2, 3}, eight{0, 1, 2, 3, 4, 5, 6, 7}, none;

    QueueSummaries(wb, 0);   // the system record is not staffed: its board gets none
    EXPECT_EQ(keys(0), none);
    EXPECT_EQ(keys(1), eight);
    EXPECT_EQ(keys(2), four);
    EXPECT_EQ(keys(3), none);
    // The series must be gone before the marker pass, or its entries would look like new ones.
    for (int s = 0; s < 4; ++s) RunOut(s);

    StaffedMarkerPass(wb);   // markers start set; everyone staffed: nothing
    for (int s = 0; s < 4; ++s) EXPECT_EQ(keys(s), none);
    // Group 1 goes from staffed to unstaffed while group 2 stays. The pass reacts to that change,
    // not to the state, so the repeated pass further down adds nothing.
    Staff(1, 0);
    StaffedMarkerPass(wb);
    EXPECT_EQ(keys(0), four);   // group 1 losing its last agent reaches the system's board
    EXPECT_EQ(keys(1), eight);
    EXPECT_EQ(keys(2), none);
    StaffedMarkerPass(wb);      // once
    EXPECT_EQ(keys(0), four);
    for (int s = 0; s < 4; ++s) RunOut(s);
    Staff(2, 0);
    StaffedMarkerPass(wb);
    // Group 2 was the last one staffed. Its own board still gets the series, but the system's
    // board, with nobody left signed in, does not.
    EXPECT_EQ(keys(0), none);
    EXPECT_EQ(keys(2), four);
    EXPECT_EQ(keys(3), none);
}

}  // namespace
}  // namespace mox
