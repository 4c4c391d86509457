// The configured boards, messages, alarms and schedules put into the model at start-up.
#include "wallboard_fixture.h"

#include "config/config_create.h"
#include "config/wallboard_config.h"
#include "support/temp_dir.h"
#include "wallboard/tick_thread.h"
#include "wallboard/wallboard_load.h"

namespace mox {
namespace {

using Load = test::WallboardFixture;

// Config rows take slots by position: the first board row lands in slot 0, the second in slot 1.
// State is planted first in slots 0 and 9, message 0 and board 3, so the checks also show that an
// install replaces the old model instead of merging into it.
TEST_F(Load, RowsFillTheSlotsInOrder) {
    WallboardConfig c;
    WallboardBoardRow two;
    two.active = true;
    two.type = 1;
    two.group = 4;
    two.titleOn = true;
    two.title = "Sales";
    two.address = "127.0.0.11";
    two.summary = true;
    two.figures = {13, 3, 1, 14, 7, 5};
    WallboardBoardRow off;   // inactive, type 4: a display class but no address
    off.type = 4;
    c.boards = {two, off};
    c.messages = {{3, "Queue (QL) now (XX)"}};
    c.alarms = {{7, 32, 1, 13, 2, 5}};
    // The second value names message 3. This row is the only one that refers to it, so the
    // message's use count is 1 after the install.
    c.schedules = {{2, 3, 0, 9, 8, 30}};

    // Whatever was there before is gone.
    Board(9, 1, 1);
    Message(0, "old");
    // Length 60 would keep board 3 scrolling for 60 / 2 + 1 = 31 seconds. The clock does not move
    // in this test, so only the install can end the busy state.
    SetBoardBusy(wb, 3, 1, 60);
    // An install resets the handshake to 0, unlike DeactivateWallboard, which keeps it.
    wb.table.slots[0].handshake.idState = -1;

    InstallWallboardConfig(wb, c);
    const WallboardRecord& a = wb.table.slots[0];
    EXPECT_EQ(a.displayClass, kClassTwoLine);
    EXPECT_EQ(a.group, 4);
    EXPECT_STREQ(a.title, "Sales");
    EXPECT_STREQ(a.address, "127.0.0.11");
    EXPECT_EQ(a.handshake.idState, 0);
    ASSERT_TRUE(a.display);
    EXPECT_EQ(a.display->lastValues[0], kNoLastValue);
    const WallboardRecord& b = wb.table.slots[1];
    EXPECT_EQ(b.displayClass, kClassTwoLine);
    EXPECT_TRUE(b.display);
    EXPECT_STREQ(b.address, "");
    EXPECT_FALSE(wb.table.slots[9].display);
    EXPECT_TRUE(wb.table.anyActive);
    EXPECT_FALSE(wb.lists.messages[0]);
    ASSERT_TRUE(wb.lists.messages[3]);
    EXPECT_EQ(wb.lists.messages[3]->useCount, 1);
    EXPECT_EQ(wb.lists.messages[3]->figureSlots[0], 13);
    // (XX) is no figure code, so it takes no figure slot and the end mark 15 follows directly
    // after the 13 of (QL).
    EXPECT_EQ(wb.lists.messages[3]->figureSlots[1], 15);
    ASSERT_EQ(wb.lists.alarms.size(), 1u);
    EXPECT_EQ(wb.lists.alarms.front().threshold, 5);
    EXPECT_EQ(wb.lists.alarms.front().active, 0);
    ASSERT_EQ(wb.lists.schedules.size(), 1u);
    EXPECT_EQ(wb.lists.schedules.front().minute, 30);
    EXPECT_TRUE(wb.lists.dueToday.empty());
    EXPECT_EQ(wb.lists.staffedMarker[1], 1);
    EXPECT_EQ(wb.lists.staffedMarker[50], 1);
    EXPECT_FALSE(IsBoardBusy(wb, 3));

    // The inactive board is never refreshed and gets no packet, not even the clear screen.
    EXPECT_EQ(Refresh(1), -1);
    BlankAllWallboards(wb);
    // The refused refresh sent nothing, so this one packet comes from the blanking. Board numbers
    // are slot + 1, hence board 1 for slot 0.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].board, 1);

    // Only active rows make a board active.
    c.boards = {off};
    InstallWallboardConfig(wb, c);
    EXPECT_FALSE(wb.table.anyActive);
}

TEST_F(Load, TheDemonstrationBoardsComeUpAndShowTheirGroups) {
    test::TempDir dir;
    ASSERT_TRUE(CreateConfigDatabases(dir.Path(), true, false).ok);
    InstallWallboardConfig(wb, LoadWallboardConfig(ConfigDatabases{dir.Path(), nullptr, &clock}));
    int boards = 0, oneLine = 0;
    for (int slot = 0; slot < kWallboardSlots; ++slot) {
        const WallboardRecord& r = wb.table.slots[slot];
        if (r.displayClass == kClassInactive) continue;
        ++boards;
        oneLine += r.displayClass == kClassOneLine;
        EXPECT_EQ(std::string(r.address), "127.0.0." + std::to_string(11 + slot));
        // Each configured slot must send on its first refresh. The packet count below relies on
        // this: one packet per board, none from inactive slots.
        EXPECT_EQ(Refresh(slot), 1) << slot;
    }
    EXPECT_GE(boards, 3);
    EXPECT_GE(oneLine, 1);
    EXPECT_EQ(sent.size(), static_cast<size_t>(boards));
    int withFigures = 0;
    // Empty message slots are null, so the pointer is tested before the figures are read. A first
    // figure slot of 15 means the text names no figure.
    for (const auto& m : wb.lists.messages) withFigures += m && m->figureSlots[0] != 15;
    EXPECT_GE(withFigures, 2);
    EXPECT_FALSE(wb.lists.alarms.empty());
    EXPECT_FALSE(wb.lists.schedules.empty());
}

TEST_F(Load, TheTickThreadStartsAndStops) {
    Board(0, 1, 1);
    TickThread tick;
    // No packet is expected here, because the thread may be stopped before it reaches a board. The
    // stop has to come before tick goes out of scope, since destroying a joinable std::thread ends
    // the program. The second stop must be harmless on a thread already joined.
    StartTickThread(tick, wb);
    StopTickThread(tick);
    StopTickThread(tick);
    EXPECT_FALSE(tick.thread.joinable());
}

}  // namespace
}  // namespace mox
