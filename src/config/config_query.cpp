/*
 * Opens a configuration database with the configured clock and reads single rows for the lookups.
 * A false result always comes with empty columns, whether opening, querying or finding a row
 * failed.
 */
#include "config/config_query.h"

namespace mox {

DbStatus OpenConfigDb(const ConfigDatabases& config, const char* name, Database& db, DbAccess access) {
    DbOpenOptions options;
    options.clock = config.clock;
    return OpenDatabase(db, ConfigPath(config, name), access, options);
}

bool LookupFirstRow(const ConfigDatabases& config, const char* dbName, const char* sql,
                    std::initializer_list<DbValue> params, std::vector<DbValue>& columns) {
    columns.clear();
    Database db;
    if (!OpenConfigDb(config, dbName, db)) return false;
    Cursor rows;
    if (!OpenQuery(db, rows, sql, CursorMode::Snapshot, params) || IsEOF(rows)) return false;
    // The values are copied out in SELECT order because the cursor and database are locals that
    // end with this call.
    for (int k = 0; k < FieldCount(rows); ++k) {
        DbValue v;
        // A failed GetField leaves the value null, which is what is copied.
        static_cast<void>(GetField(rows, k, v));
        columns.push_back(std::move(v));
    }
    return true;
}

}  // namespace mox
