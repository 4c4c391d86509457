/*
 * Checks that a database reports the statements it runs together with their bound values, and that
 * those values can be recovered by matching a statement's text against its filled-in form. A
 * callback set on the connection collects statements and values while a nested transaction inserts
 * one row; the order of the records is then compared with the order of the calls. The texts are
 * chosen so that question marks and quotes inside literals and names could be mistaken for
 * parameters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/prepared_statement.h"
#include "db/statement_trace.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

// Owns copies, because the callback receives only views, which need not stay valid after it
// returns.
struct Traced {
    std::string sql;
    std::vector<DbValue> params;
};

TEST(StatementTrace, RecordsEachStatementWithTheValuesBoundToIt) {
    test::TempDir dir;
    Database db;
    ASSERT_TRUE(CreateDatabase(db, dir.File("t.mdb")));
    ASSERT_TRUE(Execute(db, "CREATE TABLE \"t?\" (a INTEGER, b TEXT, c REAL, d TEXT)"));
    std::vector<Traced> seen;
    TraceStatements(db, [&](std::string_view sql, std::span<const DbValue> params) {
        seen.push_back({std::string(sql), {params.begin(), params.end()}});
    });

    PreparedStatement insert;
    // Only ?1 to ?4 are parameters here. The question marks in the table name and in the literal
    // must not be counted, and ?1, used twice, must give one value.
    ASSERT_TRUE(PrepareStatement(db, "INSERT INTO \"t?\" (a, b, c, d) VALUES (?1, ?2, ?3, CASE WHEN ?1 = 0 THEN '?' ELSE ?4 END)",
                                 insert));
    ASSERT_TRUE(BeginTrans(db));
    ASSERT_TRUE(BeginTrans(db));  // a savepoint, run as a statement of its own
    BindInt(insert, 1, -42);
    BindTextInPlace(insert, 2, "it's a \"?\"");
    BindDouble(insert, 3, 2.5);
    BindNull(insert, 4);
    ASSERT_TRUE(RunStatement(insert));
    ASSERT_TRUE(CommitTrans(db));
    ASSERT_TRUE(CommitTrans(db));

    // The callback was set after the table was created, so that statement is not among the five.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].sql, "BEGIN IMMEDIATE");
    EXPECT_EQ(seen[1].sql, "SAVEPOINT mox_sp1");
    EXPECT_EQ(seen[3].sql, "RELEASE mox_sp1");
    EXPECT_EQ(seen[4].sql, "COMMIT");
    const Traced& row = seen[2];
    EXPECT_EQ(row.sql.rfind("INSERT INTO \"t?\"", 0), 0u);
    ASSERT_EQ(row.params.size(), 4u);
    EXPECT_EQ(row.params[0].kind, DbValue::Kind::Int);
    EXPECT_EQ(row.params[0].i, -42);
    EXPECT_EQ(row.params[1].kind, DbValue::Kind::Text);
    EXPECT_EQ(row.params[1].s, "it's a \"?\"");
    EXPECT_EQ(row.params[2].kind, DbValue::Kind::Double);
    EXPECT_DOUBLE_EQ(row.params[2].d, 2.5);
    EXPECT_TRUE(row.params[3].IsNull());

    // An empty function ends the tracing: the DELETE still runs but leaves no record.
    TraceStatements(db, {});
    ASSERT_TRUE(Execute(db, "DELETE FROM \"t?\""));
    EXPECT_EQ(seen.size(), 5u);
}

TEST(StatementTrace, TextsThatDoNotMatchGiveNoValues) {
    // The vector has one entry for the single parameter. A doubled quote in the text stands for
    // one quote in the value.
    std::vector<DbValue> values(1);
    EXPECT_TRUE(ParameterValues("SELECT ?", "SELECT 'a''b'", values));
    EXPECT_EQ(values[0].s, "a'b");
    EXPECT_FALSE(ParameterValues("SELECT ?", "SELECT 'unterminated", values));
    // 7 would fit the parameter, but the rest of the text differs, so the match as a whole fails.
    EXPECT_FALSE(ParameterValues("SELECT ?, 1", "SELECT 7, 2", values));
}

}  // namespace
}  // namespace mox
