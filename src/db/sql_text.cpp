/*
 * Rewrites SQL text for SQLite and maps column types to and from their declared names.
 * TranslateSql walks the text once, copies quoted spans and line comments untouched, and hands
 * what lies between two # marks to ConvertDateLiteral, which appends to the same output string.
 * The century of a short year comes from NearestYear and the year the caller passes, so no clock
 * is read here. DeclaredType and TypeFromDeclared form a pair: a name the first writes must be one
 * the second recognises.
 */
#include "db/sql_text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace mox {
namespace {

// Leaves p on the first character not taken: "123/" with maxDigits 2 gives 12, and the caller then
// fails on the 3 where it wants '/'. The limits used here, 2 and 4, also keep v far from overflow.
bool ParseNumber(std::string_view t, size_t& p, int maxDigits, int& out, int& digits) {
    digits = 0;
    int v = 0;
    while (p < t.size() && std::isdigit(static_cast<unsigned char>(t[p])) && digits < maxDigits) {
        v = v * 10 + (t[p] - '0');
        ++p;
        ++digits;
    }
    out = v;
    return digits > 0;
}

void SkipBlanks(std::string_view t, size_t& p) {
    while (p < t.size() && (t[p] == ' ' || t[p] == '\t')) ++p;
}

// The inside of one literal "m/d/y[ h:m[:s]]" as the stored text; false when malformed.
bool ConvertDateLiteral(std::string_view t, int currentYear, std::string& out) {
    size_t p = 0;
    int mo, da, y, h = 0, mi = 0, se = 0, n;
    SkipBlanks(t, p);
    // The bounds test stands before t[p++], so a text that ends right after the number is refused
    // without a read past its end.
    if (!ParseNumber(t, p, 2, mo, n) || p >= t.size() || t[p++] != '/') return false;
    if (!ParseNumber(t, p, 2, da, n) || p >= t.size() || t[p++] != '/') return false;
    if (!ParseNumber(t, p, 4, y, n)) return false;
    // The digit count decides, not the value: "24" gets a century, while "0024" stands as year 24.
    if (n <= 2) y = NearestYear(y, currentYear);
    else if (n == 3) return false;
    SkipBlanks(t, p);
    if (p < t.size()) {
        if (!ParseNumber(t, p, 2, h, n) || p >= t.size() || t[p++] != ':') return false;
        if (!ParseNumber(t, p, 2, mi, n)) return false;
        if (p < t.size() && t[p] == ':') {
            ++p;
            if (!ParseNumber(t, p, 2, se, n)) return false;
        }
        SkipBlanks(t, p);
        if (p + 2 <= t.size() && (t[p] == 'A' || t[p] == 'a' || t[p] == 'P' || t[p] == 'p') &&
            (t[p + 1] == 'M' || t[p + 1] == 'm')) {
            if (h < 1 || h > 12) return false;
            bool pm = t[p] == 'P' || t[p] == 'p';
            // 12 AM gives 12 % 12 + 0 = 0, 12 PM gives 0 + 12 = 12 and 3 PM gives 3 + 12 = 15.
            h = h % 12 + (pm ? 12 : 0);
            p += 2;
            SkipBlanks(t, p);
        }
        if (p != t.size()) return false;
    }
    // Month, day and 24-hour values have not been range-checked yet; IsValid decides. Nothing is
    // appended to out before it passes.
    DateTime d = DateTime::FromFields(y, mo, da, h, mi, se);
    if (!d.IsValid()) return false;
    out += '\'';
    out += FormatDbDate(d);
    out += '\'';
    return true;
}

}  // namespace

int NearestYear(int twoDigitYear, int currentYear) {
    // With 2024 as the current year, 74 stays 2074, but 75 gives 2075, beyond 2074, and becomes
    // 1975. With 1999, 5 gives 1905, not above 1949, and becomes 2005. The double remainder keeps
    // the century step right for a negative year.
    int y = currentYear - ((currentYear % 100) + 100) % 100 + twoDigitYear % 100;
    if (y > currentYear + 50) y -= 100;
    else if (y <= currentYear - 50) y += 100;
    return y;
}

