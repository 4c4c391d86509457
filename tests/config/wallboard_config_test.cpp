// The four wallboard tables read into the values the model takes.
#include <gtest/gtest.h>

#include "config/config_create.h"
#include "config/wallboard_config.h"
#include "core/log/server_log.h"
#include "db/cursor.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

// Gives each test its own temporary directory with newly created configuration databases. `config`
// carries that directory, and tests put rows in through `Run` before they call
// `LoadWallboardConfig`.
class WallboardConfigLoad : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // against databases that were not created.
        ConfigCreateResult r = CreateConfigDatabases(dir.Path(), false, false);
        ASSERT_TRUE(r.ok) << r.message;
        config.dir = dir.Path();
    }
    // Opens the database again for each statement, so no connection is shared with the load under
    // test. A failed assertion leaves only this helper; the calling test is marked failed but goes
    // on.
    void Run(const std::string& sql) {
        Database db;
        ASSERT_TRUE(OpenDatabase(db, dir.File(kConfigDbName), DbAccess::ReadWrite));
        DbStatus st = Execute(db, sql, {});
        ASSERT_TRUE(st) << st.description << " in " << sql;
    }
    // The address and title are longer than the loader keeps, so each board row also exercises the
    // cutting. A non-empty `more` takes the place of the text that closes the column list and
    // opens the values, so it must contain both.
    void BoardRow(int key, int groupKey, int type, int active, const std::string& more = "") {
        Run("INSERT INTO ACD_VIREO_WALLBOARD (wallboard_key, group_key, type, active_wallboard, ip_address, title_on, "
            "title, summary, buzzar, parm_1, parm_2, parm_3, parm_4, parm_5, parm_6" +
            std::string(more.empty() ? ") VALUES (" : more) + std::to_string(key) + ", " + std::to_string(groupKey) +
            ", " + std::to_string(type) + ", " + std::to_string(active) +
            ", '127.0.0.111-and-a-very-long-tail-beyond', 1, 'A title longer than sixteen', 1, 1, "
            "113, 103, 101, 114, 107, 115)");
    }

    test::TempDir dir;
    ConfigDatabases config;
};

TEST_F(WallboardConfigLoad, BoardRowsAndTheirConversions) {
    BoardRow(1, 1003, 1, 1);
    BoardRow(2, 0, 3, 1);
    BoardRow(3, 1001, 4, 0);   // inactive: only its type
    WallboardConfig c = LoadWallboardConfig(config);
    ASSERT_EQ(c.boards.size(), 3u);
    const WallboardBoardRow& a = c.boards[0];
    EXPECT_TRUE(a.active);
    // Group keys count from 1000 and loaded groups from 1, so 1003 becomes 1003 - 999 = 4. Key 0
    // stays 0, as the second board shows.
    EXPECT_EQ(a.group, 4);
    EXPECT_EQ(a.type, 1);
    EXPECT_TRUE(a.titleOn);
    // The title is cut to 16 characters and the address to 29.
    EXPECT_EQ(a.title, "A title longer t");
    EXPECT_EQ(a.address, "127.0.0.111-and-a-very-long-t");
    EXPECT_TRUE(a.summary);
    EXPECT_TRUE(a.buzzer);
    // Each parm column loses 100, in column order: 113 becomes 13 and 103 becomes 3.
    EXPECT_EQ(a.figures, (std::array<int32_t, 6>{13, 3, 1, 14, 7, 15}));
    EXPECT_EQ(c.boards[1].group, 0);
    // An inactive row still takes its place in the list, so later boards keep their positions. Its
    // group 1001, address and title are in the table but are not carried over.
    const WallboardBoardRow& off = c.boards[2];
    EXPECT_FALSE(off.active);
    EXPECT_EQ(off.type, 4);
    EXPECT_EQ(off.group, 0);
    EXPECT_TRUE(off.address.empty());
    EXPECT_TRUE(off.title.empty());
    EXPECT_FALSE(off.buzzer);
}

TEST_F(WallboardConfigLoad, SixteenBoardRowsAtMost) {
    for (int k = 1; k <= 17; ++k) BoardRow(k, 1000 + k, 1, 1);
    WallboardConfig c = LoadWallboardConfig(config);
    ASSERT_EQ(c.boards.size(), 16u);
    // The sixteenth row has group key 1016, which gives 17. The row left out is the last one,
    // whose group would be 18.
    EXPECT_EQ(c.boards[15].group, 17);
}

