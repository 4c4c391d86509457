/*
 * Reports statements as SQLite starts them, together with their bound values. SQLite calls Trace,
 * which asks for the expanded text; ParameterValues walks it beside the original, and ReadLiteral
 * reads a value wherever the original has a parameter. Trace finds the callback through the DbImpl
 * given as context, so TraceStatements stores it there before registering. The values belong to
 * one Trace call and are gone when it returns.
 */
#include "db/statement_trace.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/db_impl.h"

namespace mox {
namespace {

// A literal of an expanded statement at `p`: NULL, an integer, a real, 'text' with doubled
// quotes, or x'hex' (kept as its hex text). Advances p past it.
bool ReadLiteral(std::string_view e, size_t& p, DbValue& v) {
    if (p >= e.size()) return false;
    // compare cuts the range at the end of the text, so a shorter remainder just counts as
    // different.
    if (e.compare(p, 4, "NULL") == 0) {
        v = DbValue();
        p += 4;
        return true;
    }
    if (e[p] == '\'') {
        std::string text;
        // 'it''s' is read as it's. Text without a closing quote is a failure.
        for (++p; p < e.size(); ++p) {
            if (e[p] == '\'') {
                if (p + 1 < e.size() && e[p + 1] == '\'') {
                    text += '\'';
                    ++p;
                    continue;
                }
                ++p;
                v = DbValue(std::move(text));
                return true;
            }
            text += e[p];
        }
        return false;
    }
    if ((e[p] == 'x' || e[p] == 'X') && p + 1 < e.size() && e[p + 1] == '\'') {
        const size_t end = e.find('\'', p + 2);
        if (end == std::string_view::npos) return false;
        // The prefix and quotes stay in the value: x'0A' is kept as those five characters, not as
        // one byte.
        v = DbValue(e.substr(p, end + 1 - p));
        p = end + 1;
        return true;
    }
    size_t q = p;
    if (q < e.size() && (e[q] == '-' || e[q] == '+')) ++q;
    bool real = false;
    // After the leading sign, another is taken only behind an exponent letter: "1e-5" is read
    // whole, while "1-5" stops after the 1. A point or an exponent makes the number real.
    while (q < e.size() && (std::isdigit(static_cast<unsigned char>(e[q])) || e[q] == '.' || e[q] == 'e' ||
                            e[q] == 'E' || ((e[q] == '-' || e[q] == '+') && (e[q - 1] == 'e' || e[q - 1] == 'E')))) {
        real = real || !std::isdigit(static_cast<unsigned char>(e[q]));
        ++q;
    }
    if (q == p) return false;
    const std::string number(e.substr(p, q - p));
    v = real ? DbValue(std::strtod(number.c_str(), nullptr)) : DbValue(static_cast<int64_t>(std::strtoll(number.c_str(), nullptr, 10)));
    p = q;
    return true;
}

int Trace(unsigned type, void* context, void* statement, void* text) {
    // A trigger's program reports itself as "-- trigger name": its writes belong to the
    // statement that fired it.
    if (type != SQLITE_TRACE_STMT || (text && std::string_view(static_cast<const char*>(text)).starts_with("--")))
        return 0;
    auto* impl = static_cast<DbImpl*>(context);
    auto* s = static_cast<sqlite3_stmt*>(statement);
    const char* sql = sqlite3_sql(s);
    if (!impl->trace || !sql) return 0;
    // The count is the highest parameter number, so each number has its slot. The slots start as
    // null.
    std::vector<DbValue> values(static_cast<size_t>(sqlite3_bind_parameter_count(s)));
    if (!values.empty()) {
        char* expanded = sqlite3_expanded_sql(s);
        if (expanded) {
            // A failed expansion or a mismatch does not stop the report: values not read stay
            // null.
            static_cast<void>(ParameterValues(sql, expanded, values));
            sqlite3_free(expanded);
        }
    }
    impl->trace(sql, values);
    return 0;
}

}  // namespace

bool ParameterValues(std::string_view t, std::string_view e, std::vector<DbValue>& values) {
    size_t i = 0, p = 0;
    int next = 1;
    char quote = 0;  // the quote the template is inside: ' " ` or ]
    while (i < t.size()) {
        const char c = t[i];
        if (!quote && c == '?') {
            size_t j = i + 1;
            int number = 0;
            while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) number = number * 10 + (t[j++] - '0');
            // A bare ? takes the number after the previous parameter's: "?3, ?" gives 3, then 4.
            if (j == i + 1) number = next;
            next = number + 1;
            DbValue v;
            if (!ReadLiteral(e, p, v)) return false;
            // The literal has been read even when its number has no slot, which keeps the two
            // texts in step.
            if (number >= 1 && static_cast<size_t>(number) <= values.size()) values[static_cast<size_t>(number) - 1] = std::move(v);
            i = j;
            continue;
        }
        if (p >= e.size() || e[p] != c) return false;
        if (quote) {
            // A doubled quote closes here and opens again on the next character, so the state is
            // right after it.
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        } else if (c == '[') {
            quote = ']';
        }
        ++i;
        ++p;
    }
    return p == e.size();
}

void TraceStatements(Database& db, StatementTrace trace) {
    if (!db.impl) return;
    db.impl->trace = std::move(trace);
    // The stored function is tested because the argument has been moved from.
    if (db.impl->trace)
        sqlite3_trace_v2(db.impl->db, SQLITE_TRACE_STMT, Trace, db.impl.get());
    else
        sqlite3_trace_v2(db.impl->db, 0, nullptr, nullptr);
}

}  // namespace mox