DbStatus TranslateSql(std::string_view sql, int currentYear, std::string& out) {
    out.clear();
    out.reserve(sql.size() + 16);
    size_t p = 0;
    while (p < sql.size()) {
        char c = sql[p];
        if (c == '\'' || c == '"' || c == '[' || c == '`') {
            // Quoted text and quoted names are copied as they stand.
            char close = c == '[' ? ']' : c;
            size_t q = p + 1;
            while (q < sql.size()) {
                if (sql[q] == close) {
                    // A doubled quote is part of the text, so both characters are skipped. A
                    // bracketed name has no such escape and ends at its first ].
                    if (close != ']' && q + 1 < sql.size() && sql[q + 1] == close) {
                        q += 2;
                        continue;
                    }
                    break;
                }
                ++q;
            }
            size_t end = q < sql.size() ? q + 1 : q;
            out.append(sql.substr(p, end - p));
            p = end;
        } else if (c == '-' && p + 1 < sql.size() && sql[p + 1] == '-') {
            // The line break itself is left for the next round. A quote or # inside the comment
            // starts nothing.
            size_t q = sql.find('\n', p);
            if (q == std::string_view::npos) q = sql.size();
            out.append(sql.substr(p, q - p));
            p = q;
        } else if (c == '#') {
            size_t q = sql.find('#', p + 1);
            // On failure out keeps the text translated before this literal, so the caller must
            // look at the status first.
            if (q == std::string_view::npos || !ConvertDateLiteral(sql.substr(p + 1, q - p - 1), currentYear, out)) {
                size_t end = q == std::string_view::npos ? sql.size() : q + 1;
                return DbStatus::Error(kDbSyntaxError,
                                       "Syntax error in date in query expression '" +
                                           std::string(sql.substr(p, end - p)) + "'.");
            }
            p = q + 1;
        } else {
            out += c;
            ++p;
        }
    }
    return DbStatus::Ok();
}

std::string QuoteIdentifier(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out += '"';
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string DeclaredType(const DbField& f) {
    switch (f.type) {
        case DbType::DateTime: return "DATETIME";
        case DbType::Byte: return "BYTE";
        case DbType::Int16: return "SHORT";
        case DbType::Int32: return "LONG";
        case DbType::Double: return "DOUBLE";
        case DbType::Text: return "TEXT(" + std::to_string(f.size > 0 ? f.size : 255) + ")";
        case DbType::Memo: return "LONGTEXT";
        case DbType::Boolean: return "YESNO";
        case DbType::Other: break;
    }
    return "";
}

DbType TypeFromDeclared(std::string_view declared, int& size) {
    size = 0;
    std::string d;
    for (char c : declared) d += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (d == "DATETIME" || d == "DATE") return DbType::DateTime;
    if (d == "BYTE" || d == "TINYINT") return DbType::Byte;
    if (d == "SHORT" || d == "SMALLINT") return DbType::Int16;
    if (d == "LONG") return DbType::Int32;
    if (d == "DOUBLE" || d == "REAL" || d == "FLOAT") return DbType::Double;
    if (d == "LONGTEXT" || d == "MEMO") return DbType::Memo;
    if (d.rfind("TEXT(", 0) == 0 || d.rfind("VARCHAR(", 0) == 0) {
        // atoi stops at the closing bracket: "TEXT(10)" gives 10.
        size = std::atoi(d.c_str() + d.find('(') + 1);
        return DbType::Text;
    }
    // Only TEXT without a length is a memo. DeclaredType always writes a length for DbType::Text,
    // so the two stay apart.
    if (d == "TEXT") return DbType::Memo;
    if (d == "YESNO" || d == "BIT" || d == "BOOLEAN") return DbType::Boolean;
    return DbType::Other;
}

}  // namespace mox
