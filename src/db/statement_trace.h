// What the engine runs on a connection, statement by statement: for benchmarks that replay the
// server's own writes with a minimal program, to show what the layers above the engine cost.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"

namespace mox {

// Called for every statement as the engine starts it: its text as prepared (with its "?"
// parameters) and the values bound to them, by parameter number from 1 (a parameter that
// appears more than once has one value; an unbound one is null). Reals come with 15
// significant digits.
using StatementTrace = std::function<void(std::string_view sql, std::span<const DbValue> params)>;

// Installs the trace on the open connection, or removes it (an empty function). The trace
// must not use the connection.
void TraceStatements(Database& db, StatementTrace trace);

// The values that the engine's expansion `expanded` of `sql` put in place of its parameters,
// as above. False when the two texts do not match.
bool ParameterValues(std::string_view sql, std::string_view expanded, std::vector<DbValue>& values);

// What a Database reports of every connection it opens while the trace is set on it: the
// opening (with the path as given), each statement as above, and the closing.
struct ConnectionTrace {
    std::function<void(const std::string& path)> opened;
    StatementTrace statement;
    std::function<void()> closed;
};

// Sets the trace on the Database, for the connection open now (reported as opened at once)
// and every one it opens later; null removes it. The trace must not use the connection.
void TraceConnections(Database& db, std::shared_ptr<const ConnectionTrace> trace);

// A file of the statements run on chosen connections, for a replay by a minimal program.
// Lines, each ending in a newline; numbers in decimal; a text is its byte count, ':' and the
// bytes as they are:
//   o CONN PATH                  connection CONN opened the file PATH
//   s STMT CONN TEXT             statement STMT is TEXT on connection CONN (before its first run)
//   r STMT N VALUE...            STMT ran with its N parameters bound to the values:
//                                n (null), iINTEGER, dREAL (round-trips) or tTEXT
//   c CONN                       connection CONN closed
// Connections and statements are numbered from 0 in the order they first appear; a file
// opened again is a new connection with statements of its own.
struct StatementLog {
    StatementLog() = default;
    ~StatementLog();
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    std::FILE* out = nullptr;
    std::string path;
    int connections = 0;
    int statements = 0;
    uint64_t runs = 0;
    std::string line;          // reused for each line
};

// Creates (or empties) the file. False with the reason in `error` when it cannot be written.
bool OpenStatementLog(StatementLog& log, const std::string& path, std::string& error);
// Records every connection of `db` in the log from now on, as TraceConnections does. The log
// must outlive the trace (or be closed first, after which the trace writes nothing).
void RecordConnections(StatementLog& log, Database& db);
// Writes out what is buffered and closes the file. False with the reason in `error` when a
// write failed, so that the file is incomplete. Closing a closed log does nothing.
bool CloseStatementLog(StatementLog& log, std::string& error);

// One line of a statement log as read back.
struct StatementLogEntry {
    char kind = 0;              // 'o', 's', 'r' or 'c'
    int connection = -1;        // o, s, c
    int statement = -1;         // s, r
    std::string text;           // o: the path; s: the statement's text
    std::vector<DbValue> values;  // r
};
// Reads the log, line by line, into `each`. False with the line's number and what is wrong
// with it in `error` at the first line that is not as written above.
bool ReadStatementLog(const std::string& path, const std::function<void(const StatementLogEntry&)>& each,
                      std::string& error);

}  // namespace mox
