/*
 * Keeps the mark in the single row with id 1, which each write replaces; a missing table or row,
 * or a failed query, reads as 0.
 */
#include "reports/journal_mark.h"

#include "db/cursor.h"

namespace mox {

uint64_t ReadJournalMark(Database& db) {
    if (!IsOpen(db) || !TableExists(db, kJournalMarkTable)) return 0;
    Cursor c;
    if (!OpenQuery(db, c, "SELECT sequence FROM [Journal Mark] WHERE id = 1", CursorMode::ForwardOnly) || IsEOF(c))
        return 0;
    int64_t v = FieldInt(c, "sequence");
    // A negative value cast to unsigned would become a huge mark that seems to cover every record.
    return v > 0 ? static_cast<uint64_t>(v) : 0;
}

DbStatus WriteJournalMark(Database& db, uint64_t sequence) {
    if (DbStatus st = Execute(db, "CREATE TABLE IF NOT EXISTS [Journal Mark] (id INTEGER PRIMARY KEY, sequence INTEGER NOT NULL)");
        !st)
        return st;
    return Execute(db, "INSERT OR REPLACE INTO [Journal Mark] (id, sequence) VALUES (1, ?)",
                   {DbValue(static_cast<int64_t>(sequence))});
}

}  // namespace mox
