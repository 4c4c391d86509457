// CSV as the sqlite3 shell writes it with -csv, so that a file read here and the same query in
// the shell give the same bytes: fields separated by ",", rows ended by "\n"; a null is an empty
// field; a text is put in double quotes (inner quotes doubled) when it is empty or holds a comma,
// a double or single quote, a space, a control character or a byte of 127 or above; any other
// text, and every number, is written as it is. Bytes are kept as they are (Windows-1252 texts
// stay Windows-1252).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mox {

// Appends one field, quoted when the rule above asks for it.
void AppendCsvField(std::string& out, std::optional<std::string_view> value);
// Appends one row: the fields, "," between them and "\n" after the last.
void AppendCsvRow(std::string& out, std::span<const std::optional<std::string_view>> row);
void AppendCsvRow(std::string& out, std::span<const std::string> row);

}  // namespace mox
