/*
 * Reads the thresholds from one table row, chaining each database step through a single status, so
 * the first failure skips the remaining steps and is handled once at the end.
 */
#include "accounting/time_bins.h"

#include "config/duration_text.h"
#include "platform/format.h"
#include "db/cursor.h"

namespace mox {

TimeBins LoadTimeBins(const ConfigDatabases& config, ServerLog& log) {
    TimeBins bins;
    Database db;
    Cursor rows;
    DbStatus st = OpenDatabase(db, ConfigPath(config, kConfigDbName), DbAccess::ReadOnly);
    if (st) st = OpenQuery(db, rows, "SELECT * FROM MANAGER_STATUS_BIN", CursorMode::Snapshot);
    if (st && IsEOF(rows)) st = DbStatus::Error(kDbNoCurrentRecord, "No current record.");
    for (int k = 1; st && k <= kThresholdCount; ++k) {
        DbValue abandon, answer;
        st = GetField(rows, Format("abandon_bin%02d", k), abandon);
        if (st) st = GetField(rows, Format("answer_bin%02d", k), answer);
        if (!st) break;
        bins.abandon[k - 1] = ParseDurationText(abandon.AsText());
        bins.answer[k - 1] = ParseDurationText(answer.AsText());
    }
    CloseCursor(rows);
    CloseDatabase(db);
    if (!st) {
        // A failure at a later column leaves earlier thresholds already stored, so the whole
        // struct is reset instead of mixing values read with defaults.
        bins = TimeBins{};
        WriteServerLog(log, "Unable to read time bin from database. Using default");
    }
    return bins;
}

}  // namespace mox
