// A query's rows as text, exactly as SQLite renders each value (an integer in decimal, a real
// as "%!.15g" gives it, "5.0" and not "5"), for readers that print what they read: the CSV of
// the report pages and of `moxctl report export` equals what the sqlite3 shell prints for the
// same query.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"

namespace mox {

// One value of a row: nullopt for SQL null.
using TextCell = std::optional<std::string_view>;
// Called once per row, in order; the views are valid only during the call. Answering false
// stops the query early (and it still succeeds).
using TextRowFn = std::function<bool(std::span<const TextCell> row)>;

// Runs one SELECT (or another statement that only reads) with "?" parameters. `columns`
// receives the result's column names before the first row. A statement that would write is
// refused (3027) and never run. A text value ends at its first zero byte, as C strings do.
DbStatus ReadTextRows(Database& db, std::string_view sql, std::span<const DbValue> params,
                      std::vector<std::string>& columns, const TextRowFn& row);

}  // namespace mox
