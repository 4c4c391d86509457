// The abandoned-call store "ACD_Abn.mdb": one "Abandon Report" row per call abandoned in a
// queue, with the caller's number, kept for seven days. Written only on the UI thread: by the
// queue drain (caller-number records) and by the end-of-day clean-up.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "core/log/server_log.h"
#include "platform/clock.h"
#include "platform/status.h"
#include "db/cursor.h"
#include "db/database.h"

namespace mox {

inline constexpr const char* kAbandonedStoreName = "ACD_Abn.mdb";
inline constexpr const char* kAbandonedTable = "Abandon Report";
inline constexpr int kCallerRecordBodySize = 47;
inline constexpr int kNoMonitoredLine = 1000;

struct AbandonedStore {
    std::string path = kAbandonedStoreName;
    Database db;
    Cursor table;  // "Abandon Report" in key order
    bool inPass = false;  // a drain pass is running: its rows share one transaction
    uint64_t journalMark = 0;      // the store's committed mark (journal_mark.h), read at open
    uint64_t recordSequence = 0;   // the record being stored (0: not a journaled record)
    uint64_t passLast = 0;         // the last record of the pass: the mark to commit
    bool commitFailing = false;    // its last commit failed: the next failure is not logged again
    std::string passFailure;       // the first failed commit of the running pass
};

// The body of a caller-number pending record (kind 2), as the link produces it.
struct CallerRecord {
    std::time_t time = 0;      // the drain copies the record's time stamp here
    int32_t group = 0;
    uint8_t lineGroup = 0;
    int32_t line = 0;          // 1000: the call had no monitored line
    std::string phone;         // the caller's number as the CC gave it
    int16_t waited = 0;        // seconds
};

CallerRecord DecodeCallerRecord(std::span<const uint8_t, kCallerRecordBodySize> body);

// Where a line's name comes from: the line entries of the report accumulation first, the
// configuration database (which falls back to "Ln%02d") when the accumulation has none.
struct LineNameSource {
    std::function<std::optional<std::string>(int line)> accounted;
    std::function<std::string(int line)> configured;
};

// Opens the store, creating the file with its table and index when it is missing. 1 when
// open (also when only the table could not be opened, which is logged), -1 when the file
// cannot be opened, -2 on any other failure.
[[nodiscard]] int OpenStore(AbandonedStore& store, ServerLog& log);
void CloseStore(AbandonedStore& store);

// Adds the row of one abandoned call. A group that already has a row at that second gets the
// call at its next free second (logged), so no caller's number is lost to the key. Failures
// are logged; the result is always Ok, as the drain expects. A record the store's journal mark
// covers is in the store already and is not added again.
Status StoreCallerRecord(AbandonedStore& store, const CallerRecord& record, const LineNameSource& names,
                      ServerLog& log);

// A drain pass: the rows stored until EndStorePass are committed together, so a busy second
// costs one write to the disk, not one per caller.
// EndStorePass commits with the pass's journal mark and answers the first failure of the
// pass's commits (the clean-up commits in the middle of a pass too), after rolling it back.
void BeginStorePass(AbandonedStore& store);
DbStatus EndStorePass(AbandonedStore& store, ServerLog& log);
// Undoes what the pass stored so far.
void RollbackStorePass(AbandonedStore& store);

// Deletes the rows older than seven days before now, keeps the previous file as
// "ACD_Abn.mdb.bak", compacts it into a new "ACD_Abn.mdb" and reopens the store.
void CleanStore(AbandonedStore& store, const Clock& clock, ServerLog& log);

}  // namespace mox
