#include "reports/report_file.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/format.h"
#include "reports/damaged_file.h"
#include "reports/journal_mark.h"
#include "reports/report_rows.h"
#include "reports/rollups.h"
#include "reports/total_report.h"

namespace mox {
namespace {

// The order in which a file's tables are opened; an hourly file has the first eight.
constexpr ReportTable kOpenOrder[kReportTableCount] = {
    ReportTable::Report,       ReportTable::Group,         ReportTable::LineSubgroup, ReportTable::AgentSubgroup,
    ReportTable::Line,         ReportTable::Agent,         ReportTable::Customer,     ReportTable::Account,
    ReportTable::DetailAgent,  ReportTable::CustomerRoute, ReportTable::NodeTraffic,  ReportTable::Summary,
    ReportTable::Total,
};

// Creates the file with its tables, then opens it again as every other open does.
bool CreateReportFile(ReportFile& file) {
    DbCreateOptions options;
    options.wal = true;
    DbStatus st = CreateDatabase(file.database, file.path, options);
    for (int i = 0; st && i < TableCount(file.kind); ++i) st = DefineTable(file.database, ToDbTableDef(ReportTableDef(i)));
    CloseDatabase(file.database);
    if (st) st = OpenDatabase(file.database, file.path, DbAccess::ReadWrite);
    if (st) return true;
    WriteServerLogF(*file.log, "Unable to create Database file %s. %s", file.path.c_str(), st.description.c_str());
    // A half-made file would fail every later open; the next attempt starts afresh.
    CloseDatabase(file.database);
    std::remove(file.path.c_str());
    return false;
}

}  // namespace

ReportFile::ReportFile(PeriodType k, ServerLog& l, WriteBatch* b) : kind(k), log(&l), batch(b) {}

ReportFile::~ReportFile() { ClosePeriod(*this); }

bool IsOpen(const ReportFile& file) { return IsOpen(file.database); }

int TableCount(PeriodType kind) { return kind == PeriodType::Hourly ? kHourlyTableCount : kReportTableCount; }

std::string DateKeyText(std::time_t t) { return std::string(DateKeyOf(LocalTm(t)).View()); }

int EnsureDirectory(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 1 : -2;
    if (::mkdir(path.c_str(), 0755) == 0) return 1;
    if (errno != ENOENT) return -1;
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return -1;
    if (EnsureDirectory(path.substr(0, slash)) != 1) return -1;
    return EnsureDirectory(path);
}

int OpenPeriod(ReportFile& file, std::time_t date) {
    PeriodLocation loc = LocatePeriodFile(file.reportDir, file.kind, date);
    file.path = loc.path;
    if (EnsureDirectory(loc.directory) != 1) {
        WriteServerLog(*file.log, "Unable to create report directory, " + loc.directory);
        return -1;
    }
    bool created = false;
    DbStatus st = OpenDatabase(file.database, file.path, DbAccess::ReadWrite);
    if (st.code == kDbFileNotFound) {
        if (!CreateReportFile(file)) return -2;
        created = true;
    } else if (!st) {
        WriteServerLogF(*file.log, "Unable to open database file, %s. %s", file.path.c_str(), st.description.c_str());
        return -1;
    }
    // Readers never block the drain; a file made elsewhere is switched over on its first open.
    // The write-ahead log is checkpointed after every commit and cut back to this size, so it
    // never grows to fill a small disk.
    // A file that keeps its journal mode is still usable, only its readers wait on the writer.
    static_cast<void>(Execute(file.database, "PRAGMA journal_mode=WAL; PRAGMA journal_size_limit=1048576"));
    for (int i = 0; i < TableCount(file.kind); ++i) {
        const ReportTable t = kOpenOrder[i];
        st = OpenTable(file.database, file.tables[static_cast<int>(t)], ReportTableDef(t).name);
        if (!st) {
            WriteServerLog(*file.log, "Unable to open report table from " + file.path + "; " + st.description);
            ClosePeriod(file);
            return -1;
        }
    }
    file.journalMark = ReadJournalMark(file.database);
    file.engineFoundDamage.clear();
    NoteFileIdentity(file);
    if (file.kind == PeriodType::Daily) SetHalfHour(file, date);
    file.intervalStart = IntervalStart(file.kind, date);
    file.intervalText = DateKeyText(file.intervalStart);
    if (file.kind != PeriodType::Daily) {
        file.halfHourStart = file.intervalStart;
        file.halfHourText = file.intervalText;
    }
    return created ? 2 : 1;
}

void ClosePeriod(ReportFile& file) {
    (void)CommitBatch(file);
    file.reportRow.valid = false;
    file.statements.reset();
    for (Cursor& c : file.tables) CloseCursor(c);
    CloseDatabase(file.database);
}

void SetInterval(ReportFile& file, std::time_t date) {
    file.intervalStart = IntervalStart(file.kind, date);
    file.intervalText = DateKeyText(file.intervalStart);
    file.halfHourStart = file.intervalStart;
    file.halfHourText = file.intervalText;
}

void SetHalfHour(ReportFile& file, std::time_t date) {
    if (file.kind != PeriodType::Daily) return;
    file.halfHourStart = HalfHourStart(date);
    file.halfHourText = DateKeyText(file.halfHourStart);
}

bool StartNewPeriod(ReportFile& file, std::time_t date) {
    ClosePeriod(file);
    if (OpenPeriod(file, date) <= 0) return false;
    PreviousFile previous = FindPreviousFile(file);
    if (previous.found) CarryOver(file, previous.start);
    return true;
}

PreviousFile FindPreviousFile(const ReportFile& file) {
    const bool weekly = file.kind == PeriodType::Weekly;
    // From the start of the file's own period, so that a file opened mid-month never finds itself.
    std::time_t t = (weekly ? WeekStart(file.intervalStart) : MonthStart(file.intervalStart)) - 1;
    for (int attempt = 0; attempt < (weekly ? 5 : 2); ++attempt) {
        t = weekly ? WeekStart(t) : MonthStart(t);
        Database db;
        if (OpenDatabase(db, LocatePeriodFile(file.reportDir, file.kind, t).path, DbAccess::ReadWrite)) {
            CloseDatabase(db);
            return PreviousFile{true, t};
        }
        t -= 1;
    }
    return PreviousFile{};
}

void CarryOver(ReportFile& file, std::time_t previousStart) {
    if (file.kind == PeriodType::Hourly) return;
    ReportFile previous(file.kind, *file.log);
    previous.reportDir = file.reportDir;
    if (OpenPeriod(previous, previousStart) <= 0) return;
    if (file.kind == PeriodType::Daily) {
        // The last days of the previous month, so that the sums of a week that began in it
        // still see them. A failed copy leaves the rows copied so far; the totals follow anyway.
        std::tm from = LocalTm(MonthStart(previousStart));
        std::tm to = from;
        from.tm_mday += 21;
        to.tm_mday += 30;
        static_cast<void>(CopyPeriodRows(file, previous.database, FromLocalTm(from), FromLocalTm(to)));
    }
    // A failed carry-over is logged; the new file starts with the totals it could take.
    static_cast<void>(CarryOverTotalReport(file, previous.database));
    ClosePeriod(previous);
}

namespace {

// Notes the pass's first failure: the whole pass is undone and its records written again.
void FailPass(ReportFile& file, const DbStatus& st) {
    if (!file.batch || file.batch->failed) return;
    file.batch->failed = true;
    file.batch->failure = "report file " + file.path + ": " + st.description;
}

}  // namespace

DbStatus OpenWriteScope(ReportFile& file) {
    if (!file.batch) return DbStatus::Ok();
    // A full disk or an I/O error can make the engine undo the whole transaction by itself;
    // a write after that would be committed on its own, outside the pass and its mark.
    if (file.inTransaction && TransactionLost(file.database)) {
        DbStatus lost = DbStatus::Error(kDbGeneralError, "the transaction of the pass was undone by the engine");
        FailPass(file, lost);
        return lost;
    }
    // Once a file of the pass has failed the whole pass is undone and written again later:
    // the records after it do not wait on the files one by one.
    if (file.batch->passOpen && file.batch->failed)
        return DbStatus::Error(kDbGeneralError, file.batch->failure);
    if (file.batch->passOpen && !file.inTransaction) {
        // The pass takes the file's write lock at its start. A file another program holds
        // locked fails the pass, which keeps its records for the next one, rather than each
        // record waiting for the lock and failing on its own (and being dropped).
        if (DbStatus st = BeginTrans(file.database); !st) {
            if (!file.commitFailing)
                WriteServerLogF(*file.log, "Unable to write report file %s. %s", file.path.c_str(),
                                st.description.c_str());
            file.commitFailing = true;
            FailPass(file, st);
            return st;
        }
        file.inTransaction = true;
    }
    if (file.batch->recordOpen && file.inTransaction &&
        (!file.inSavepoint || file.savepointRecord != file.batch->record)) {
        ReleaseRecord(file);
        if (DbStatus st = BeginTrans(file.database); !st) return st;
        file.inSavepoint = true;
        file.savepointRecord = file.batch->record;
    }
    return DbStatus::Ok();
}

void ReleaseRecord(ReportFile& file) {
    if (!file.inSavepoint) return;
    file.inSavepoint = false;
    if (!CommitTrans(file.database)) {
        // The failure already in hand is the one answered; a rollback that fails too adds nothing.
        static_cast<void>(Rollback(file.database));
        file.reportRow.valid = false;
        file.recordsFailed.Add();
        return;
    }
    ++file.passRecords;
}

void UndoRecord(ReportFile& file) {
    if (!file.inSavepoint) return;
    file.inSavepoint = false;
    // A savepoint that cannot be rolled back goes with the pass's transaction.
    static_cast<void>(Rollback(file.database));
    file.reportRow.valid = false;
}

DbStatus CommitBatch(ReportFile& file) {
    ReleaseRecord(file);
    if (!file.inTransaction) return DbStatus::Ok();
    file.inTransaction = false;
    const uint64_t mark = file.batch ? file.batch->lastEnded : 0;
    DbStatus st = mark > file.journalMark ? WriteJournalMark(file.database, mark) : DbStatus::Ok();
    if (st) st = CommitTrans(file.database);
    if (st) {
        file.recordsWritten.Add(file.passRecords);
        file.passRecords = 0;
        if (mark > file.journalMark) file.journalMark = mark;
        file.commitFailing = false;
        // Passive: a reader in the middle of its read is never waited for.
        // A checkpoint that cannot run now runs with a later commit.
        static_cast<void>(Execute(file.database, "PRAGMA wal_checkpoint(PASSIVE)"));
        return st;
    }
    if (!file.commitFailing)
        WriteServerLogF(*file.log, "Unable to commit report file %s. %s", file.path.c_str(), st.description.c_str());
    if (st.code == kDbCorrupt || st.code == kDbNotADatabase) file.engineFoundDamage = st.description;
    file.commitFailing = true;
    file.recordsFailed.Add(file.passRecords);
    file.passRecords = 0;
    if (TransactionDepth(file.database) > 0) static_cast<void>(Rollback(file.database));  // as above
    file.reportRow.valid = false;
    FailPass(file, st);
    return st;
}

void RollbackBatch(ReportFile& file) {
    file.passRecords = 0;
    file.inSavepoint = false;
    file.inTransaction = false;
    for (int depth = TransactionDepth(file.database); depth > 0; --depth)
        if (!Rollback(file.database)) break;
    file.reportRow.valid = false;
}

}  // namespace mox
