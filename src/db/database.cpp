/*
 * Wraps SQLite connections: opens, creates, closes and compacts database files, defines tables,
 * runs SQL text and nests transactions. Callers' SQL passes through TranslateSql before it is
 * prepared, while the statements built here go straight to the engine. Result codes become
 * DbStatus values in SqliteStatus, which relies on the extended codes switched on when a
 * connection opens. The DbImpl behind a Database holds the connection, its open cursors, the
 * cached transaction statements and the transaction depth; a null impl means closed. The depth
 * chooses between a real transaction and a savepoint, so transactions must go through BeginTrans,
 * CommitTrans and Rollback, not through SQL text.
 */
#include <cstring>
#include <strings.h>
#include <ctime>

#include "platform/file.h"
#include "db/db_impl.h"
#include "db/sql_text.h"

namespace mox {
namespace {

bool Contains(const char* text, const char* part) { return text && std::strstr(text, part) != nullptr; }

// Runs one or several statements as they stand, without translation, and drops any rows they give.
DbStatus ExecRaw(DbImpl& db, const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db.db, sql, nullptr, nullptr, &err);
    if (rc == SQLITE_OK) return DbStatus::Ok();
    DbStatus st = SqliteStatus(db.db, rc);
    if (err) {
        // The text sqlite3_exec hands back belongs to the caller, so it is copied into the status
        // before it is freed.
        st.description = err;
        sqlite3_free(err);
    }
    return st;
}

// The engine's memory statistics take a process-wide mutex on every allocation; nothing
// here reads them. Set once, before the first connection initializes the library.
void ConfigureEngineOnce() {
    // The initializer of a local static runs once, even when two threads open their first
    // connections together.
    static const bool done = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)done;
}

// Sets db.impl only after the open has succeeded, so a failed call leaves the Database closed.
DbStatus OpenConnection(Database& db, const std::string& path, int flags, const Clock* clock,
                        int busyTimeoutMs) {
    ConfigureEngineOnce();
    sqlite3* h = nullptr;
    // NOMUTEX leaves out the connection's own lock: threads that share a connection must not use
    // it at the same time.
    int rc = sqlite3_open_v2(path.c_str(), &h, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        DbStatus st = SqliteStatus(h, rc);
        if (rc == SQLITE_CANTOPEN && !FileExists(path)) st.code = kDbFileNotFound;
        // SQLite usually hands back a handle even when the open fails. It must be closed, but only
        // after SqliteStatus has read its message.
        sqlite3_close_v2(h);
        return st;
    }
    // Without extended codes a duplicate key and a missing required value would both arrive as
    // plain SQLITE_CONSTRAINT, and SqliteStatus would report a general error for each.
    sqlite3_extended_result_codes(h, 1);
    sqlite3_busy_timeout(h, busyTimeoutMs);
    db.impl = std::make_unique<DbImpl>();
    db.impl->db = h;
    db.impl->path = path;
    db.impl->clock = clock;
    if (db.trace) StartConnectionTrace(db);
    return DbStatus::Ok();
}

// Gives one column's definition: the quoted name, the declared type, then the constraints.
std::string FieldSql(const DbField& f, bool inKey) {
    std::string s = QuoteIdentifier(f.name) + " " + DeclaredType(f);
    // The "PrimaryKey" index is required as well as unique; SQLite's own primary keys of
    // ordinary tables would let nulls in.
    if (f.required || inKey) s += " NOT NULL";
    // A null still passes this check, because NULL <> '' is null and a CHECK fails only on false.
    // Nulls are kept out by NOT NULL alone.
    if (!f.allowZeroLength && (f.type == DbType::Text || f.type == DbType::Memo))
        s += " CHECK (" + QuoteIdentifier(f.name) + " <> '')";
    return s;
}

}  // namespace

DbStatus NotOpen() { return DbStatus::Error(kDbNotOpen, "Object invalid or no longer set."); }

