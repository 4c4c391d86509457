// The slots' classes, activation, and the display queue's rules.
#include "wallboard_fixture.h"

namespace mox {
namespace {

using Model = test::WallboardFixture;

TEST(WallboardTypes, ClassOfEveryType) {
    // The index is the board type and the value its class: 0 inactive, 1 two-line, 2 one-line.
    // Type 3, for example, gives 2. Types outside 0 to 10 count as inactive.
    const int32_t want[] = {0, 1, 2, 2, 1, 2, 1, 2, 1, 2, 1};
    for (int type = 0; type <= 10; ++type) EXPECT_EQ(DisplayClassOfType(type), want[type]) << type;
    EXPECT_EQ(DisplayClassOfType(11), 0);
    EXPECT_EQ(DisplayClassOfType(-1), 0);
}

TEST_F(Model, ActivateGivesDefaultsAndDeactivateClearsButKeepsTheHandshake) {
    wb.table.slots[3].handshake = BoardHandshake{1, 2, 3};
    EXPECT_EQ(ActivateWallboard(wb.table, 3, kClassOneLine, clock.NowSeconds()), 0);
    WallboardRecord& r = wb.table.slots[3];
    ASSERT_TRUE(r.display);
    EXPECT_EQ(r.figures, (std::array<int32_t, 6>{1, 5, 3, 15, 15, 15}));
    // 65535 lies above every clamped figure, the largest being 9999, so a new board's first
    // comparison finds a change and the figures are sent.
    EXPECT_EQ(r.display->lastValues, (std::array<int32_t, 6>{65535, 65535, 65535, 65535, 65535, 65535}));
    EXPECT_EQ(r.display->figureAttributes, (std::array<uint8_t, 6>{4, 4, 4, 4, 4, 4}));
    EXPECT_EQ(r.display->holdStart, clock.NowSeconds());
    // Activating a slot that is already active is allowed and replaces the figures with the
    // defaults of the new class. The reference r stays good because the record is changed in
    // place.
    EXPECT_EQ(ActivateWallboard(wb.table, 3, kClassTwoLine, clock.NowSeconds()), 0);
    EXPECT_EQ(r.figures, (std::array<int32_t, 6>{13, 3, 1, 14, 7, 5}));

    r.group = 7;
    EXPECT_EQ(DeactivateWallboard(wb.table, 3), 0);
    EXPECT_FALSE(r.display);
    EXPECT_EQ(r.group, 0);
    EXPECT_EQ(r.displayClass, kClassInactive);
    // The handshake set before activation survives both activations and the deactivation, while
    // group, class and display state are cleared.
    EXPECT_EQ(r.handshake.idState, 1);
    EXPECT_EQ(r.handshake.noResponse, 2);

    EXPECT_EQ(ActivateWallboard(wb.table, 16, kClassTwoLine, 0), -1);
    EXPECT_EQ(DeactivateWallboard(wb.table, -1), -1);
}

// Copies only the first pendingCount entries, so whatever is left in the positions behind them
// cannot affect a comparison.
std::vector<DisplayEntry> Pending(const WallboardDisplayState& d) {
    return std::vector<DisplayEntry>(d.pending.begin(), d.pending.begin() + d.pendingCount);
}

TEST_F(Model, QueueOrderDuplicatesAndTheFullQueue) {
    Board(0, 1, 1);
    WallboardDisplayState& d = Display(0);
    // A new entry goes before the first queued entry of a category not above its own and a
    // greater key, or into the first empty position.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(EnqueueScreen(wb.table, 0, kCategorySummary, k), 0);
    EXPECT_EQ(EnqueueScreen(wb.table, 0, kCategorySummary, 2), 0);   // kept once
    EXPECT_EQ(EnqueueScreen(wb.table, 0, kCategoryScheduled, 1), 0);
    EXPECT_EQ(EnqueueScreen(wb.table, 0, kCategoryBroadcast, 0), 0);
    // Pairs are key, then category: 1 is broadcast, 3 summary, 4 scheduled. Scheduled key 1 may
    // pass summaries, and the first greater key is 2, so it goes before {2, 3}. Broadcast key 0
    // stays last although its key is the smallest, because every queued category is above its own.
    EXPECT_EQ(Pending(d), (std::vector<DisplayEntry>{{0, 3}, {1, 3}, {1, 4}, {2, 3}, {3, 3}, {0, 1}}));
    EXPECT_EQ(EnqueueScreen(wb.table, 0, kCategoryScheduled, 0), 0);
    // Scheduled key 0 passes {0, 3}, whose key is equal and not greater, and stops before {1, 3}.
    EXPECT_EQ(Pending(d), (std::vector<DisplayEntry>{{0, 3}, {0, 4}, {1, 3}, {1, 4}, {2, 3}, {3, 3}, {0, 1}}));
    EXPECT_EQ(EnqueueScreen(wb.table, 0, kCategoryBroadcast, 5), 0);
    ASSERT_EQ(d.pendingCount, 8);
    EXPECT_EQ(EnqueueScreen(wb.table, 0, kCategoryBroadcast, 9), -1);   // a ninth is refused
    EXPECT_EQ(d.pendingCount, 8);
}

TEST_F(Model, EnqueueRefusals) {
    Board(1, 1, 1);
    EXPECT_EQ(EnqueueScreen(wb.table, 16, kCategoryBroadcast, 0), -1);
    EXPECT_EQ(EnqueueScreen(wb.table, 5, kCategoryBroadcast, 0), -1);   // no display state
    // The normal category is never queued: the figures are what a board returns to when its queue
    // has run out.
    EXPECT_EQ(EnqueueScreen(wb.table, 1, kCategoryNormal, 0), -1);
    // The screen on the board now is not queued again.
    Display(1).current = DisplayEntry{4, kCategoryBroadcast};
    // The result is 0 although nothing is added, so a caller cannot take 0 as proof that the queue
    // grew.
    EXPECT_EQ(EnqueueScreen(wb.table, 1, kCategoryBroadcast, 4), 0);
    EXPECT_EQ(Display(1).pendingCount, 0);
}

TEST_F(Model, AnAlarmMessageDoesNotQueueBehindAnAlarmSummaryOrSchedule) {
    Board(0, 1, 1);
    struct Case {
        int32_t firstCategory;
        bool queued;
    } cases[] = {{kCategoryBroadcast, true}, {kCategoryAlarm, false}, {kCategorySummary, false}, {kCategoryScheduled, false}};
    for (const Case& c : cases) {
        // A new display state drops the entries of the previous case; without it the counts would
        // add up from case to case.
        Display(0) = *NewDisplayState(0);
        EnqueueScreen(wb.table, 0, c.firstCategory, 9);
        EnqueueScreen(wb.table, 0, kCategoryAlarm, 3);
        // The key 9 entry always goes in, so a count of 1 means the alarm message was turned away.
        // Only a broadcast lets it in.
        EXPECT_EQ(Display(0).pendingCount, c.queued ? 2 : 1) << c.firstCategory;
    }
}

TEST_F(Model, RemoveAlarmScreenFromCurrentAndFirstPosition) {
    Board(0, 1, 1);
    WallboardDisplayState& d = Display(0);
    d.current = DisplayEntry{5, kCategoryAlarm};
    EnqueueScreen(wb.table, 0, kCategoryAlarm, 6);
    EnqueueScreen(wb.table, 0, kCategoryBroadcast, 1);
    // Removing the alarm on the board moves the first pending entry into its place, so alarm 6
    // becomes current and only the broadcast stays queued.
    RemoveAlarmScreen(wb.table, 0, 5);
    EXPECT_EQ(d.current, (DisplayEntry{6, kCategoryAlarm}));
    EXPECT_EQ(Pending(d), (std::vector<DisplayEntry>{{1, 1}}));
    RemoveAlarmScreen(wb.table, 0, 6);
    EXPECT_EQ(d.current, (DisplayEntry{1, kCategoryBroadcast}));
    EXPECT_EQ(d.pendingCount, 0);

    // Nothing pending: the current entry becomes (0, 0); an alarm first in the queue goes too.
    d.current = DisplayEntry{2, kCategoryAlarm};
    RemoveAlarmScreen(wb.table, 0, 2);
    EXPECT_EQ(d.current, (DisplayEntry{0, kCategoryNormal}));
    d.current = DisplayEntry{0, kCategoryBroadcast};
    EnqueueScreen(wb.table, 0, kCategoryAlarm, 2);
    EnqueueScreen(wb.table, 0, kCategoryScheduled, 8);
    // Here the alarm is not on the board but first in the queue. It is taken out and the entry
    // behind it moves up.
    RemoveAlarmScreen(wb.table, 0, 2);
    EXPECT_EQ(Pending(d), (std::vector<DisplayEntry>{{8, 4}}));
}

}  // namespace
}  // namespace mox

namespace mox {
namespace {

TEST_F(Model, TheConsoleSeesEachBoardAsDrawn) {
    WallboardRecord& r = Board(2, 1, 3);
    r.titleOn = 1;
    SetText(r.title, "Billing");
    SetText(live.groups[3].name, "Billing");
    // Group 3 has no staff, so the signed-out screen is drawn even though the board has a title.
    // The row starts with the group's name, which is the same text as the title here.
    EXPECT_EQ(RefreshWallboard(wb, 2), 1);
    // Queued after the refresh, so the view reports one pending entry while its screen is still
    // the one last drawn.
    EnqueueScreen(wb.table, 2, kCategoryBroadcast, 1);
    std::optional<WallboardView> v = ViewWallboard(wb.table, 2);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->board, 3);
    EXPECT_EQ(v->group, 3);
    EXPECT_EQ(v->address, "127.0.0.13");
    EXPECT_EQ(v->title, "Billing");
    EXPECT_EQ(v->pendingCount, 1);
    EXPECT_EQ(RowText(v->screen, 0), "Billing:Out     ");
    EXPECT_EQ(v->screen.cells[0].colour, CellColour::Green);
    EXPECT_FALSE(ViewWallboard(wb.table, 16));
}

}  // namespace
}  // namespace mox
