/*
 * Reports each statement SQLite starts on a connection with its bound values, and writes or reads
 * a log of them. The engine's callback gets the statement's text split at its parameters, lines
 * that up with the engine's expanded text and reads the values out of the gaps. TraceConnections
 * puts an opening and a closing report around those statements; RecordConnections supplies
 * handlers for the three that append lines to a StatementLog. The handlers share one connection
 * record, so opening must come before statements. ReadStatementLog parses the same line format
 * back.
 */
#include "db/statement_trace.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/db_impl.h"

namespace mox {
namespace {

// A literal of an expanded statement at `p`: NULL, an integer, a real, 'text' with doubled
// quotes, or x'hex' (kept as its hex text). Advances p past it.
bool ReadLiteral(std::string_view e, size_t& p, DbValue& v) {
    if (p >= e.size()) return false;
    if (e.compare(p, 4, "NULL") == 0) {
        v = DbValue();
        p += 4;
        return true;
    }
    if (e[p] == '\'') {
        v.kind = DbValue::Kind::Text;
        v.s.clear();
        // Copies the run up to each quote; a quote straight after it stands for one quote and the
        // text goes on. So 'it''s' is read as the run it, a quote, then the run s. Text without a
        // closing quote fails.
        for (++p;;) {
            const size_t q = e.find('\'', p);
            if (q == std::string_view::npos) return false;
            v.s.append(e.data() + p, q - p);
            p = q + 1;
            if (p < e.size() && e[p] == '\'') {
                v.s += '\'';
                ++p;
                continue;
            }
            return true;
        }
    }
    if ((e[p] == 'x' || e[p] == 'X') && p + 1 < e.size() && e[p + 1] == '\'') {
        const size_t end = e.find('\'', p + 2);
        if (end == std::string_view::npos) return false;
        // The x and both quotes stay in the value: x'0A' is kept as those five characters.
        v = DbValue(e.substr(p, end + 1 - p));
        p = end + 1;
        return true;
    }
    size_t q = p;
    if (q < e.size() && (e[q] == '-' || e[q] == '+')) ++q;
    bool real = false;
    // A sign is taken only right after e or E, so 1.5e-7 is one number while 1-2 stops before the
    // minus. Looking at e[q - 1] stays within the literal, because a leading sign has already been
    // stepped over.
    while (q < e.size() && (std::isdigit(static_cast<unsigned char>(e[q])) || e[q] == '.' || e[q] == 'e' ||
                            e[q] == 'E' || ((e[q] == '-' || e[q] == '+') && (e[q - 1] == 'e' || e[q - 1] == 'E')))) {
        // Anything but a digit after the leading sign makes it a real: -12 is an integer, 12.0 and
        // 1e5 are reals.
        real = real || !std::isdigit(static_cast<unsigned char>(e[q]));
        ++q;
    }
    if (q == p) return false;
    // The copy gives strtod and strtoll the terminating zero that a view into the middle of the
    // expansion lacks.
    const std::string number(e.substr(p, q - p));
    v = real ? DbValue(std::strtod(number.c_str(), nullptr)) : DbValue(static_cast<int64_t>(std::strtoll(number.c_str(), nullptr, 10)));
    p = q;
    return true;
}

// A statement's text split at its parameters: the expansion of it is each piece as it is, then
// the literal of the parameter after it.
struct ParameterTemplate {
    std::string sql;
    struct Piece {
        // Offsets into sql, not pointers, so that they still hold after the template is moved into
        // the map.
        size_t at, size;
        int parameter;  // from 1; 0 after the last piece
    };
    std::vector<Piece> pieces;
};

// For "a=? AND b=?" the pieces are {0,2,1}, {3,7,2} and {11,0,0}: "a=" before parameter 1, " AND
// b=" before parameter 2, and an empty rest. A question mark inside quotes or brackets is plain
// text.
ParameterTemplate Compile(std::string_view t) {
    ParameterTemplate out;
    out.sql = t;
    size_t i = 0, from = 0;
    int next = 1;
    char quote = 0;  // the quote the text is inside: ' " ` or ]
    while (i < t.size()) {
        const char c = t[i];
        if (!quote && c == '?') {
            size_t j = i + 1;
            int number = 0;
            while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) number = number * 10 + (t[j++] - '0');
            if (j == i + 1) number = next;
            next = number + 1;
            out.pieces.push_back({from, i - from, number});
            i = from = j;
            continue;
        }
        if (quote) {
            // A doubled quote closes here and opens again at the next character, which comes to
            // the same as staying inside.
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        } else if (c == '[') {
            quote = ']';
        }
        ++i;
    }
    // Added even when nothing follows the last parameter, so a compiled template has at least one
    // piece; Trace takes an empty list to mean "not compiled yet".
    out.pieces.push_back({from, t.size() - from, 0});
    return out;
}

// With the text "a=?" and the expansion "a=5", the piece "a=" matches, 5 is read as parameter 1,
// and the empty last piece ends at the expansion's end. `values` is not resized: a literal
// numbered beyond it is read, to get past it, and dropped. On false, values read before the
// mismatch stay in place.
bool Expand(const ParameterTemplate& t, std::string_view e, std::vector<DbValue>& values) {
    size_t p = 0;
    for (const ParameterTemplate::Piece& piece : t.pieces) {
        if (e.size() - p < piece.size || e.compare(p, piece.size, t.sql.data() + piece.at, piece.size) != 0) return false;
        p += piece.size;
        if (piece.parameter == 0) break;
        const size_t k = static_cast<size_t>(piece.parameter) - 1;
        if (k < values.size()) {
            if (!ReadLiteral(e, p, values[k])) return false;
        } else {
            DbValue ignored;
            if (!ReadLiteral(e, p, ignored)) return false;
        }
    }
    // Text left over after the last piece is a mismatch too.
    return p == e.size();
}

}  // namespace

