// The one database layer: every report file, the abandoned-call store and the configuration
// databases are SQLite 3 files reached through these operations and the cursors of
// cursor.h. Nothing above this layer sees SQLite or an exception: every operation answers a
// DbStatus, whose code is 3022 for a duplicate key and 3024 for a missing file on open.
//
// SQL text given to the layer may use bracketed table names, the date literal
// #mm/dd/yy hh:mm:ss# (a two-digit year is read as the year nearest to the current year,
// within 50 years either way) and "?" parameters bound from DbValues. Identifiers are matched
// without regard to case. A Database and its cursors are used by one thread at a time.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "db/db_types.h"

namespace mox {

struct DbImpl;
struct ConnectionTrace;

enum class DbAccess : uint8_t { ReadOnly, ReadWrite };

struct DbOpenOptions {
    bool exclusive = false;           // other connections may not open the file meanwhile
    const Clock* clock = nullptr;     // gives the current year for date literals; null: the system clock
    int busyTimeoutMs = 2000;         // how long a write waits for another connection's lock
};

struct DbCreateOptions {
    bool wal = false;                 // WAL journal, so readers never block the writer (report files)
    const Clock* clock = nullptr;
};

// One open database file. Closing it (or destroying it) closes its cursors first.
struct Database {
    Database();
    ~Database();
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    std::unique_ptr<DbImpl> impl;
    // Reported to by every connection this object opens, until removed (statement_trace.h);
    // kept across closes and opens. Null: nothing is traced, at no cost.
    std::shared_ptr<const ConnectionTrace> trace;
};

// Creates a new, empty database file and leaves it open read-write. An existing file is
// not touched: 3204.
DbStatus CreateDatabase(Database& db, const std::string& path, const DbCreateOptions& options = {});
// Opens an existing database file. A missing file gives 3024; a file that is not a
// database 3343. Any database already open in `db` is closed first.
DbStatus OpenDatabase(Database& db, const std::string& path, DbAccess access,
                      const DbOpenOptions& options = {});
void CloseDatabase(Database& db);
bool IsOpen(const Database& db);
// The path given when the database was opened or created; "" when closed.
const std::string& DatabasePath(const Database& db);

// Creates the table with its columns in the order given and, when a key is given, its
// "PrimaryKey" index. Text lengths, integer ranges and required columns are enforced by the
// cursors on write.
DbStatus DefineTable(Database& db, const DbTableDef& table);
// Whether the table exists (without regard to case).
bool TableExists(Database& db, std::string_view table);

// Runs SQL text that returns no rows (several statements separated by ";" are allowed when
// no parameters are given). `changes`, when given, receives the rows changed.
DbStatus Execute(Database& db, std::string_view sql, std::span<const DbValue> params = {},
                 int64_t* changes = nullptr);
DbStatus Execute(Database& db, std::string_view sql, std::initializer_list<DbValue> params,
                 int64_t* changes = nullptr);

// Transactions. A transaction begun inside another is a savepoint: its rollback undoes only
// its own writes, and its commit keeps them for the outer transaction to commit or undo.
DbStatus BeginTrans(Database& db);
DbStatus CommitTrans(Database& db);
DbStatus Rollback(Database& db);
// 0 outside any transaction, 1 in a transaction, 2 and more in savepoints.
int TransactionDepth(const Database& db);
// A transaction was begun but the engine has undone it by itself (a full disk, an I/O error):
// until it is rolled back here too, writes would each be committed on their own.
bool TransactionLost(const Database& db);

// Reads the first `size` bytes of the open database's file through the engine's own handle of
// it: a second descriptor of the file, once closed, would drop the engine's locks on it. False
// when the database is closed or the file is shorter.
bool ReadFileStart(Database& db, void* into, int size);

// Copies the whole database into a new, compacted file (VACUUM INTO).
DbStatus CompactDatabase(Database& db, const std::string& toPath);

}  // namespace mox
