/*
 * Keeps one SQLite statement alive across many runs. A caller prepares it, binds its parameters
 * and runs it; each run ends by resetting the statement and clearing its bindings, so the next
 * round starts with binding again. The Bind functions dereference the statement directly and need
 * a successful PrepareStatement first, whereas RunStatement checks for one.
 */
#include "db/prepared_statement.h"

#include "db/db_impl.h"

namespace mox {

struct PreparedImpl {
    // Borrowed from the Database, not owned; used for error text and the change count.
    sqlite3* db = nullptr;
    Stmt stmt;
};

PreparedStatement::PreparedStatement() = default;
PreparedStatement::~PreparedStatement() = default;
PreparedStatement::PreparedStatement(PreparedStatement&&) noexcept = default;
PreparedStatement& PreparedStatement::operator=(PreparedStatement&&) noexcept = default;

DbStatus PrepareStatement(Database& db, std::string_view sql, PreparedStatement& out) {
    // Drops the previous statement first, so after a failure the object is unprepared rather than
    // holding the old SQL.
    out.impl.reset();
    if (!db.impl) return NotOpen();
    auto impl = std::make_unique<PreparedImpl>();
    impl->db = db.impl->db;
    if (DbStatus st = Prepare(*db.impl, sql, impl->stmt, true); !st) return st;
    out.impl = std::move(impl);
    return DbStatus::Ok();
}

void FinalizeStatement(PreparedStatement& statement) { statement.impl.reset(); }

bool IsPrepared(const PreparedStatement& statement) { return statement.impl && statement.impl->stmt.s; }

void BindNull(PreparedStatement& st, int index) { sqlite3_bind_null(st.impl->stmt.s, index); }

void BindInt(PreparedStatement& st, int index, int64_t value) { sqlite3_bind_int64(st.impl->stmt.s, index, value); }

void BindDouble(PreparedStatement& st, int index, double value) { sqlite3_bind_double(st.impl->stmt.s, index, value); }

void BindText(PreparedStatement& st, int index, std::string_view value) {
    sqlite3_bind_text(st.impl->stmt.s, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

void BindTextInPlace(PreparedStatement& st, int index, std::string_view value) {
    sqlite3_bind_text(st.impl->stmt.s, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
}

void BindInts(PreparedStatement& st, int first, const int32_t* values, size_t count, bool zeroAsNull) {
    sqlite3_stmt* s = st.impl->stmt.s;
    for (size_t i = 0; i < count; ++i) {
        // With first 3 and count 2, values[0] goes to parameter 3 and values[1] to 4.
        const int index = first + static_cast<int>(i);
        if (zeroAsNull && values[i] == 0)
            sqlite3_bind_null(s, index);
        else
            sqlite3_bind_int64(s, index, values[i]);
    }
}

DbStatus RunStatement(PreparedStatement& st, int64_t* changes) {
    if (changes) *changes = 0;
    if (!IsPrepared(st)) return NotOpen();
    sqlite3_stmt* s = st.impl->stmt.s;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    DbStatus result = rc == SQLITE_DONE ? DbStatus::Ok() : SqliteStatus(st.impl->db, rc);
    if (result && changes) *changes = sqlite3_changes64(st.impl->db);
    sqlite3_reset(s);
    // Resetting alone keeps bindings. Clearing them makes a parameter left unbound next time null
    // instead of a stale value, and drops pointers left by BindTextInPlace.
    sqlite3_clear_bindings(s);
    return result;
}

}  // namespace mox