// The trace of one connection, with the split texts of its statements: the engine's expansion
// of a statement is read piece by piece, not character by character.
struct StatementTraceState {
    StatementTrace trace;
    std::unordered_map<const char*, ParameterTemplate> templates;  // by the engine's text of the statement
    // Reused from statement to statement; the span given to the trace is overwritten by the next
    // one.
    std::vector<DbValue> values;
};

namespace {

int Trace(unsigned type, void* context, void* statement, void* text) {
    // A trigger's program reports itself as "-- trigger name": its writes belong to the
    // statement that fired it.
    if (type != SQLITE_TRACE_STMT || (text && static_cast<const char*>(text)[0] == '-' &&
                                      static_cast<const char*>(text)[1] == '-'))
        return 0;
    // The raw pointer that TraceStatements registered; the connection's impl owns the state, which
    // must live as long as the callback is installed.
    auto* state = static_cast<StatementTraceState*>(context);
    auto* s = static_cast<sqlite3_stmt*>(statement);
    const char* sql = sqlite3_sql(s);
    if (!state->trace || !sql) return 0;
    // The engine keeps a statement's text as long as the statement: a text at the same place
    // is a statement prepared anew there only when it differs.
    ParameterTemplate& t = state->templates[sql];
    if (t.pieces.empty() || std::strcmp(t.sql.c_str(), sql) != 0) t = Compile(sql);
    // The count is the highest parameter number, so a statement that uses only ?3 gets three
    // values. All start as null, which is what unused ones remain.
    state->values.assign(static_cast<size_t>(sqlite3_bind_parameter_count(s)), DbValue());
    if (!state->values.empty()) {
        // Null when memory runs out or the expansion would pass the engine's length limit; the
        // statement is then reported with null values. The text belongs to the caller and goes
        // back through sqlite3_free.
        char* expanded = sqlite3_expanded_sql(s);
        if (expanded) {
            // A mismatch does not hold back the report: values not reached stay null.
            static_cast<void>(Expand(t, expanded, state->values));
            sqlite3_free(expanded);
        }
    }
    state->trace(t.sql, state->values);
    return 0;
}

}  // namespace

// The caller sizes `values` beforehand, one element per parameter; an empty vector still checks
// the match but receives nothing.
bool ParameterValues(std::string_view t, std::string_view e, std::vector<DbValue>& values) {
    return Expand(Compile(t), e, values);
}

