// One report file: an hourly, daily, weekly or monthly SQLite database with the thirteen
// report tables (eight in an hourly file), the interval its writers write to, and the
// statements they reuse. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "core/log/server_log.h"
#include "core/metrics/metric_types.h"
#include "db/cursor.h"
#include "db/database.h"
#include "db/prepared_statement.h"
#include "reports/report_period.h"
#include "reports/report_schema.h"

namespace mox {

inline constexpr int kDuplicateKeyCode = kDbDuplicateKey;

// The write scope of a drain pass, shared by the files of a report set: while a pass is open
// each file's writes go into one transaction, begun at the file's first write; while a record
// is open they go into one savepoint of that transaction.
//
// Each record carries its journal sequence number. A file whose journal mark already covers the
// record (it was committed there before a crash or a failed commit elsewhere) has that record's
// savepoint undone instead of kept, so that no record is counted twice in any file.
struct WriteBatch {
    bool passOpen = false;
    bool recordOpen = false;
    uint64_t record = 0;  // counts the records, so a file knows whether its savepoint is current
    uint64_t sequence = 0;      // the record being accounted (0: not a journaled record)
    uint64_t lastEnded = 0;     // the last record whose writes are in the pass: the mark to commit
    bool failed = false;        // a commit of the pass failed
    std::string failure;        // the first failure's text
};

struct RowStatementSet;

struct ReportFile {
    ReportFile(PeriodType k, ServerLog& l, WriteBatch* b = nullptr);
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    const PeriodType kind;
    ServerLog* log;
    WriteBatch* batch;                  // null: every write commits on its own
    std::string reportDir = "./stats/";

    std::time_t intervalStart = 0;      // the datetime key of the rows the writers write
    std::time_t halfHourStart = 0;      // daily files: the key of "Summary Report" and "Customer Route Report"
    std::string intervalText;           // the two keys as stored, "YYYY-MM-DD HH:MM:SS"
    std::string halfHourText;
    LocalTimeCache localTime;           // the dates its writers write
    struct WeekDayMemo {                // the day of the week of the last date of a total row
        bool valid = false;
        std::time_t date = 0;
        int weekDay = 0;
    } weekDay;

    Database database;
    std::string path;
    std::array<Cursor, kReportTableCount> tables;  // table mode, "PrimaryKey"; hourly: the first eight
    std::unique_ptr<RowStatementSet> statements;   // prepared on first use

    // What the "Report" row of the interval holds besides its figures, as last written: a live
    // write that would add nothing and set the same end and thresholds is skipped. Forgotten
    // whenever the file closes or a write scope is undone.
    struct ReportRowState {
        bool valid = false;
        std::string key, end;
        int32_t ansTime[7] = {}, abnTime[7] = {};
    } reportRow;

    bool inTransaction = false;         // the pass's transaction on this file is open
    bool inSavepoint = false;
    uint64_t savepointRecord = 0;
    uint64_t journalMark = 0;           // the file's committed mark (journal_mark.h), read at open
    uint64_t device = 0, inode = 0;     // the file opened (damaged_file.h)
    int64_t size = 0;                   // its size at the last look
    std::string engineFoundDamage;      // a commit failed because the engine found the file corrupt
    bool commitFailing = false;         // its last commit failed: the next failure is not logged again

    // For the metrics page: records whose writes this file committed, and records whose writes
    // it lost (the record failed, or the pass's commit did). passRecords: released into the
    // open transaction, counted once it commits or fails.
    MetricCounter recordsWritten;
    MetricCounter recordsFailed;
    uint64_t passRecords = 0;
};

bool IsOpen(const ReportFile& file);
int TableCount(PeriodType kind);
// The stored text of a local date-time key, "YYYY-MM-DD HH:MM:SS".
std::string DateKeyText(std::time_t t);

// Opens (creating directory and file when missing) the file of the period that holds `date`,
// opens its tables and sets the interval start (and half-hour start). 1 = existing file
// opened, 2 = created and opened, -1 = failure, -2 = the file could not be created.
[[nodiscard]] int OpenPeriod(ReportFile& file, std::time_t date);
// Commits any open write scope, closes the tables and the database. Always allowed.
void ClosePeriod(ReportFile& file);
// Interval start := start of the date by kind; half-hour start := the same.
void SetInterval(ReportFile& file, std::time_t date);
// Daily files only: half-hour start := the hour start, plus 30 minutes from minute 30 on.
void SetHalfHour(ReportFile& file, std::time_t date);
// ClosePeriod, OpenPeriod(date); false when that fails; else the previous file is carried over.
bool StartNewPeriod(ReportFile& file, std::time_t date);

struct PreviousFile {
    bool found = false;
    std::time_t start = 0;  // start of the found file's period
};
// Looks for the file of an earlier period: the previous month and the one before, or up to
// five earlier weeks.
PreviousFile FindPreviousFile(const ReportFile& file);
// Fills a new daily, weekly or monthly file from the previous one. The copy steps of the
// roll-ups hook in here; the file itself is opened and closed again.
void CarryOver(ReportFile& file, std::time_t previousStart);

// 1 = the path is a directory or was made; -2 = it exists but is no directory; -1 = it cannot be made.
int EnsureDirectory(const std::string& path);

// Opens the write scope of the current pass and record on the file, when a batch is running.
DbStatus OpenWriteScope(ReportFile& file);
// The write scope: the savepoint of the current record is released (or undone); the pass's
// transaction committed with the pass's journal mark. All do nothing when nothing is open. A
// failed commit is rolled back, logged "Unable to commit report file %s. %s" (once while
// commits keep failing) and noted in the batch.
void ReleaseRecord(ReportFile& file);
void UndoRecord(ReportFile& file);
DbStatus CommitBatch(ReportFile& file);
// Undoes the pass's transaction on the file, savepoint and all.
void RollbackBatch(ReportFile& file);

}  // namespace mox
