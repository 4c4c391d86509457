// Inside the configuration reads: one database opened read-only for one statement.
#pragma once

#include <initializer_list>
#include <vector>

#include "config/config_files.h"
#include "db/cursor.h"

namespace mox {

// Opens the named configuration database read-only, not exclusive.
DbStatus OpenConfigDb(const ConfigDatabases& config, const char* name, Database& db,
                      DbAccess access = DbAccess::ReadOnly);

// The columns of the first row of a snapshot on the statement; false when there is no row
// or on any database error (which is never passed on: the caller uses its default).
bool LookupFirstRow(const ConfigDatabases& config, const char* dbName, const char* sql,
                    std::initializer_list<DbValue> params, std::vector<DbValue>& columns);

}  // namespace mox
