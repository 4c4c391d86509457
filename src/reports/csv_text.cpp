/*
 * Appends CSV text to a string the caller owns: both row overloads hand each value to
 * AppendCsvField, which scans its bytes to decide on quoting and adds to whatever the string
 * already holds.
 */
#include "reports/csv_text.h"

namespace mox {
namespace {

bool NeedsQuotes(std::string_view text) {
    if (text.empty()) return true;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b <= ' ' || b >= 127 || b == '"' || b == '\'' || b == ',') return true;
    }
    return false;
}

}  // namespace

void AppendCsvField(std::string& out, std::optional<std::string_view> value) {
    if (!value) return;
    if (!NeedsQuotes(*value)) {
        out.append(*value);
        return;
    }
    out.push_back('"');
    for (const char ch : *value) {
        // An inner quote is written twice, so the five bytes a"b,c come out as "a""b,c".
        if (ch == '"') out.push_back('"');
        out.push_back(ch);
    }
    out.push_back('"');
}

void AppendCsvRow(std::string& out, std::span<const std::optional<std::string_view>> row) {
    for (size_t k = 0; k < row.size(); ++k) {
        if (k) out.push_back(',');
        AppendCsvField(out, row[k]);
    }
    out.push_back('\n');
}

// This overload has no nulls to pass on, so an empty string always comes out as a pair of quotes.
void AppendCsvRow(std::string& out, std::span<const std::string> row) {
    for (size_t k = 0; k < row.size(); ++k) {
        if (k) out.push_back(',');
        AppendCsvField(out, std::string_view(row[k]));
    }
    out.push_back('\n');
}

}  // namespace mox