void StartConnectionTrace(Database& db) {
    if (!db.impl || !db.trace) return;
    // Reported before the statement trace is installed, so that the opening precedes the
    // connection's first statement.
    if (db.trace->opened) db.trace->opened(db.impl->path);
    TraceStatements(db, db.trace->statement);
}

void EndConnectionTrace(Database& db) {
    if (db.trace && db.trace->closed) db.trace->closed();
}

void TraceConnections(Database& db, std::shared_ptr<const ConnectionTrace> trace) {
    if (db.impl && db.trace) {
        // Statements stop before the old trace hears of the closing, so none is reported to it
        // afterwards.
        TraceStatements(db, {});
        EndConnectionTrace(db);
    }
    db.trace = std::move(trace);
    StartConnectionTrace(db);
}

namespace {

void AppendNumber(std::string& out, int64_t n) {
    // An int64_t takes at most 20 characters with its sign, so the conversion cannot run out of
    // room.
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, n);
    out.append(buffer, r.ptr);
}

// The count in front lets the text hold spaces, colons and newlines: "a b" becomes 3:a b.
void AppendText(std::string& out, std::string_view text) {
    AppendNumber(out, static_cast<int64_t>(text.size()));
    out += ':';
    out += text;
}

// Ends the line; the lines go out in large writes.
void WriteLine(StatementLog& log) {
    log.line += '\n';
    if (log.line.size() >= (1 << 20)) {
        // The result is not looked at here: a failed write sets the stream's error flag, which
        // CloseStatementLog checks.
        std::fwrite(log.line.data(), 1, log.line.size(), log.out);
        log.line.clear();
    }
}

// The statements of one connection by their text, looked up without a copy of it.
struct TextHash {
    using is_transparent = void;
    // Together with std::equal_to<> in the map, is_transparent lets find take a string_view; the
    // standard gives a view and a string of equal content the same hash.
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
// Shared by the three handlers of one RecordConnections call. The number is -1 while no opening is
// on record, and the map gives each text its statement number.
struct RecordedConnection {
    int number = -1;
    std::unordered_map<std::string, int, TextHash, std::equal_to<>> statements;
};

}  // namespace

// A write failure goes unreported here; call CloseStatementLog first to learn of it.
StatementLog::~StatementLog() {
    std::string ignored;
    static_cast<void>(CloseStatementLog(*this, ignored));
}

bool OpenStatementLog(StatementLog& log, const std::string& path, std::string& error) {
    std::string ignored;
    // A log still open is written out to its earlier file before the new one is opened.
    static_cast<void>(CloseStatementLog(log, ignored));
    log.out = std::fopen(path.c_str(), "wb");
    if (!log.out) {
        error = std::strerror(errno);
        return false;
    }
    log.path = path;
    log.connections = log.statements = 0;
    log.runs = 0;
    return true;
}