// Call this before anything else runs on the connection, since sqlite3_errmsg describes the most
// recent call. With a null db the text comes from the code alone.
DbStatus SqliteStatus(sqlite3* db, int rc) {
    const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (!msg || !*msg) msg = sqlite3_errstr(rc);
    int code = kDbGeneralError;
    switch (rc) {
        case SQLITE_CONSTRAINT_PRIMARYKEY:
        case SQLITE_CONSTRAINT_UNIQUE: code = kDbDuplicateKey; break;
        case SQLITE_CONSTRAINT_NOTNULL: code = kDbFieldRequired; break;
        case SQLITE_CONSTRAINT_CHECK: code = kDbZeroLength; break;
        case SQLITE_NOTADB: code = kDbNotADatabase; break;
        case SQLITE_CORRUPT: code = kDbCorrupt; break;
        case SQLITE_FULL: code = kDbDiskFull; break;
        case SQLITE_NOMEM: code = kDbResourceExceeded; break;
        case SQLITE_CANTOPEN: code = kDbCannotOpen; break;
        default:
            // Extended codes keep the primary code in the low byte: SQLITE_IOERR_READ is 266, and
            // 266 & 0xff is 10, SQLITE_IOERR. The cases above need the full code, so they are
            // tried first.
            switch (rc & 0xff) {
                case SQLITE_READONLY: code = kDbReadOnly; break;
                case SQLITE_BUSY:
                case SQLITE_LOCKED: code = kDbLocked; break;
                case SQLITE_IOERR: code = kDbDiskError; break;
                case SQLITE_CANTOPEN: code = kDbCannotOpen; break;
                case SQLITE_CORRUPT: code = kDbCorrupt; break;
                // SQLITE_ERROR covers many failures, so the engine's message text is what tells
                // them apart. A message that matches none of these stays a general error.
                case SQLITE_ERROR:
                    if (Contains(msg, "no such table")) code = kDbTableNotFound;
                    else if (Contains(msg, "no such column")) code = kDbUnknownName;
                    else if (Contains(msg, "syntax error") || Contains(msg, "unrecognized token"))
                        code = kDbSyntaxError;
                    break;
                default: break;
            }
    }
    return DbStatus::Error(code, msg ? msg : "unknown error");
}

int CurrentYear(const DbImpl& db) {
    std::time_t now = db.clock ? db.clock->NowSeconds() : std::time(nullptr);
    return LocalTm(now).tm_year + 1900;
}

// Compiles only the first statement of `sql`, as no tail pointer is passed. `out` is assigned only
// on success. `persistent` tells the engine that the statement will be kept and reused.
DbStatus PrepareRaw(DbImpl& db, const std::string& sql, Stmt& out, bool persistent) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v3(db.db, sql.c_str(), static_cast<int>(sql.size() + 1),
                                persistent ? SQLITE_PREPARE_PERSISTENT : 0, &s, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(s);
        return SqliteStatus(db.db, rc);
    }
    out = Stmt(s);
    return DbStatus::Ok();
}

// For SQL from callers: translates it first, with the current year from the connection's clock,
// then prepares the result.
DbStatus Prepare(DbImpl& db, std::string_view sql, Stmt& out, bool persistent) {
    std::string text;
    if (DbStatus st = TranslateSql(sql, CurrentYear(db), text); !st) return st;
    return PrepareRaw(db, text, out, persistent);
}

// Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the text, so `v` need not
// outlive the call.
DbStatus BindValue(sqlite3* db, sqlite3_stmt* s, int index, const DbValue& v) {
    int rc = SQLITE_OK;
    switch (v.kind) {
        case DbValue::Kind::Null: rc = sqlite3_bind_null(s, index); break;
        case DbValue::Kind::Int: rc = sqlite3_bind_int64(s, index, v.i); break;
        case DbValue::Kind::Double: rc = sqlite3_bind_double(s, index, v.d); break;
        case DbValue::Kind::Text:
            rc = sqlite3_bind_text(s, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
            break;
        case DbValue::Kind::Date: {
            // The text is a local that ends with this block, so it too must be copied. A date that
            // formats to empty text is stored as null.
            std::string t = FormatDbDate(DateTime{v.d, DateTime::Status::Valid});
            rc = t.empty() ? sqlite3_bind_null(s, index)
                           : sqlite3_bind_text(s, index, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            break;
        }
    }
    return rc == SQLITE_OK ? DbStatus::Ok() : SqliteStatus(db, rc);
}

// Binds `params` from position `first` on and insists on an exact count. For a statement with 3
// parameters and `first` 2, expected is 3 - 2 + 1 = 2.
DbStatus BindAll(sqlite3* db, sqlite3_stmt* s, std::span<const DbValue> params, int first) {
    int expected = sqlite3_bind_parameter_count(s) - first + 1;
    if (static_cast<int>(params.size()) != expected)
        return DbStatus::Error(kDbUnknownName, "Too few or too many parameters: " + std::to_string(expected) +
                                                   " expected, " + std::to_string(params.size()) + " given.");
    for (size_t k = 0; k < params.size(); ++k)
        if (DbStatus st = BindValue(db, s, first + static_cast<int>(k), params[k]); !st) return st;
    return DbStatus::Ok();
}

// Fills an existing value, so a loop over rows can reuse its string storage. Only the member that
// belongs to the new kind is written; the others keep what they held, so test `kind` first.
void ReadColumn(sqlite3_stmt* s, int col, DbValue& v) {
    switch (sqlite3_column_type(s, col)) {
        case SQLITE_INTEGER:
            v.kind = DbValue::Kind::Int;
            v.i = sqlite3_column_int64(s, col);
            break;
        case SQLITE_FLOAT:
            v.kind = DbValue::Kind::Double;
            v.d = sqlite3_column_double(s, col);
            break;
        case SQLITE_NULL: v.kind = DbValue::Kind::Null; break;
        default: {
            // Text, and blobs written by other clients, read as text.
            v.kind = DbValue::Kind::Text;
            const unsigned char* t = sqlite3_column_text(s, col);
            // The length is asked for after the text: sqlite3_column_text may convert the value,
            // and the byte count must be that of the converted form.
            int n = sqlite3_column_bytes(s, col);
            if (t) v.s.assign(reinterpret_cast<const char*>(t), static_cast<size_t>(n));
            else v.s.clear();
            break;
        }
    }
}

DbValue ColumnValue(sqlite3_stmt* s, int col) {
    DbValue v;
    ReadColumn(s, col, v);
    return v;
}

Database::Database() = default;
Database::~Database() { CloseDatabase(*this); }
Database::Database(Database&& o) noexcept : impl(std::move(o.impl)), trace(std::move(o.trace)) {}
// The target's own connection is closed before it takes the other's. The self check keeps a
// self-assignment from closing the connection it should keep.
Database& Database::operator=(Database&& o) noexcept {
    if (this != &o) {
        CloseDatabase(*this);
        impl = std::move(o.impl);
        trace = std::move(o.trace);
    }
    return *this;
}

// Closes whatever `db` held first, even if the creation then fails. An existing file is refused,
// never overwritten.
DbStatus CreateDatabase(Database& db, const std::string& path, const DbCreateOptions& options) {
    CloseDatabase(db);
    if (FileExists(path)) return DbStatus::Error(kDbAlreadyExists, "Database already exists: " + path);
    if (DbStatus st = OpenConnection(db, path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, options.clock, 2000); !st)
        return st;
    // Writing the schema cookie makes the file a real database at once, not a zero-length file.
    DbStatus st = ExecRaw(*db.impl, options.wal ? "PRAGMA journal_mode=WAL; PRAGMA user_version=1;"
                                                : "PRAGMA user_version=1;");
    if (!st) CloseDatabase(db);
    return st;
}

DbStatus OpenDatabase(Database& db, const std::string& path, DbAccess access, const DbOpenOptions& options) {
    CloseDatabase(db);
    if (!FileExists(path)) return DbStatus::Error(kDbFileNotFound, "unable to open database file: " + path);
    int flags = access == DbAccess::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (DbStatus st = OpenConnection(db, path, flags, options.clock, options.busyTimeoutMs); !st) return st;
    // Reading the schema here makes a file that is no database fail on open, not later.
    DbStatus st = ExecRaw(*db.impl, options.exclusive ? "PRAGMA locking_mode=EXCLUSIVE; SELECT count(*) FROM sqlite_schema;"
                                                      : "SELECT count(*) FROM sqlite_schema;");
    if (!st) CloseDatabase(db);
    return st;
}

// Does nothing on a closed database, so the destructor and the open functions may call it freely.
// Cursors are detached first, while the connection they read from still exists.
void CloseDatabase(Database& db) {
    if (!db.impl) return;
    while (!db.impl->cursors.empty()) DetachCursor(*db.impl->cursors.back());
    // One ROLLBACK ends the outer transaction together with its savepoints, whatever the depth.
    if (db.impl->depth > 0) sqlite3_exec(db.impl->db, "ROLLBACK", nullptr, nullptr, nullptr);
    // sqlite3_close_v2 accepts a connection that still has prepared statements, such as the cached
    // transaction ones, and frees it when the last of them is finalized.
    sqlite3_close_v2(db.impl->db);
    db.impl.reset();
    if (db.trace) EndConnectionTrace(db);
}

bool IsOpen(const Database& db) { return db.impl != nullptr; }

// The reference points into the DbImpl, so copy the path if it must outlive the connection.
const std::string& DatabasePath(const Database& db) {
    static const std::string kNone;
    return db.impl ? db.impl->path : kNone;
}

// Builds a single CREATE TABLE. A key column "id" gets NOT NULL even if not marked required, and
// the key columns follow in the order of t.primaryKey, not of the fields.
DbStatus DefineTable(Database& db, const DbTableDef& t) {
    if (!db.impl) return NotOpen();
    if (t.fields.empty()) return DbStatus::Error(kDbGeneralError, "Table " + t.name + " has no fields.");
    std::string sql = "CREATE TABLE " + QuoteIdentifier(t.name) + " (";
    for (size_t k = 0; k < t.fields.size(); ++k) {
        if (k) sql += ", ";
        bool inKey = false;
        for (const std::string& key : t.primaryKey)
            if (strcasecmp(key.c_str(), t.fields[k].name.c_str()) == 0) inKey = true;
        sql += FieldSql(t.fields[k], inKey);
    }
    if (!t.primaryKey.empty()) {
        sql += ", CONSTRAINT \"PrimaryKey\" PRIMARY KEY (";
        for (size_t k = 0; k < t.primaryKey.size(); ++k) {
            if (k) sql += ", ";
            sql += QuoteIdentifier(t.primaryKey[k]);
        }
        sql += ")";
    }
    sql += ")";
    Stmt s;
    if (DbStatus st = PrepareRaw(*db.impl, sql, s, false); !st) return st;
    int rc = sqlite3_step(s.s);
    return rc == SQLITE_DONE ? DbStatus::Ok() : SqliteStatus(db.impl->db, rc);
}

// Ignores case in the name. A closed database or a failed query also reads as false.
bool TableExists(Database& db, std::string_view table) {
    if (!db.impl) return false;
    Stmt s;
    if (!PrepareRaw(*db.impl, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ? COLLATE NOCASE", s, false))
        return false;
    sqlite3_bind_text(s.s, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    return sqlite3_step(s.s) == SQLITE_ROW;
}

namespace {

// Prepares and runs the statements of `sql` one after another, so a later one may use a table an
// earlier one created. It stops at the first error; without an open transaction, what the earlier
// statements did stays.
DbStatus ExecuteUnguarded(Database& db, std::string_view sql, std::span<const DbValue> params, int64_t* changes) {
    if (!db.impl) return NotOpen();
    std::string text;
    if (DbStatus st = TranslateSql(sql, CurrentYear(*db.impl), text); !st) return st;
    const char* p = text.c_str();
    const char* end = p + text.size();
    bool bound = false;
    while (p < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db.impl->db, p, static_cast<int>(end - p), &raw, &tail);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(raw);
            return SqliteStatus(db.impl->db, rc);
        }
        p = tail ? tail : end;
        if (!raw) continue;  // blanks or a comment
        Stmt s(raw);
        // Parameters must belong to the first real statement: if that one has no "?", BindAll
        // still runs and reports the count mismatch. A statement with "?" but no `params` fails
        // the same way.
        if (sqlite3_bind_parameter_count(raw) > 0 || (!params.empty() && !bound)) {
            if (bound) return DbStatus::Error(kDbGeneralError, "Parameters are allowed in one statement only.");
            if (DbStatus st = BindAll(db.impl->db, raw, params); !st) return st;
            bound = true;
        }
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) return SqliteStatus(db.impl->db, rc);
        if (changes) *changes += sqlite3_changes64(db.impl->db);
    }
    return DbStatus::Ok();
}

}  // namespace

DbStatus Execute(Database& db, std::string_view sql, std::span<const DbValue> params, int64_t* changes) {
    if (changes) *changes = 0;
    return Guarded([&] { return ExecuteUnguarded(db, sql, params, changes); });
}

// The list's array lives until the call returns, so the span over it stays valid throughout.
DbStatus Execute(Database& db, std::string_view sql, std::initializer_list<DbValue> params, int64_t* changes) {
    return Execute(db, sql, std::span<const DbValue>(params.begin(), params.size()), changes);
}

namespace {

// Runs one of the connection's transaction statements, preparing it the first time: the verb
// alone, or with the savepoint of `level` ("RELEASE mox_sp2").
DbStatus RunTransactionStatement(DbImpl& d, Stmt& stmt, const char* verb, int level = 0) {
    // The text is fixed at the first use, so a given `stmt` must always be passed with the same
    // verb and level.
    if (!stmt.s) {
        std::string sql = verb;
        if (level > 0) sql += " mox_sp" + std::to_string(level);
        if (DbStatus st = PrepareRaw(d, sql, stmt, true); !st) return st;
    }
    int rc = sqlite3_step(stmt.s);
    DbStatus st = rc == SQLITE_DONE || rc == SQLITE_ROW ? DbStatus::Ok() : SqliteStatus(d.db, rc);
    // The reset readies the cached statement for its next use, also after a failed step. The
    // status is built before it, from the error of the step itself.
    sqlite3_reset(stmt.s);
    return st;
}

// Levels start at 1, so mox_sp1 is at index 0. Use the reference at once: a later call with a
// higher level may resize the list.
SavepointStatements& SavepointAt(DbImpl& d, int level) {
    auto& list = d.transactions.savepoints;
    if (list.size() < static_cast<size_t>(level)) list.resize(static_cast<size_t>(level));
    return list[static_cast<size_t>(level - 1)];
}

}  // namespace

// At depth 0 this begins a real transaction, at depth 1 it opens mox_sp1, at depth 2 mox_sp2.
// IMMEDIATE takes the write lock now, so a busy database fails here and not at the first write.
// The depth grows only on success.
DbStatus BeginTrans(Database& db) {
    if (!db.impl) return NotOpen();
    DbImpl& d = *db.impl;
    DbStatus st = d.depth == 0 ? RunTransactionStatement(d, d.transactions.begin, "BEGIN IMMEDIATE")
                               : RunTransactionStatement(d, SavepointAt(d, d.depth).open, "SAVEPOINT", d.depth);
    if (!st) return st;
    ++d.depth;
    return DbStatus::Ok();
}

DbStatus CommitTrans(Database& db) {
    if (!db.impl) return NotOpen();
    DbImpl& d = *db.impl;
    if (d.depth == 0) return DbStatus::Error(kDbGeneralError, "Commit without a transaction.");
    // The innermost level was opened when the depth was one lower: at depth 3 this releases
    // mox_sp2. Its changes become permanent only with the COMMIT at level 0. A failed commit
    // leaves the depth as it was.
    const int level = d.depth - 1;
    DbStatus st = level == 0 ? RunTransactionStatement(d, d.transactions.commit, "COMMIT")
                             : RunTransactionStatement(d, SavepointAt(d, level).release, "RELEASE", level);
    if (!st) return st;
    --d.depth;
    return DbStatus::Ok();
}

DbStatus Rollback(Database& db) {
    if (!db.impl) return NotOpen();
    DbImpl& d = *db.impl;
    if (d.depth == 0) return DbStatus::Error(kDbGeneralError, "Rollback without a transaction.");
    DbStatus st;
    const int level = d.depth - 1;
    if (level == 0) {
        st = RunTransactionStatement(d, d.transactions.rollback, "ROLLBACK");
    } else {
        SavepointStatements& sp = SavepointAt(d, level);
        // ROLLBACK TO undoes the changes but leaves the savepoint open; the RELEASE removes it, so
        // the next BeginTrans at this depth starts from the right place.
        st = RunTransactionStatement(d, sp.rollbackTo, "ROLLBACK TO", level);
        if (st) st = RunTransactionStatement(d, sp.release, "RELEASE", level);
    }
    if (!st && sqlite3_get_autocommit(d.db)) {
        // The engine has already undone the whole transaction (a full disk, an I/O error):
        // nothing is left to roll back at any depth.
        d.depth = 0;
        return DbStatus::Ok();
    }
    if (st) --d.depth;
    return st;
}

int TransactionDepth(const Database& db) { return db.impl ? db.impl->depth : 0; }

// True when the engine has ended the transaction by itself while the depth still counts it:
// autocommit is on only outside a transaction. This only reports; Rollback or CloseDatabase clears
// the depth.
bool TransactionLost(const Database& db) {
    return db.impl && db.impl->db && db.impl->depth > 0 && sqlite3_get_autocommit(db.impl->db) != 0;
}

// Reads through SQLite's own file handle. Opening and closing the file separately would drop this
// process's POSIX locks on it. A file shorter than `size` gives false, since xRead reports a short
// read as an error.
bool ReadFileStart(Database& db, void* into, int size) {
    if (!db.impl || !db.impl->db) return false;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db.impl->db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return false;
    return file->pMethods->xRead(file, into, size, 0) == SQLITE_OK;
}

// Writes a compacted copy to `toPath` and leaves the source as it is. VACUUM cannot run inside a
// transaction, so call this at depth 0.
DbStatus CompactDatabase(Database& db, const std::string& toPath) {
    if (!db.impl) return NotOpen();
    if (FileExists(toPath)) return DbStatus::Error(kDbAlreadyExists, "Database already exists: " + toPath);
    Stmt s;
    if (DbStatus st = PrepareRaw(*db.impl, "VACUUM INTO ?", s, false); !st) return st;
    sqlite3_bind_text(s.s, 1, toPath.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(s.s);
    return rc == SQLITE_DONE ? DbStatus::Ok() : SqliteStatus(db.impl->db, rc);
}

}  // namespace mox