TEST_F(WallboardConfigLoad, MessagesAlarmsAndSchedules) {
    // Keys 0 to 31 are kept, so 32 falls out. A NULL text loads as an empty string, and the 100
    // characters are cut to 79.
    Run("INSERT INTO ACD_WALLBOARD_MESSAGE (message_key, message) VALUES (0, 'Queue (QL)'), (31, NULL), (32, 'x'), "
        "(5, '" + std::string(100, 'm') + "')");
    // Rows 1, 2 and 300 are the ones that survive. Function 102 becomes comparison 2, and a
    // threshold keeps just its leading number, so '02:30' gives 2 and NULL gives 0.
    Run("INSERT INTO ACD_WALLBOARD_ALARM (alarm_key, group_key, parameter, function, threshold, message_key) VALUES "
        "(1, 1000, 113, 102, '5', -1), (2, 900, 114, 101, '02:30', 3), (3, 1001, 113, 100, '', 40), "
        "(4, 1001, 113, 100, '1', -2), (300, 1049, 103, 103, NULL, 31), (6, 0, 113, 100, '1', 1)");
    Run("INSERT INTO ACD_WALLBOARD_SCHEDULE (schedule_key, group_key, day, time, message_key) VALUES "
        "(1, 1000, 7, '08:30', 4), (2, 900, 9, '', 40), (3, 1002, 0, '17', -1), (4, 5, 1, '10:00', 1)");
    WallboardConfig c = LoadWallboardConfig(config);

    ASSERT_EQ(c.messages.size(), 3u);
    EXPECT_EQ(c.messages[0].key, 0);
    EXPECT_EQ(c.messages[0].text, "Queue (QL)");
    EXPECT_EQ(c.messages[1].key, 31);
    EXPECT_EQ(c.messages[1].text, "");
    EXPECT_EQ(c.messages[2].text.size(), 79u);

    // Message keys 40 and -2 are not loaded, nor a group key that is neither 900 nor a group.
    ASSERT_EQ(c.alarms.size(), 3u);
    // Message key -1 is accepted and comes out as 32, one past the highest key a message can have.
    EXPECT_EQ(c.alarms[0].messageKey, 32);
    EXPECT_EQ(c.alarms[0].group, 1);
    EXPECT_EQ(c.alarms[0].figure, 13);
    EXPECT_EQ(c.alarms[0].comparison, 2);
    EXPECT_EQ(c.alarms[0].threshold, 5);
    EXPECT_EQ(c.alarms[1].group, 0);
    EXPECT_EQ(c.alarms[1].threshold, 2);
    EXPECT_EQ(c.alarms[1].messageKey, 3);
    // The alarm key is kept to its low eight bits, so 300 becomes 44.
    EXPECT_EQ(c.alarms[2].alarmKey, 300 & 0xff);
    EXPECT_EQ(c.alarms[2].group, 50);
    EXPECT_EQ(c.alarms[2].threshold, 0);

    ASSERT_EQ(c.schedules.size(), 3u);
    EXPECT_EQ(c.schedules[0].hour, 8);
    EXPECT_EQ(c.schedules[0].minute, 30);
    EXPECT_EQ(c.schedules[0].messageKey, 4);
    EXPECT_EQ(c.schedules[0].day, 7);
    EXPECT_EQ(c.schedules[1].hour, 0);
    EXPECT_EQ(c.schedules[1].minute, 0);
    // An unusable message key does not drop a schedule as it drops an alarm: 40 becomes 32 here
    // and the row stays.
    EXPECT_EQ(c.schedules[1].messageKey, 32);
    EXPECT_EQ(c.schedules[1].group, 0);
    EXPECT_EQ(c.schedules[2].hour, 17);
    EXPECT_EQ(c.schedules[2].minute, 0);
    EXPECT_EQ(c.schedules[2].group, 3);
}

TEST_F(WallboardConfigLoad, ABrokenTableEndsOnlyItself) {
    BoardRow(1, 1000, 1, 1);
    Run("INSERT INTO ACD_WALLBOARD_MESSAGE (message_key, message) VALUES (0, 'Hello')");
    Run("INSERT INTO ACD_WALLBOARD_SCHEDULE (schedule_key, group_key, day, time, message_key) VALUES (1, 1000, 9, '08:30', 0)");
    // Two kinds of damage are tried: a table that is gone, and below it a column that no longer
    // has the expected name. Each must log its own line and leave just its own list empty.
    Run("DROP TABLE ACD_WALLBOARD_ALARM");
    Run("ALTER TABLE ACD_WALLBOARD_MESSAGE RENAME COLUMN message TO text");
    FakeClock clock{0};
    ServerLog log{clock};
    OpenServerLog(log, dir.File("mox.log"));
    config.log = &log;
    WallboardConfig c = LoadWallboardConfig(config);
    CloseServerLog(log);
    std::string logged = dir.Read("mox.log");
    EXPECT_NE(logged.find("Load Wallboards - ACD_WALLBOARD_ALARM: "), std::string::npos) << logged;
    EXPECT_NE(logged.find("Load Wallboards - ACD_WALLBOARD_MESSAGE: "), std::string::npos) << logged;
    EXPECT_EQ(c.boards.size(), 1u);
    EXPECT_TRUE(c.messages.empty());
    EXPECT_TRUE(c.alarms.empty());
    EXPECT_EQ(c.schedules.size(), 1u);

    // A directory without databases gives four empty lists, and the load still returns normally.
    test::TempDir none;
    config.dir = none.Path();
    WallboardConfig empty = LoadWallboardConfig(config);
    EXPECT_TRUE(empty.boards.empty() && empty.messages.empty() && empty.alarms.empty() && empty.schedules.empty());
}

TEST(WallboardConfigColumns, LeadingNumbersAndTimes) {
    EXPECT_EQ(LeadingNumber("02:30"), 2);
    EXPECT_EQ(LeadingNumber(""), 0);
    EXPECT_EQ(LeadingNumber("abc"), 0);
    // A number too large for 32 bits stops at the maximum and does not wrap.
    EXPECT_EQ(LeadingNumber("99999999999"), INT32_MAX);
    uint8_t h = 1, m = 1;
    ParseScheduleTime("8:05", h, m);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(m, 5);
    // The variables still hold 8 and 5 here, so the zeros show that an empty time is written out
    // as 00:00.
    ParseScheduleTime("", h, m);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(m, 0);
}

}  // namespace
}  // namespace mox
