// The client operations on boards, messages, schedules and alarms, and the request bodies
// that carry them.
#include "wallboard_fixture.h"

#include <cstring>

#include "wallboard/wallboard_duties.h"
#include "wallboard/wallboard_operations.h"

namespace mox {
namespace {

using Figures = std::array<int32_t, 6>;
constexpr Figures kBody{0, 1, 2, 4, 6, 8};   // the figures every update below carries

struct Operations : test::WallboardFixture {
    WallboardUpdate Update(int slot, int type, bool titleOn = false, const std::string& title = "") {
        WallboardUpdate u;
        u.slot = slot;
        u.group = 3;
        u.type = type;
        u.active = true;
        u.titleOn = titleOn;
        u.title = title;
        u.address = "127.0.0.21";
        u.figures = kBody;
        return u;
    }
    int UseCount(int key) { return wb.lists.messages[key] ? wb.lists.messages[key]->useCount : -1; }
};

TEST_F(Operations, UpdateWallboardTypeRules) {
    struct Case {
        int type;
        bool titleOn;
        int32_t wantClass;
        uint8_t wantTitleOn;
        Figures want;
    } cases[] = {
        {1, false, 1, 0, kBody},                    // two-line: all six from the update
        {1, true, 1, 1, {0, 1, 2, 14, 7, 5}},       // with a title three, the rest the class defaults
        {2, true, 2, 0, {0, 1, 2, 15, 15, 15}},     // a one-line board shows no title
        {3, false, 2, 0, {0, 1, 15, 15, 15, 15}},   // types 3 and 4: two figures
        {4, true, 1, 0, {0, 1, 15, 15, 15, 15}},
        {5, true, 2, 0, {0, 1, 2, 15, 15, 15}},     // type 5 with title on stores title on 0
        {6, false, 1, 0, {0, 1, 2, 15, 15, 15}},
        {7, true, 2, 1, {0, 1, 2, 14, 7, 5}},       // 7 to 10 may have a title, one-line or not
        {10, false, 1, 0, kBody},
        {0, false, 0, 0, {13, 3, 1, 14, 7, 5}},     // type 0 takes no figures
    };
    for (const Case& c : cases) {
        Wallboards w{clock, live, delivery};
        ASSERT_EQ(UpdateWallboard(w, Update(0, c.type, c.titleOn, "Sales")), 0);
        const WallboardRecord& r = w.table.slots[0];
        EXPECT_EQ(r.displayClass, c.wantClass) << "type " << c.type;
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.group, 3);
        EXPECT_EQ(r.titleOn, c.wantTitleOn) << "type " << c.type;
        EXPECT_EQ(r.figures, c.want) << "type " << c.type;
        EXPECT_TRUE(r.display);
        EXPECT_EQ(TextOf(r.address), "127.0.0.21");
        EXPECT_TRUE(w.table.anyActive);
    }
    EXPECT_EQ(UpdateWallboard(wb, Update(16, 1)), 1);
}

TEST_F(Operations, UpdateWallboardClassChangesTitleAndDeactivation) {
    // A one-line board turned into a two-line one (and back) by types 1 and 2.
    WallboardRecord& r = Board(0, 2, 1);
    r.figures = {1, 2, 3, 15, 15, 15};
    WallboardUpdate u = Update(0, 1);
    ASSERT_EQ(UpdateWallboard(wb, u), 0);
    EXPECT_EQ(r.displayClass, kClassTwoLine);
    EXPECT_EQ(r.figures, kBody);
    u.figures = {9, 9, 9, 9, 9, 9};
    u.type = 2;   // back to one line: class defaults, then three figures of the update
    ASSERT_EQ(UpdateWallboard(wb, u), 0);
    EXPECT_EQ(r.figures, (Figures{9, 9, 9, 15, 15, 15}));

    // A new title forces the next refresh to send; the same title does not.
    u = Update(0, 1, true, "Sales Desk");
    ASSERT_EQ(UpdateWallboard(wb, u), 0);
    EXPECT_EQ(TextOf(r.title), "Sales Desk");
    EXPECT_EQ(r.display->lastValues[0], 9999);
    r.display->lastValues[0] = 0;
    ASSERT_EQ(UpdateWallboard(wb, u), 0);
    EXPECT_EQ(r.display->lastValues[0], 0);
    u.title = "A title longer than sixteen";
    ASSERT_EQ(UpdateWallboard(wb, u), 0);
    EXPECT_EQ(TextOf(r.title), "A title longer t");

    // Inactive: cleared, and no board is active any more.
    u.active = false;
    u.address = "0.0.0.0";
    ASSERT_EQ(UpdateWallboard(wb, u), 0);
    EXPECT_FALSE(r.display);
    EXPECT_EQ(r.displayClass, 0);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.group, 0);
    EXPECT_EQ(r.titleOn + r.summary + r.buzzer, 0);
    EXPECT_EQ(TextOf(r.address), "0.0.0.0");
    EXPECT_FALSE(wb.table.anyActive);
    EXPECT_EQ(SendMessageToAll(wb, 0), 1);
}

