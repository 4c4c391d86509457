/*
 * Runs the database layer against real files: table cursors with keyed seeks, queries in three
 * cursor modes, nested transactions, compaction and the translation of date literals in SQL. All
 * but the last two tests share a fixture that creates a fresh database with one empty table;
 * AddLine fills it, and Count checks it with a query separate from the cursor under test. A write
 * follows a fixed path: AddNew or Edit, then SetField or AddToField, then Update, which reports
 * the outcome. The last two tests cover how a two-digit year gets its century.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "db/cursor.h"
#include "db/sql_text.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

DateTime D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return DateTime::FromFields(y, mo, d, h, mi, s); }

// A table shaped like the report tables: a date and four more key columns, figures, a keyword column.
DbTableDef LineTable() {
    // The last list is the key, and its order is the order in which a table cursor walks the rows
    // and a seek compares values.
    return DbTableDef{"Line Report",
                      {{"datetime", DbType::DateTime, 0, true},
                       {"groupNumber", DbType::Byte, 0, true},
                       {"lineSubgroupNumber", DbType::Byte, 0, true},
                       {"lineNumber", DbType::Int16, 0, true},
                       {"lineName", DbType::Text, 10, true},
                       {"inCall", DbType::Int32},
                       {"noOutCall", DbType::Int32},
                       {"default", DbType::Int32},
                       {"share", DbType::Double},
                       {"notes", DbType::Memo}},
                      {"datetime", "groupNumber", "lineSubgroupNumber", "lineNumber", "lineName"}};
}

class DbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateDatabase(db, dir.File("D0302.MDB")));
        ASSERT_TRUE(DefineTable(db, LineTable()));
    }
    // The subgroup is fixed at 1, and noOutCall, default, share and notes stay unset, which the
    // tests of null values rely on. A failed ASSERT here only leaves this helper: the calling test
    // is marked as failed but runs on.
    void AddLine(DateTime when, int group, int line, const char* name, int inCall) {
        Cursor c;
        ASSERT_TRUE(OpenTable(db, c, "Line Report"));
        ASSERT_TRUE(AddNew(c));
        EXPECT_TRUE(SetField(c, "datetime", when));
        EXPECT_TRUE(SetField(c, "groupNumber", group));
        EXPECT_TRUE(SetField(c, "lineSubgroupNumber", 1));
        EXPECT_TRUE(SetField(c, "lineNumber", line));
        EXPECT_TRUE(SetField(c, "lineName", name));
        EXPECT_TRUE(SetField(c, "inCall", inCall));
        DbStatus st = Update(c);
        ASSERT_TRUE(st) << st.description;
    }
    // COUNT(*) gives one row even when nothing matches, so the field can be read without an IsEOF
    // check. The condition is pasted into the SQL as it is, so a column name that is a keyword
    // must arrive already quoted.
    int64_t Count(const char* where = "1 = 1") {
        Cursor c;
        EXPECT_TRUE(OpenQuery(db, c, std::string("SELECT COUNT(*) AS n FROM [Line Report] WHERE ") + where,
                              CursorMode::ForwardOnly));
        return FieldInt(c, "n");
    }

    test::TempDir dir;
    Database db;
};

TEST_F(DbTest, TableCursorReadsInKeyOrder) {
    AddLine(D(2002, 3, 1, 10), 2, 7, "L7", 1);
    AddLine(D(2002, 3, 1, 9), 3, 1, "L1", 2);
    AddLine(D(2002, 3, 1, 10), 1, 9, "L9", 3);
    AddLine(D(2002, 3, 1, 10), 2, 3, "L3", 4);
    Cursor c;
    ASSERT_TRUE(OpenTable(db, c, "line report"));
    std::vector<int64_t> order;
    while (!IsEOF(c)) {
        order.push_back(FieldInt(c, "inCall"));
        ASSERT_TRUE(MoveNext(c));
    }
    EXPECT_EQ(order, (std::vector<int64_t>{2, 3, 4, 1}));
    // The last move in the loop, onto the end, succeeded; a further move from there fails.
    // MoveLast then brings the cursor back to a row.
    EXPECT_EQ(MoveNext(c).code, kDbNoCurrentRecord);
    ASSERT_TRUE(MoveLast(c));
    EXPECT_EQ(FieldInt(c, "inCall"), 1);
}

TEST_F(DbTest, SeekEqualAndLessEqual) {
    AddLine(D(2002, 3, 1, 9), 1, 5, "L5", 10);
    AddLine(D(2002, 3, 1, 11), 1, 5, "L5", 11);
    AddLine(D(2002, 3, 1, 11), 2, 5, "L5", 12);
    Cursor c;
    ASSERT_TRUE(OpenTable(db, c, "Line Report"));
    struct Case {
        SeekOp op;
        // Leading key values in the order of the table's key. With {11:00, 2} the seek compares
        // date and group only and lands on the row whose inCall is 12.
        std::vector<DbValue> keys;
        bool found;
        int64_t inCall;
    } cases[] = {
        {SeekOp::Equal, {D(2002, 3, 1, 11), 1, 1, 5, "L5"}, true, 11},
        {SeekOp::Equal, {D(2002, 3, 1, 11), 1, 1, 5, "L6"}, false, 0},
        {SeekOp::Equal, {D(2002, 3, 1, 11), 2}, true, 12},                    // leading keys only
        {SeekOp::LessEqual, {D(2002, 3, 1, 10)}, true, 10},                   // between keys: the one below
        {SeekOp::LessEqual, {D(2002, 3, 1, 12)}, true, 12},                   // past the last: the last
        {SeekOp::LessEqual, {D(2002, 3, 1, 11), 1, 9, 9, "zz"}, true, 11},
        {SeekOp::LessEqual, {D(2002, 3, 1, 8)}, false, 0},                    // before the first
    };
    for (const Case& k : cases) {
        // Starts as the opposite of what is expected, so a Seek that did not write it would fail
        // the next check. One cursor serves all the cases, so some seeks start from the end
        // position that a miss leaves.
        bool found = !k.found;
        ASSERT_TRUE(Seek(c, k.op, std::span<const DbValue>(k.keys), found));
        EXPECT_EQ(found, k.found);
        EXPECT_EQ(IsEOF(c), !k.found);
        if (found) {
            EXPECT_EQ(FieldInt(c, "inCall"), k.inCall);
        }
    }
    // Moving on from a seek follows the key order.
    bool found;
    ASSERT_TRUE(Seek(c, SeekOp::Equal, {D(2002, 3, 1, 9)}, found));
    ASSERT_TRUE(MoveNext(c));
    EXPECT_EQ(FieldInt(c, "inCall"), 11);
}

TEST_F(DbTest, SeekAddUpdateAndDuplicateKey) {
    AddLine(D(2002, 3, 1, 9), 1, 5, "L5", 10);
    Cursor c;
    ASSERT_TRUE(OpenTable(db, c, "Line Report"));
    bool found;
    ASSERT_TRUE(Seek(c, SeekOp::Equal, {D(2002, 3, 1, 9), 1, 1, 5, "L5"}, found));
    ASSERT_TRUE(found);
    ASSERT_TRUE(Edit(c));
    ASSERT_TRUE(AddToField(c, "inCall", 5));
    ASSERT_TRUE(AddToField(c, "NOOUTCALL", int64_t{2}));  // never set: null counts as 0
    ASSERT_TRUE(Update(c));
    // Update leaves the cursor on the edited row, so the results can be read back at once: 10 + 5,
    // and null + 2.
    EXPECT_EQ(FieldInt(c, "inCall"), 15);
    EXPECT_EQ(FieldInt(c, "noOutcall"), 2);

    ASSERT_TRUE(AddNew(c));
    EXPECT_TRUE(SetField(c, "datetime", D(2002, 3, 1, 9)));
    EXPECT_TRUE(SetField(c, "groupNumber", 1));
    EXPECT_TRUE(SetField(c, "lineSubgroupNumber", 1));
    EXPECT_TRUE(SetField(c, "lineNumber", 5));
    EXPECT_TRUE(SetField(c, "lineName", "L5"));
    // All five key values match the existing row. The clash shows up only here, at Update, because
    // each SetField is valid by itself.
    DbStatus st = Update(c);
    EXPECT_EQ(st.code, kDbDuplicateKey);
    EXPECT_FALSE(st.description.empty());
    EXPECT_EQ(Count(), 1);
}

TEST_F(DbTest, NeverSetColumnsReadAsNullAndZero) {
    AddLine(D(2002, 3, 1), 1, 5, "L5", 1);
    Cursor c;
    ASSERT_TRUE(OpenTable(db, c, "Line Report"));
    EXPECT_TRUE(FieldIsNull(c, "noOutCall"));
    EXPECT_EQ(FieldInt(c, "noOutCall"), 0);
    EXPECT_EQ(FieldDouble(c, "share"), 0.0);
    EXPECT_EQ(FieldText(c, "notes"), "");
    EXPECT_EQ(FieldDate(c, "datetime"), D(2002, 3, 1));
    DbValue v;
    // Positions count from 0, so 1 is groupNumber.
    EXPECT_TRUE(GetField(c, 1, v));  // by position
    EXPECT_EQ(v.AsInt(), 1);
    EXPECT_EQ(GetField(c, "noSuchColumn", v).code, kDbItemNotFound);
}

TEST_F(DbTest, WritesAreCheckedAgainstTheColumnType) {
    Cursor c;
    ASSERT_TRUE(OpenTable(db, c, "Line Report"));
    ASSERT_TRUE(AddNew(c));
    // Each bad write fails at once with its own code: 256 exceeds a byte, 40000 exceeds the 32767
    // of an Int16, and the name has 11 characters for a column of 10.
    EXPECT_EQ(SetField(c, "groupNumber", 256).code, kDbNumericOverflow);
    EXPECT_EQ(SetField(c, "lineNumber", 40000).code, kDbNumericOverflow);
    EXPECT_EQ(SetField(c, "lineName", "ElevenChars").code, kDbFieldTooSmall);
    EXPECT_EQ(Update(c).code, kDbNumericOverflow);  // the first error is reported by Update
    // AddNew starts a clean record: the error kept from the previous one is gone, and what Update
    // now reports is that lineSubgroupNumber, lineNumber and lineName are missing.
    ASSERT_TRUE(AddNew(c));
    EXPECT_TRUE(SetField(c, "datetime", D(2002, 3, 1)));
    EXPECT_TRUE(SetField(c, "groupNumber", 1));
    EXPECT_EQ(Update(c).code, kDbFieldRequired);
    // Key columns are required even when not marked so.
    ASSERT_TRUE(DefineTable(db, DbTableDef{"K", {{"a", DbType::Int32}, {"b", DbType::Int32}}, {"a"}}));
    EXPECT_EQ(Execute(db, "INSERT INTO K (b) VALUES (1)").code, kDbFieldRequired);
    ASSERT_TRUE(AddNew(c));
    EXPECT_FALSE(SetField(c, "nosuch", 1));
    EXPECT_EQ(Update(c).code, kDbItemNotFound);
    EXPECT_EQ(Count(), 0);
}

TEST_F(DbTest, RollbackAndSavepoints) {
    // Nested BeginTrans calls are savepoints, and CommitTrans and Rollback act on the innermost
    // level. Nothing is final until the outermost commit, which is why the rollback at depth 1
    // also removes C after its own commit.
    ASSERT_TRUE(BeginTrans(db));
    AddLine(D(2002, 3, 1), 1, 1, "A", 1);
    ASSERT_TRUE(BeginTrans(db));  // a savepoint
    EXPECT_EQ(TransactionDepth(db), 2);
    AddLine(D(2002, 3, 1), 1, 2, "B", 1);
    ASSERT_TRUE(Rollback(db));    // undoes only B
    ASSERT_TRUE(BeginTrans(db));
    AddLine(D(2002, 3, 1), 1, 3, "C", 1);
    ASSERT_TRUE(CommitTrans(db)); // C stays with the outer transaction
    EXPECT_EQ(Count(), 2);
    ASSERT_TRUE(Rollback(db));    // undoes A and C
    EXPECT_EQ(TransactionDepth(db), 0);
    EXPECT_EQ(Count(), 0);

    ASSERT_TRUE(BeginTrans(db));
    AddLine(D(2002, 3, 1), 1, 4, "D", 1);
    ASSERT_TRUE(CommitTrans(db));
    EXPECT_EQ(Count(), 1);
    EXPECT_FALSE(CommitTrans(db));
}

TEST_F(DbTest, OpenFailures) {
    Database other;
    DbStatus st = OpenDatabase(other, dir.File("missing.mdb"), DbAccess::ReadWrite);
    EXPECT_EQ(st.code, kDbFileNotFound);
    EXPECT_FALSE(IsOpen(other));
    // This file exists but holds no database, which gives a different code from a missing file.
    dir.Write("junk.mdb", std::string(4096, 'x'));
    EXPECT_EQ(OpenDatabase(other, dir.File("junk.mdb"), DbAccess::ReadOnly).code, kDbNotADatabase);
    EXPECT_EQ(CreateDatabase(other, dir.File("D0302.MDB")).code, kDbAlreadyExists);
    Cursor c;
    EXPECT_EQ(OpenTable(db, c, "No Such Table").code, kDbTableNotFound);

    // Read-only opening refuses writes; closing the database closes its cursors.
    ASSERT_TRUE(OpenDatabase(other, dir.File("D0302.MDB"), DbAccess::ReadOnly));
    EXPECT_EQ(Execute(other, "DELETE FROM [Line Report]").code, kDbReadOnly);
    ASSERT_TRUE(OpenTable(other, c, "Line Report"));
    CloseDatabase(other);
    EXPECT_FALSE(IsOpen(c));
    EXPECT_EQ(MoveNext(c).code, kDbNotOpen);
}

TEST_F(DbTest, SqlOfTheReportQueries) {
    AddLine(D(2002, 3, 1, 9), 1, 1, "A", 3);
    AddLine(D(2002, 3, 1, 9), 1, 2, "B", 4);
    AddLine(D(2002, 3, 1, 9), 2, 3, "C", 5);
    AddLine(D(2002, 3, 2, 9), 2, 3, "C", 6);
    Cursor c;
    // The literal is month first, so it means 1 March 2002, 9:00. Group 1 sums to 3 + 4 = 7;
    // noOutCall was never set, and a SUM over nothing but nulls is null, not 0.
    DbStatus st = OpenQuery(db, c,
                            "SELECT groupNumber, SUM(inCall) AS sumInCall, SUM(noOutCall) as sumOut FROM [Line Report] "
                            "WHERE datetime = #03/01/02 09:00:00# GROUP BY groupNumber ORDER BY groupNumber",
                            CursorMode::ForwardOnly);
    ASSERT_TRUE(st) << st.description;
    ASSERT_FALSE(IsEOF(c));
    EXPECT_EQ(FieldInt(c, "groupnumber"), 1);
    EXPECT_EQ(FieldInt(c, "SUMINCALL"), 7);
    EXPECT_TRUE(FieldIsNull(c, "sumOut"));
    ASSERT_TRUE(MoveNext(c));
    EXPECT_EQ(FieldInt(c, "sumInCall"), 5);
    ASSERT_TRUE(MoveNext(c));
    EXPECT_TRUE(IsEOF(c));

    // The second half of the OR matches nothing, as no line number is negative, so the three rows
    // counted are those of 1 March from the date range.
    ASSERT_TRUE(OpenQuery(db, c,
                          "SELECT * FROM [Line Report] WHERE (datetime >= #03/01/02 00:00:00# AND "
                          "datetime <= #03/01/02 23:59:59#) OR (groupNumber <> 2 AND lineNumber < 0)",
                          CursorMode::Snapshot));
    int n = 0;
    // A failed move ends the count too.
    for (; !IsEOF(c); static_cast<void>(MoveNext(c))) ++n;
    EXPECT_EQ(n, 3);

    int64_t changes = 0;
    // The cut-off is midnight of 2 March, so the rows of 1 March go and the one at 9:00 on 2 March
    // stays for the next query.
    ASSERT_TRUE(Execute(db, "DELETE FROM [Line Report] WHERE datetime < #03/02/02 00:00:00#", {}, &changes));
    EXPECT_EQ(changes, 3);
    // The server's own queries bind their dates.
    ASSERT_TRUE(OpenQuery(db, c, "SELECT inCall FROM [Line Report] WHERE datetime = ?", CursorMode::ForwardOnly,
                          {D(2002, 3, 2, 9)}));
    EXPECT_EQ(FieldInt(c, "inCall"), 6);
    EXPECT_EQ(Execute(db, "SELECT FROM WHERE").code, kDbSyntaxError);
    EXPECT_EQ(Execute(db, "DELETE FROM [Line Report] WHERE datetime < #13/45/02#").code, kDbSyntaxError);
}

TEST_F(DbTest, DynasetFindEditDelete) {
    for (int k = 1; k <= 4; ++k) AddLine(D(2002, 3, 1), k % 2 + 1, k, "L", k);
    Cursor c;
    ASSERT_TRUE(OpenQuery(db, c, "SELECT * FROM [Line Report] WHERE groupNumber = ?", CursorMode::Dynaset, {2}));
    bool found;
    ASSERT_TRUE(FindFirst(c, "lineNumber = 3", found));
    ASSERT_TRUE(found);
    ASSERT_TRUE(Edit(c));
    EXPECT_TRUE(SetField(c, "inCall", 30));
    EXPECT_TRUE(SetField(c, "default", 7));
    ASSERT_TRUE(Update(c));
    ASSERT_TRUE(FindFirst(c, "lineNumber = 2", found));
    EXPECT_FALSE(found);  // not among the dynaset's rows
    ASSERT_TRUE(MoveFirst(c));
    ASSERT_TRUE(Delete(c));
    ASSERT_TRUE(MoveNext(c));
    EXPECT_EQ(FieldInt(c, "lineNumber"), 3);
    EXPECT_EQ(FieldInt(c, "inCall"), 30);
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(Count("\"default\" = 7 AND inCall = 30"), 1);

    // A query over sums is read-only.
    ASSERT_TRUE(OpenQuery(db, c, "SELECT SUM(inCall) AS s FROM [Line Report]", CursorMode::Dynaset));
    // A sum belongs to no single row, so Edit has nothing to write back to.
    EXPECT_EQ(Edit(c).code, kDbNotSupported);
}

TEST_F(DbTest, TableDeleteMovesOnAndKeywordColumnsWork) {
    for (int k = 1; k <= 3; ++k) AddLine(D(2002, 3, 1), 1, k, "L", k);
    Cursor c;
    ASSERT_TRUE(OpenTable(db, c, "Line Report"));
    bool found;
    ASSERT_TRUE(Seek(c, SeekOp::Equal, {D(2002, 3, 1), 1, 1, 2}, found));
    ASSERT_TRUE(Delete(c));
    EXPECT_TRUE(IsEOF(c));
    ASSERT_TRUE(MoveNext(c));
    EXPECT_EQ(FieldInt(c, "lineNumber"), 3);
    ASSERT_TRUE(Edit(c));
    EXPECT_TRUE(SetField(c, "default", 9));
    EXPECT_TRUE(SetField(c, "share", 0.25));
    EXPECT_TRUE(SetField(c, "notes", "0123"));  // a memo keeps digits as text
    ASSERT_TRUE(Update(c));
    ASSERT_TRUE(OpenQuery(db, c, "SELECT [default], \"share\", notes FROM [Line Report] WHERE lineNumber = 3",
                          CursorMode::Snapshot));
    EXPECT_EQ(FieldInt(c, "DEFAULT"), 9);
    EXPECT_DOUBLE_EQ(FieldDouble(c, "share"), 0.25);
    EXPECT_EQ(FieldText(c, "notes"), "0123");
    EXPECT_EQ(Count(), 2);
}

TEST_F(DbTest, OneSavepointPerRecordKeepsTheOthers) {
    ASSERT_TRUE(BeginTrans(db));
    for (int k = 1; k <= 3; ++k) {
        // Rolling back record 2 undoes just its own savepoint: record 1 already belongs to the
        // outer transaction, and record 3 can still be added after it.
        ASSERT_TRUE(BeginTrans(db));
        AddLine(D(2002, 3, 1), 1, k, "L", k);
        if (k == 2) {
            ASSERT_TRUE(Rollback(db));
        } else {
            ASSERT_TRUE(CommitTrans(db));
        }
    }
    ASSERT_TRUE(CommitTrans(db));
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Count("lineNumber = 2"), 0);
}

TEST_F(DbTest, CompactCopiesEverything) {
    for (int k = 1; k <= 20; ++k) AddLine(D(2002, 3, 1), 1, k, "L", k);
    ASSERT_TRUE(Execute(db, "DELETE FROM [Line Report] WHERE lineNumber > 5"));
    ASSERT_TRUE(CompactDatabase(db, dir.File("compact.mdb")));
    EXPECT_EQ(CompactDatabase(db, dir.File("compact.mdb")).code, kDbAlreadyExists);
    Database copy;
    ASSERT_TRUE(OpenDatabase(copy, dir.File("compact.mdb"), DbAccess::ReadOnly));
    Cursor c;
    ASSERT_TRUE(OpenQuery(copy, c, "SELECT SUM(inCall) AS s FROM [Line Report]", CursorMode::ForwardOnly));
    EXPECT_EQ(FieldInt(c, "s"), 15);
}

TEST(DbDateLiteral, TwoDigitYearsReadAsTheYearWrittenIn) {
    struct Case {
        // The year the query is written in decides the century of a two-digit year. A four-digit
        // year is taken as it stands, and a date without a time means midnight. The output is
        // quoted text from year down to second, so comparing it as text follows time.
        int writtenIn;
        const char* literal;
        const char* stored;
    } cases[] = {
        {1970, "#01/01/70 01:01:01#", "'1970-01-01 01:01:01'"},
        {2002, "#03/14/02 09:30:00#", "'2002-03-14 09:30:00'"},
        {2029, "#12/31/29 23:59:59#", "'2029-12-31 23:59:59'"},
        {2030, "#01/01/30 00:00:00#", "'2030-01-01 00:00:00'"},
        {2069, "#06/15/69 12:00:00#", "'2069-06-15 12:00:00'"},
        {2026, "#03/14/2002 09:30:00#", "'2002-03-14 09:30:00'"},
        {2026, "#3/4/02#", "'2002-03-04 00:00:00'"},
    };
    for (const Case& k : cases) {
        std::string out;
        ASSERT_TRUE(TranslateSql(k.literal, k.writtenIn, out)) << k.literal;
        EXPECT_EQ(out, k.stored) << k.literal << " written in " << k.writtenIn;
    }
    // The candidate less than 50 years away wins, and at exactly 50 the later one: 76 from 2026
    // gives 2076, while 2077 would be 51 years ahead, so 77 becomes 1977, 49 years back.
    EXPECT_EQ(NearestYear(76, 2026), 2076);
    EXPECT_EQ(NearestYear(77, 2026), 1977);
    EXPECT_EQ(NearestYear(30, 1999), 2030);
    // Literals inside quotes and bracketed names stay as they are.
    std::string out;
    ASSERT_TRUE(TranslateSql("SELECT '#1/1/02#', [A#B] FROM t", 2026, out));
    EXPECT_EQ(out, "SELECT '#1/1/02#', [A#B] FROM t");
}

TEST(DbDateLiteral, QueriesUseTheClockOfTheDatabase) {
    test::TempDir dir;
    FakeClock clock(DateTime::FromFields(2031, 5, 1, 0, 0, 0).ToTimeT());
    Database db;
    DbCreateOptions options;
    // The database takes the current year from this clock, so 31 in the query below reads as 2031.
    // The inserted date is bound as a value and does not depend on it.
    options.clock = &clock;
    ASSERT_TRUE(CreateDatabase(db, dir.File("a.mdb"), options));
    ASSERT_TRUE(DefineTable(db, DbTableDef{"T", {{"datetime", DbType::DateTime}}, {"datetime"}}));
    ASSERT_TRUE(Execute(db, "INSERT INTO T (datetime) VALUES (?)", {DateTime::FromFields(2031, 4, 30, 8, 0, 0)}));
    Cursor c;
    ASSERT_TRUE(OpenQuery(db, c, "SELECT COUNT(*) AS n FROM T WHERE datetime = #04/30/31 08:00:00#",
                          CursorMode::ForwardOnly));
    EXPECT_EQ(FieldInt(c, "n"), 1);
}

}  // namespace
}  // namespace mox