void RecordConnections(StatementLog& log, Database& db) {
    auto connection = std::make_shared<RecordedConnection>();
    auto trace = std::make_shared<ConnectionTrace>();
    trace->opened = [&log, connection](const std::string& path) {
        if (!log.out) return;
        connection->number = log.connections++;
        // Statement numbers belong to one connection, so after a reopening the same text gets a
        // new number and a new s line.
        connection->statements.clear();
        log.line += "o ";
        AppendNumber(log.line, connection->number);
        log.line += ' ';
        AppendText(log.line, path);
        WriteLine(log);
    };
    trace->statement = [&log, connection](std::string_view sql, std::span<const DbValue> params) {
        // A connection opened while the log was closed has no o line, so its statements are left
        // out even if the log is opened later.
        if (!log.out || connection->number < 0) return;
        auto it = connection->statements.find(sql);
        if (it == connection->statements.end()) {
            // The text is copied only on its first run. The s line goes out before the r line that
            // refers to it: "s 0 0 8:SELECT 1", then "r 0 0".
            it = connection->statements.emplace(std::string(sql), log.statements++).first;
            log.line += "s ";
            AppendNumber(log.line, it->second);
            log.line += ' ';
            AppendNumber(log.line, connection->number);
            log.line += ' ';
            AppendText(log.line, sql);
            WriteLine(log);
        }
        ++log.runs;
        // A run of statement 0 with 5 and the text ab bound gives "r 0 2 i5 t2:ab".
        log.line += "r ";
        AppendNumber(log.line, it->second);
        log.line += ' ';
        AppendNumber(log.line, static_cast<int64_t>(params.size()));
        for (const DbValue& v : params) {
            log.line += ' ';
            switch (v.kind) {
                case DbValue::Kind::Null: log.line += 'n'; break;
                case DbValue::Kind::Int:
                    log.line += 'i';
                    AppendNumber(log.line, v.i);
                    break;
                case DbValue::Kind::Double: {
                    char buffer[32];
                    // Without a precision, to_chars writes the shortest form that reads back as
                    // the same double, at most 24 characters.
                    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v.d);
                    log.line += 'd';
                    log.line.append(buffer, r.ptr);
                    break;
                }
                case DbValue::Kind::Text:
                case DbValue::Kind::Date:  // the engine's expansion gives a date as its text
                    log.line += 't';
                    AppendText(log.line, v.s);
                    break;
            }
        }
        WriteLine(log);
    };
    trace->closed = [&log, connection] {
        if (!log.out || connection->number < 0) return;
        log.line += "c ";
        AppendNumber(log.line, connection->number);
        WriteLine(log);
        // Statements are ignored from here until the next opening, and a second closing writes
        // nothing.
        connection->number = -1;
    };
    TraceConnections(db, std::move(trace));
}

bool CloseStatementLog(StatementLog& log, std::string& error) {
    if (!log.out) return true;
    if (!log.line.empty()) std::fwrite(log.line.data(), 1, log.line.size(), log.out);
    log.line.clear();
    const bool failed = std::ferror(log.out) != 0;
    // Kept before fclose, which may overwrite errno.
    const int saved = errno;
    const bool closeFailed = std::fclose(log.out) != 0;
    // Cleared even when closing failed, as the stream is gone after fclose; the handlers test it
    // and write nothing more.
    log.out = nullptr;
    if (failed || closeFailed) {
        error = std::strerror(closeFailed ? errno : saved);
        return false;
    }
    return true;
}

namespace {

// The log as it is read: a window of the file, refilled as the lines are taken.
struct LogReader {
    std::FILE* in = nullptr;
    std::string buffer;
    size_t at = 0;
    bool end = false;