TEST_F(Operations, MessagesAndTheirRefusals) {
    EXPECT_EQ(AddMessage(wb, 32, "x"), 1);
    EXPECT_EQ(AddMessage(wb, 1, ""), 0);          // an empty text into an empty slot
    EXPECT_EQ(AddMessage(wb, 1, ""), 1);          // but not over a stored message
    EXPECT_EQ(AddMessage(wb, 1, "Waiting (QL), oldest (QT), (XX)"), 0);
    EXPECT_EQ(wb.lists.messages[1]->figureSlots, (std::array<int32_t, 6>{13, 14, 15, 15, 15, 15}));
    EXPECT_EQ(UseCount(1), 0);
    EXPECT_EQ(EditMessage(wb, 2, "x"), 1);
    EXPECT_EQ(EditMessage(wb, 1, std::string(100, 'y')), 0);
    EXPECT_EQ(std::strlen(wb.lists.messages[1]->text), 79u);
    EXPECT_EQ(wb.lists.messages[1]->figureSlots[0], 15);
    EXPECT_EQ(DeleteMessage(wb, 7), 0);           // an empty slot
    EXPECT_EQ(DeleteMessage(wb, 40), 1);

    // Sending: nothing to send to, an empty slot, a group with no board.
    EXPECT_EQ(SendMessageToAll(wb, 1), 1);
    Board(0, 1, 2);
    Board(1, 2, 3);
    EXPECT_EQ(SendMessageToAll(wb, 3), 1);
    EXPECT_EQ(SendMessageToGroup(wb, 1, 4), 1);
    EXPECT_EQ(SendMessageToGroup(wb, 1, 3), 0);
    EXPECT_EQ(Display(1).pending[0], (DisplayEntry{1, kCategoryBroadcast}));
    EXPECT_EQ(Display(0).pendingCount, 0);
    EXPECT_EQ(SendMessageToAll(wb, 1), 0);
    EXPECT_EQ(Display(0).pending[0], (DisplayEntry{1, kCategoryBroadcast}));
    EXPECT_EQ(Display(1).pendingCount, 1);
}

TEST_F(Operations, MessageCodesAreParsedInTheLanguage) {
    ApplyLanguage(wb, 3);   // (QL) is (LC) in language 3
    ASSERT_EQ(AddMessage(wb, 0, "Cola (LC), (QL)"), 0);
    EXPECT_EQ(wb.lists.messages[0]->figureSlots, (std::array<int32_t, 6>{13, 15, 15, 15, 15, 15}));
}

