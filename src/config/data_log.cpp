#include "config/data_log.h"

#include "config/config_query.h"

namespace mox {

void RecordDataLogFile(const ConfigDatabases& config, std::string_view fileName) {
    Database db;
    Cursor row;
    DbStatus st = OpenConfigDb(config, kSharedDbName, db, DbAccess::ReadWrite);
    if (st) st = OpenQuery(db, row, "SELECT enable, fileName FROM ACD_DATA_LOG_TABLE", CursorMode::Dynaset);
    if (st && IsEOF(row)) return;
    if (st) st = Edit(row);
    if (st) {
        // A failed SetField is remembered by the cursor, and the Update that follows answers it.
        static_cast<void>(SetField(row, "fileName", DbValue(fileName)));
        static_cast<void>(SetField(row, "enable", DbValue(1)));
        st = Update(row);
    }
    if (!st && config.log)
        WriteServerLogF(*config.log, "Unable to record the data log file name: %s", st.description.c_str());
}

}  // namespace mox