    // At least n bytes from `at` on, unless the file ends first.
    bool Have(size_t n) {
        while (buffer.size() - at < n && !end) {
            // Drops the bytes already taken, which moves the rest: pointers into the buffer do not
            // survive a call to Have.
            buffer.erase(0, at);
            at = 0;
            const size_t old = buffer.size();
            const size_t want = std::max<size_t>(n, 1 << 20);
            buffer.resize(old + want);
            const size_t got = std::fread(buffer.data() + old, 1, want, in);
            buffer.resize(old + got);
            // Only a read of nothing counts as the end; a short read just goes round the loop
            // again.
            if (got == 0) end = true;
        }
        return buffer.size() - at >= n;
    }
    bool Char(char& c) {
        if (!Have(1)) return false;
        c = buffer[at++];
        return true;
    }
    bool Expect(char c) {
        char got;
        return Char(got) && got == c;
    }
    // A number of at most `longest` characters, ended by the next character (which is left).
    template <class T>
    bool Parse(T& value, size_t longest) {
        // Brings the whole number and the character after it into the window: with only "12" of
        // "1234" loaded, from_chars would answer 12. Falling short is no error, since the file may
        // end there.
        static_cast<void>(Have(longest + 1));
        const char* first = buffer.data() + at;
        const auto r = std::from_chars(first, buffer.data() + buffer.size(), value);
        if (r.ec != std::errc() || r.ptr == first) return false;
        at += static_cast<size_t>(r.ptr - first);
        return true;
    }
    bool Number(int64_t& n) { return Parse(n, 23); }  // a decimal integer: at most 20 characters
    bool Real(double& d) { return Parse(d, 39); }
    bool Text(std::string& text) {
        int64_t n = 0;
        // The sign is checked before the cast, as a negative count would turn into a huge size.
        if (!Number(n) || n < 0 || !Expect(':') || !Have(static_cast<size_t>(n))) return false;
        text.assign(buffer, at, static_cast<size_t>(n));
        at += static_cast<size_t>(n);
        return true;
    }
};

bool ReadEntry(LogReader& r, StatementLogEntry& e) {
    int64_t a = 0, b = 0;
    if (!r.Char(e.kind) || !r.Expect(' ')) return false;
    e.connection = e.statement = -1;
    e.text.clear();
    // An r entry keeps the previous values so that their string storage is reused; the loop below
    // overwrites each one.
    if (e.kind != 'r') e.values.clear();
    switch (e.kind) {
        case 'o':
            if (!r.Number(a) || !r.Expect(' ') || !r.Text(e.text)) return false;
            e.connection = static_cast<int>(a);
            break;
        case 'c':
            if (!r.Number(a)) return false;
            e.connection = static_cast<int>(a);
            break;
        case 's':
            if (!r.Number(a) || !r.Expect(' ') || !r.Number(b) || !r.Expect(' ') || !r.Text(e.text)) return false;
            e.statement = static_cast<int>(a);
            e.connection = static_cast<int>(b);
            break;
        case 'r': {
            if (!r.Number(a) || !r.Expect(' ') || !r.Number(b) || b < 0) return false;
            // Taken before the loop, which uses `a` again for integer values.
            e.statement = static_cast<int>(a);
            e.values.resize(static_cast<size_t>(b));
            for (DbValue& v : e.values) {
                char kind;
                if (!r.Expect(' ') || !r.Char(kind)) return false;
                switch (kind) {
                    case 'n': v = DbValue(); break;
                    case 'i':
                        if (!r.Number(a)) return false;
                        v = DbValue(a);
                        break;
                    case 'd': {
                        double d = 0;
                        if (!r.Real(d)) return false;
                        v = DbValue(d);
                        break;
                    }
                    case 't':
                        v.kind = DbValue::Kind::Text;
                        if (!r.Text(v.s)) return false;
                        break;
                    default: return false;
                }
            }
            break;
        }
        default: return false;
    }
    // The entry must end exactly here, so a value beyond the stated count makes the line
    // malformed.
    return r.Expect('\n');
}

}  // namespace

// Entries before a bad line have already been passed to `each`. One entry object serves all lines,
// so the callback must copy what it wants to keep.
bool ReadStatementLog(const std::string& path, const std::function<void(const StatementLogEntry&)>& each,
                      std::string& error) {
    LogReader r;
    r.in = std::fopen(path.c_str(), "rb");
    if (!r.in) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    StatementLogEntry e;
    bool ok = true;
    // Having no byte left at the start of a line is the normal end, so an empty file succeeds; an
    // end within a line is an error. The count is of entries: newlines inside a text do not add to
    // it.
    for (uint64_t line = 1; r.Have(1); ++line) {
        if (!ReadEntry(r, e)) {
            error = path + ": line " + std::to_string(line) + " is not a statement log line";
            ok = false;
            break;
        }
        each(e);
    }
    std::fclose(r.in);
    return ok;
}

// Without an open connection nothing happens and the trace is not kept. A new trace starts with
// fresh state, hence no split texts from earlier statements.
void TraceStatements(Database& db, StatementTrace trace) {
    if (!db.impl) return;
    if (trace) {
        db.impl->trace = std::make_shared<StatementTraceState>();
        db.impl->trace->trace = std::move(trace);
        sqlite3_trace_v2(db.impl->db, SQLITE_TRACE_STMT, Trace, db.impl->trace.get());
    } else {
        // The callback is removed before the state it points to is released.
        sqlite3_trace_v2(db.impl->db, 0, nullptr, nullptr);
        db.impl->trace.reset();
    }
}

}  // namespace mox