TEST_F(Operations, UseCountsGuardMessagesNamedBySchedulesAndAlarms) {
    ASSERT_EQ(AddMessage(wb, 4, "Meeting at four"), 0);
    ASSERT_EQ(CreateSchedule(wb, ScheduleSetting{4, 1, 15, 45, 1, 7}), 0);
    ASSERT_EQ(AddAlarm(wb, AlarmSetting{1, 4, 2, 5, 9, 13}), 0);
    EXPECT_EQ(UseCount(4), 2);
    EXPECT_EQ(DeleteMessage(wb, 4), 1);
    EXPECT_EQ(DeleteSchedule(wb, 1), 0);
    EXPECT_EQ(DeleteSchedule(wb, 1), 0);          // unknown now: no effect, and no count lowered twice
    EXPECT_EQ(UseCount(4), 1);
    EXPECT_EQ(DeleteMessage(wb, 4), 1);
    EXPECT_EQ(DeleteAlarm(wb, 9), 0);
    EXPECT_EQ(DeleteAlarm(wb, 9), 1);             // an unknown alarm is refused
    EXPECT_EQ(UseCount(4), 0);
    EXPECT_EQ(DeleteMessage(wb, 4), 0);
    EXPECT_FALSE(wb.lists.messages[4]);

    // Edits move the count from the old message to the new one.
    ASSERT_EQ(AddMessage(wb, 5, "a"), 0);
    ASSERT_EQ(AddMessage(wb, 6, "b"), 0);
    ASSERT_EQ(CreateSchedule(wb, ScheduleSetting{5, 1, 8, 0, 2, 9}), 0);
    ASSERT_EQ(EditSchedule(wb, ScheduleSetting{6, 1, 8, 0, 2, 9}), 0);
    EXPECT_EQ(UseCount(5), 0);
    EXPECT_EQ(UseCount(6), 1);
    ASSERT_EQ(AddAlarm(wb, AlarmSetting{1, 5, 2, 5, 3, 13}), 0);
    ASSERT_EQ(EditAlarm(wb, AlarmSetting{0, kNoMessage, 1, 2, 3, 10}), 0);
    EXPECT_EQ(UseCount(5), 0);
    EXPECT_EQ(EditAlarm(wb, AlarmSetting{0, kNoMessage, 1, 2, 77, 10}), 1);
}

TEST_F(Operations, ListLimitsAndSignedByteKeys) {
    for (int i = 0; i < 33; ++i) ASSERT_EQ(CreateSchedule(wb, ScheduleSetting{kNoMessage, 1, 8, 0, i, 9}), 0);
    EXPECT_EQ(CreateSchedule(wb, ScheduleSetting{kNoMessage, 1, 8, 0, 99, 9}), 1);
    for (int i = 0; i < 33; ++i) ASSERT_EQ(AddAlarm(wb, AlarmSetting{1, kNoMessage, 2, 5, i, 13}), 0);
    EXPECT_EQ(AddAlarm(wb, AlarmSetting{1, kNoMessage, 2, 5, 99, 13}), 1);
    // A key of 200 is kept as a byte but cannot be found again.
    WallboardAlarm& last = wb.lists.alarms.back();
    last.alarmKey = 200;
    EXPECT_EQ(DeleteAlarm(wb, 200), 1);
    EXPECT_EQ(DeleteAlarm(wb, -56), 0);
}

TEST_F(Operations, DeletingAnAlarmTakesItsHighlightOff) {
    WallboardRecord& r = Board(0, 1, 1);
    Staff(1);
    live.groups[1].callsQueued = 9;
    ASSERT_EQ(AddAlarm(wb, AlarmSetting{1, kNoMessage, 2, 5, 1, 13}), 0);
    EvaluateAlarms(wb);
    ASSERT_EQ(r.display->figureAttributes[0], kAttrBlinkRed);
    Refresh(0);
    ASSERT_NE(r.display->lastScreen[0], '\0');
    ASSERT_EQ(DeleteAlarm(wb, 1), 0);
    EXPECT_EQ(r.display->figureAttributes[0], kAttributeNormal);
    EXPECT_EQ(r.display->lastScreen[0], '\0');
}

