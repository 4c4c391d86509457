// The SQL text the server's code writes, turned into the text SQLite reads.
#pragma once

#include <string>
#include <string_view>

#include "db/db_types.h"

namespace mox {

// The year a two-digit year (0..99) stands for: the one nearest to the current year, from
// 49 years before it to 50 years after it, so that a literal reads back as the year it was
// written in, whatever the century.
int NearestYear(int twoDigitYear, int currentYear);

// Replaces each date literal #m/d/y[ h:m[:s]]# outside quotes and brackets by the quoted
// stored form 'YYYY-MM-DD HH:MM:SS'. A malformed literal gives 3075.
DbStatus TranslateSql(std::string_view sql, int currentYear, std::string& out);

// "name" with inner quotes doubled: column names such as "default", "desc" and "count" are
// keywords.
std::string QuoteIdentifier(std::string_view name);

// The declared type written for a field ("TEXT(10)", "LONG", ...) and its reading back.
std::string DeclaredType(const DbField& field);
DbType TypeFromDeclared(std::string_view declared, int& size);

}  // namespace mox
