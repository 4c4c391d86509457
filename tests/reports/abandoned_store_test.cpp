/*
 * Checks the store of abandoned calls against real database files in a temporary directory. A test
 * opens the store, passes call records to StoreCallerRecord, closes it, then reads the rows back
 * through a separate read-only connection, so what is compared is what reached the file. A fake
 * clock sets the day for the clean-up, and the log text is searched both for messages that must
 * appear and for ones that must not. The last test stands apart: it decodes a caller record from
 * its packed bytes without touching a store.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/datetime.h"
#include "platform/file.h"
#include "platform/format.h"
#include "reports/abandoned_store.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

std::time_t At(int y, int mo, int d, int h, int mi, int s) { return DateTime::FromFields(y, mo, d, h, mi, s).ToTimeT(); }

struct StoreFixture : ::testing::Test {
    // The order of these members matters: the log is built from the clock, so the clock comes
    // first. Destruction runs in reverse, so the store goes before the directory that holds its
    // file.
    test::TempDir dir;
    FakeClock clock{At(2002, 3, 9, 12, 0, 0)};
    ServerLog log{clock};
    AbandonedStore store;
    LineNameSource names;

    void SetUp() override {
        OpenServerLog(log, dir.File("mox.log"));
        store.path = dir.File(kAbandonedStoreName);
        names.accounted = [](int line) -> std::optional<std::string> {
            if (line == 7) return std::string("Sales7");
            return std::nullopt;
        };
        names.configured = [](int line) { return line == 17 ? std::string("Cfg17") : Format("Ln%02d", line); };
    }
    std::string Log() { return dir.Read("mox.log"); }

    // The line group is fixed at 1, so a test that cares about it sets the field on the returned
    // record.
    static CallerRecord Call(std::time_t t, int group, int line, const char* phone, int waited = 12) {
        CallerRecord r;
        r.time = t;
        r.group = group;
        r.lineGroup = 1;
        r.line = line;
        r.phone = phone;
        r.waited = static_cast<int16_t>(waited);
        return r;
    }

    struct Row {
        std::string datetime, phone, lineName;
        int64_t group, lineNumber, lineSubgroup, waited;
    };
    // Opens its own connection; the tests close the store before calling it. Rows come in key
    // order, by datetime and then group, not in the order they were stored.
    static std::vector<Row> Rows(const std::string& path) {
        Database db;
        EXPECT_TRUE(OpenDatabase(db, path, DbAccess::ReadOnly));
        Cursor c;
        EXPECT_TRUE(OpenTable(db, c, kAbandonedTable));
        std::vector<Row> rows;
        for (; !IsEOF(c); static_cast<void>(MoveNext(c)))  // a failed move ends the rows too
            rows.push_back({FieldText(c, "datetime"), FieldText(c, "phone"), FieldText(c, "lineName"),
                            FieldInt(c, "groupNumber"), FieldInt(c, "lineNumber"), FieldInt(c, "lineSubgroupNumber"),
                            FieldInt(c, "waited")});
        return rows;
    }
};

TEST_F(StoreFixture, OpenCreatesTheStoreWithItsTableAndKey) {
    ASSERT_FALSE(FileExists(store.path));
    ASSERT_EQ(OpenStore(store, log), 1);
    EXPECT_TRUE(FileExists(store.path));
    Cursor c;
    ASSERT_TRUE(OpenQuery(store.db, c, "SELECT * FROM [Abandon Report]", CursorMode::ForwardOnly));
    std::vector<std::string> columns;
    for (int i = 0; i < FieldCount(c); ++i) columns.push_back(FieldName(c, i));
    EXPECT_EQ(columns, (std::vector<std::string>{"datetime", "groupNumber", "phone", "lineSubgroupNumber", "lineNumber",
                                                 "lineName", "waited"}));
    CloseStore(store);
    EXPECT_EQ(OpenStore(store, log), 1) << "an existing store opens as it is";
}

// Every column holds its own field of the call: distinct values, read back by name.
TEST_F(StoreFixture, EveryColumnReadsBackByName) {
    ASSERT_EQ(OpenStore(store, log), 1);
    CallerRecord r = Call(At(2002, 3, 9, 11, 58, 7), 9, 7, "0123456789", 45);
    r.lineGroup = 3;
    ASSERT_EQ(StoreCallerRecord(store, r, names, log), Status::Ok);
    CloseStore(store);
    auto rows = Rows(store.path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].datetime, "2002-03-09 11:58:07");
    EXPECT_EQ(rows[0].group, 9);
    EXPECT_EQ(rows[0].phone, "0123456789");
    EXPECT_EQ(rows[0].lineSubgroup, 3);
    EXPECT_EQ(rows[0].lineNumber, 7);
    EXPECT_EQ(rows[0].lineName, "Sales7");
    EXPECT_EQ(rows[0].waited, 45);
}

TEST_F(StoreFixture, LineNamesFromTheAccumulationTheConfigurationOrNone) {
    ASSERT_EQ(OpenStore(store, log), 1);
    const std::time_t t = At(2002, 3, 9, 10, 0, 0);
    EXPECT_EQ(StoreCallerRecord(store, Call(t, 3, 1000, "0207946001"), names, log), Status::Ok);
    EXPECT_EQ(StoreCallerRecord(store, Call(t + 1, 3, 7, "0207946002"), names, log), Status::Ok);
    EXPECT_EQ(StoreCallerRecord(store, Call(t + 2, 3, 17, "0207946003"), names, log), Status::Ok);
    // With no configured source the store still has to produce Ln05 by itself. The 300 waited does
    // not fit in a byte, so it also shows that this column is wider than the line number's.
    names.configured = nullptr;
    EXPECT_EQ(StoreCallerRecord(store, Call(t + 3, 3, 5, "0207946004", 300), names, log), Status::Ok);
    CloseStore(store);

    auto rows = Rows(store.path);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].datetime, "2002-03-09 10:00:00");
    EXPECT_EQ(rows[0].lineName, "NON_MON");
    EXPECT_EQ(rows[0].lineNumber, 232) << "the low 8 bits of line 1000";
    EXPECT_EQ(rows[0].phone, "0207946001");
    EXPECT_EQ(rows[0].group, 3);
    EXPECT_EQ(rows[0].lineSubgroup, 1);
    EXPECT_EQ(rows[1].lineName, "Sales7");
    EXPECT_EQ(rows[2].lineName, "Cfg17");
    EXPECT_EQ(rows[3].lineName, "Ln05");
    EXPECT_EQ(rows[3].waited, 300);
    std::string text = Log();
    EXPECT_EQ(text.find("Update CLID - Line 7 does not exist"), std::string::npos);
    EXPECT_NE(text.find("Update CLID - Line 17 does not exist"), std::string::npos);
    EXPECT_NE(text.find("Update CLID - Line 5 does not exist"), std::string::npos);
    EXPECT_EQ(text.find("Line 1000"), std::string::npos);
}

// The key (datetime, groupNumber) admits one row per group and second; a second call of the
// same group in the same second moves to the group's next free second instead of being lost.
TEST_F(StoreFixture, CallsOfOneGroupInOneSecondAreAllStored) {
    ASSERT_EQ(OpenStore(store, log), 1);
    const std::time_t t = At(2002, 3, 9, 10, 0, 0);
    EXPECT_EQ(StoreCallerRecord(store, Call(t, 4, 1000, "111"), names, log), Status::Ok);
    EXPECT_EQ(StoreCallerRecord(store, Call(t, 4, 1000, "222"), names, log), Status::Ok);
    EXPECT_EQ(StoreCallerRecord(store, Call(t, 5, 1000, "333"), names, log), Status::Ok);
    // For the third call of group 4 both 10:00:00 and 10:00:01 are taken, so the search goes on to
    // 10:00:02. Group 5 kept 10:00:00, as the group is part of the key.
    EXPECT_EQ(StoreCallerRecord(store, Call(t, 4, 1000, "444"), names, log), Status::Ok);
    CloseStore(store);

    auto rows = Rows(store.path);
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::pair<std::string, std::string>> got;
    for (auto& r : rows) got.emplace_back(r.datetime + " g" + std::to_string(r.group), r.phone);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"2002-03-09 10:00:00 g4", "111"},
                       {"2002-03-09 10:00:00 g5", "333"},
                       {"2002-03-09 10:00:01 g4", "222"},
                       {"2002-03-09 10:00:02 g4", "444"},
                   }));
    std::string text = Log();
    EXPECT_NE(text.find("Update CLID - Group 4 already has an abandoned call at 2002-03-09 10:00:00; "
                        "this one is stored at 2002-03-09 10:00:01"),
              std::string::npos);
    EXPECT_NE(text.find("this one is stored at 2002-03-09 10:00:02"), std::string::npos);
    EXPECT_EQ(text.find("Update CLID:"), std::string::npos);
}

TEST_F(StoreFixture, CleanUpKeepsSevenDaysAndTheOldFileAsBackup) {
    ASSERT_EQ(OpenStore(store, log), 1);
    EXPECT_EQ(StoreCallerRecord(store, Call(At(2002, 3, 1, 9, 0, 0), 1, 1000, "old1"), names, log), Status::Ok);
    // The clean-up below runs at midnight on 10 March with a cut-off seven days earlier, 3 March
    // 00:00:00. This row is one second before it and goes; the next one is exactly on it and
    // stays.
    EXPECT_EQ(StoreCallerRecord(store, Call(At(2002, 3, 2, 23, 59, 59), 1, 1000, "old2"), names, log), Status::Ok);
    EXPECT_EQ(StoreCallerRecord(store, Call(At(2002, 3, 3, 0, 0, 0), 1, 1000, "kept1"), names, log), Status::Ok);
    EXPECT_EQ(StoreCallerRecord(store, Call(At(2002, 3, 9, 18, 30, 0), 2, 1000, "kept2"), names, log), Status::Ok);

    clock.SetSeconds(At(2002, 3, 10, 0, 0, 0));
    CleanStore(store, clock, log);

    EXPECT_TRUE(IsOpen(store.table)) << "the store is reopened";
    EXPECT_TRUE(FileExists(store.path + ".bak"));
    EXPECT_EQ(Log().find("Clean Abandon"), std::string::npos) << Log();
    // Goes into the reopened store, after the backup was made, which is why the first backup below
    // lacks it.
    EXPECT_EQ(StoreCallerRecord(store, Call(At(2002, 3, 10, 0, 1, 0), 1, 1000, "new"), names, log), Status::Ok);
    CloseStore(store);

    std::vector<std::string> phones;
    for (auto& r : Rows(store.path)) phones.push_back(r.phone);
    EXPECT_EQ(phones, (std::vector<std::string>{"kept1", "kept2", "new"}));
    std::vector<std::string> backup;
    for (auto& r : Rows(store.path + ".bak")) backup.push_back(r.phone);
    EXPECT_EQ(backup, (std::vector<std::string>{"kept1", "kept2"})) << "the backup is the file after the delete";

    // The next day's clean-up (cut-off 4 March) replaces the backup.
    ASSERT_EQ(OpenStore(store, log), 1);
    clock.SetSeconds(At(2002, 3, 11, 0, 0, 0));
    CleanStore(store, clock, log);
    CloseStore(store);
    // kept1 is from 3 March, before the new cut-off, so it is gone from the backup as well; the
    // row "new" was stored since the last clean-up and now appears.
    backup.clear();
    for (auto& r : Rows(store.path + ".bak")) backup.push_back(r.phone);
    EXPECT_EQ(backup, (std::vector<std::string>{"kept2", "new"}));
}

TEST_F(StoreFixture, CleanUpOfAStoreThatIsNotOpenLogsAndReopens) {
    // The store was never opened, so the delete has no database to work on; the failure is logged
    // and the reopening still takes place.
    CleanStore(store, clock, log);
    EXPECT_NE(Log().find("Clean Abandon: "), std::string::npos);
    EXPECT_TRUE(IsOpen(store.table)) << "the clean-up ends by opening (here: creating) the store";
}

TEST(CallerRecordBody, DecodesThePackedLayout) {
    uint8_t body[kCallerRecordBodySize] = {};
    const uint32_t t = 1015670000;
    const int32_t group = 12, line = 1000;
    const int16_t waited = 95;
    // The fields are packed without padding: the line number starts at offset 9, where an int32_t
    // pointer could be misaligned, so every multi-byte value is copied with memcpy.
    std::memcpy(body + 0, &t, 4);
    std::memcpy(body + 4, &group, 4);
    body[8] = 1;
    std::memcpy(body + 9, &line, 4);
    // On a little-endian machine the byte after the phone is the low byte of the waiting time,
    // here 95, the character '_'. A decoder that looked for a terminator would return 21
    // characters, so it has to stop at 20.
    std::memcpy(body + 23, "01632960123456789012", 20);  // all 20 bytes used, no terminator
    std::memcpy(body + 43, &waited, 2);
    CallerRecord r = DecodeCallerRecord(std::span<const uint8_t, kCallerRecordBodySize>(body));
    EXPECT_EQ(r.time, static_cast<std::time_t>(t));
    EXPECT_EQ(r.group, 12);
    EXPECT_EQ(r.lineGroup, 1);
    EXPECT_EQ(r.line, 1000);
    EXPECT_EQ(r.phone, "01632960123456789012");
    EXPECT_EQ(r.waited, 95);
}

}  // namespace
}  // namespace mox