// The bodies as the request service hands them over.
TEST_F(Operations, RequestBodiesAreDecoded) {
    auto run = [&](WallboardOperation op, std::vector<uint8_t> body) {
        return RunWallboardRequest(wb, op, body.data(), body.size());
    };
    std::vector<uint8_t> update(79, 0);
    update[0] = 2;
    update[1] = 4;
    std::memcpy(&update[2], "Billing", 7);
    std::memcpy(&update[20], "127.0.0.30", 10);
    update[50] = 1;
    update[51] = 1;
    update[52] = 1;
    update[53] = 1;
    for (int i = 0; i < 6; ++i) update[55 + 4 * i] = static_cast<uint8_t>(i);
    EXPECT_EQ(run(WallboardOperation::UpdateWallboard, update), 0);
    const WallboardRecord& r = wb.table.slots[2];
    EXPECT_EQ(r.group, 4);
    EXPECT_EQ(TextOf(r.title), "Billing");
    EXPECT_EQ(TextOf(r.address), "127.0.0.30");
    EXPECT_EQ(r.summary, 1);
    EXPECT_EQ(r.buzzer, 0);
    EXPECT_EQ(r.figures, (Figures{0, 1, 2, 14, 7, 5}));
    update.pop_back();
    EXPECT_EQ(run(WallboardOperation::UpdateWallboard, update), 1);

    EXPECT_EQ(run(WallboardOperation::AddMessage, {3, 'H', 'i', 0, 'x'}), 0);
    EXPECT_EQ(TextOf(wb.lists.messages[3]->text), "Hi");
    EXPECT_EQ(run(WallboardOperation::SendMessageToGroup, {3, 4}), 0);
    // Message key 255 is none; 32 to 254 is refused.
    std::vector<uint8_t> schedule{255, 4, 10, 15, 7, 1, 0, 0, 8, 0, 0, 0};
    EXPECT_EQ(run(WallboardOperation::CreateSchedule, schedule), 0);
    const WallboardSchedule& s = wb.lists.schedules.back();
    EXPECT_EQ(s.messageKey, kNoMessage);
    EXPECT_EQ(s.scheduleKey, 7);
    EXPECT_EQ(s.group, 4);
    EXPECT_EQ(s.hour, 10);
    EXPECT_EQ(s.minute, 15);
    EXPECT_EQ(s.day, 8);
    schedule[0] = 40;
    EXPECT_EQ(run(WallboardOperation::CreateSchedule, schedule), 1);
    EXPECT_EQ(wb.lists.schedules.size(), 1u);
    EXPECT_EQ(run(WallboardOperation::DeleteSchedule, {7, 0, 0, 0}), 0);
    EXPECT_TRUE(wb.lists.schedules.empty());

    std::vector<uint8_t> alarm{4, 3, 2, 0, 0, 0, 5, 0, 0, 0, 9, 1, 0, 0, 13, 0, 0, 0};
    EXPECT_EQ(run(WallboardOperation::AddAlarm, alarm), 0);
    const WallboardAlarm& a = wb.lists.alarms.back();
    EXPECT_EQ(a.group, 4);
    EXPECT_EQ(a.messageKey, 3);
    EXPECT_EQ(a.comparison, 2);
    EXPECT_EQ(a.threshold, 5);
    EXPECT_EQ(a.alarmKey, 9);   // the low byte of 265
    EXPECT_EQ(a.figure, 13);
    EXPECT_EQ(UseCount(3), 1);
    EXPECT_EQ(run(WallboardOperation::DeleteAlarm, {9, 0, 0}), 1);   // short
    EXPECT_EQ(run(WallboardOperation::DeleteAlarm, {9, 0, 0, 0}), 0);
}

}  // namespace
}  // namespace mox
