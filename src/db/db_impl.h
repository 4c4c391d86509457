// Inside the database layer: the SQLite connection and cursor state shared by database.cpp
// and cursor.cpp. Nothing outside src/db/ includes this file.
#pragma once

#include <sqlite3.h>

#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/cursor.h"
#include "db/database.h"

namespace mox {

// A prepared statement that finalizes itself.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt() = default;
    explicit Stmt(sqlite3_stmt* p) : s(p) {}
    ~Stmt() { sqlite3_finalize(s); }
    Stmt(Stmt&& o) noexcept : s(o.s) { o.s = nullptr; }
    Stmt& operator=(Stmt&& o) noexcept {
        if (this != &o) {
            sqlite3_finalize(s);
            s = o.s;
            o.s = nullptr;
        }
        return *this;
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
};

// The statements of BeginTrans, CommitTrans and Rollback, prepared on first use and kept for
// the life of the connection: the drain opens and closes a savepoint for every record, and
// parsing those few words each time would cost as much as the record's own writes.
struct SavepointStatements {
    Stmt open, release, rollbackTo;      // "SAVEPOINT mox_spN", "RELEASE mox_spN", "ROLLBACK TO mox_spN"
};

struct TransactionStatements {
    Stmt begin, commit, rollback;
    std::vector<SavepointStatements> savepoints;  // by depth - 1 of the enclosing transaction
};

struct DbImpl {
    sqlite3* db = nullptr;
    std::string path;
    const Clock* clock = nullptr;
    int depth = 0;                       // transaction depth
    TransactionStatements transactions;
    std::shared_ptr<struct StatementTraceState> trace;  // statement_trace.cpp; null: none
    std::vector<CursorImpl*> cursors;    // open cursors, closed with the database
};

struct ColumnInfo {
    std::string name;
    DbType type = DbType::Other;
    int size = 0;
    bool notNull = false;
    std::string origin;                  // the table's own name of a query column, when known
};

struct CursorImpl {
    DbImpl* db = nullptr;
    CursorMode mode = CursorMode::Table;
    std::string table;                   // quoted table name (table mode, updatable dynaset)
    std::vector<ColumnInfo> cols;
    std::vector<int> keyCols;            // table mode: key columns in index order

    // Current row (table mode, snapshot, dynaset).
    bool hasRow = false;
    bool afterDelete = false;            // the current row was deleted; MoveNext goes on from it
    int64_t rowid = 0;
    std::vector<DbValue> row;

    // Pending row.
    enum class Pending : uint8_t { None, Add, Edit } pending = Pending::None;
    std::vector<DbValue> edit;
    std::vector<uint8_t> dirty;
    DbStatus sticky;                     // first field error since AddNew/Edit

    // Table mode statements, prepared on first use.
    std::vector<Stmt> seekEq, seekLe;    // by number of key values (index n-1)
    Stmt first, last, next;
    std::unordered_map<std::string, Stmt> inserts, updates;  // by set of columns written
    Stmt del;

    // SQL cursors.
    Stmt query;                          // ForwardOnly: the running statement
    bool fwdDone = false;
    std::string sql;                     // Dynaset: translated text with the rowid column first
    std::vector<std::vector<DbValue>> rows;
    std::vector<int64_t> rowids;
    std::vector<uint8_t> deleted;
    size_t pos = 0;
    bool updatable = false;
    std::vector<DbValue> params;         // Dynaset: the query's parameters, for FindFirst
};

// The layer's status for an SQLite result code on this connection.
DbStatus SqliteStatus(sqlite3* db, int rc);
DbStatus NotOpen();
// Prepares translated SQL text; the date literals use the database's clock.
DbStatus Prepare(DbImpl& db, std::string_view sql, Stmt& out, bool persistent = false);
DbStatus PrepareRaw(DbImpl& db, const std::string& sql, Stmt& out, bool persistent = true);
DbStatus BindValue(sqlite3* db, sqlite3_stmt* s, int index, const DbValue& v);
DbStatus BindAll(sqlite3* db, sqlite3_stmt* s, std::span<const DbValue> params, int first = 1);
DbValue ColumnValue(sqlite3_stmt* s, int col);
// Reads a column into an existing value, reusing its text buffer.
void ReadColumn(sqlite3_stmt* s, int col, DbValue& v);
int CurrentYear(const DbImpl& db);
void DetachCursor(CursorImpl& c);
// The Database's trace (statement_trace.h) told of a connection just opened, and installed on
// it; told of the connection just closed.
void StartConnectionTrace(Database& db);
void EndConnectionTrace(Database& db);

// Runs an operation and turns an exception (memory running out while a large result is
// kept) into a status, so that none leaves the layer.
template <class F>
DbStatus Guarded(F&& operation) noexcept {
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        return DbStatus::Error(kDbResourceExceeded, "out of memory");
    } catch (const std::exception& e) {
        return DbStatus::Error(kDbGeneralError, e.what());
    }
}

}  // namespace mox
