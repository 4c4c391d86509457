#include "reports/abandoned_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/datetime.h"
#include "platform/file.h"
#include "platform/format.h"
#include "reports/journal_mark.h"

namespace mox {
namespace {

// A whole minute of neighbours is more than one group can abandon in one second; beyond it the
// row is given up like any other failed write.
constexpr int kMaxSecondsMoved = 3600;

// One row of "Abandon Report": the call, the second it is stored at and its line's name.
struct AbandonRow {
    const DateTime& at;
    const CallerRecord& record;
    const std::string& lineName;
};

// The table's columns in order, each with the value it takes from a row.
struct AbandonColumn {
    DbField field;
    DbValue (*value)(const AbandonRow&);
};

const std::vector<AbandonColumn>& AbandonColumns() {
    static const std::vector<AbandonColumn> columns = {
        {{"datetime", DbType::DateTime}, [](const AbandonRow& r) { return DbValue(r.at); }},
        {{"groupNumber", DbType::Byte}, [](const AbandonRow& r) { return DbValue(r.record.group); }},
        {{"phone", DbType::Text, 20}, [](const AbandonRow& r) { return DbValue(r.record.phone); }},
        {{"lineSubgroupNumber", DbType::Byte}, [](const AbandonRow& r) { return DbValue(r.record.lineGroup); }},
        // The column keeps the low byte of the line number.
        {{"lineNumber", DbType::Byte}, [](const AbandonRow& r) { return DbValue(r.record.line & 0xff); }},
        {{"lineName", DbType::Text, 10}, [](const AbandonRow& r) { return DbValue(r.lineName); }},
        {{"waited", DbType::Int16}, [](const AbandonRow& r) { return DbValue(r.record.waited); }},
    };
    return columns;
}

const DbTableDef& AbandonTableDef() {
    static const DbTableDef def = [] {
        DbTableDef d;
        d.name = kAbandonedTable;
        for (const AbandonColumn& c : AbandonColumns()) d.fields.push_back(c.field);
        d.primaryKey = {"datetime", "groupNumber"};
        return d;
    }();
    return def;
}

template <class T>
T ReadLe(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);  // the layout is packed and little-endian, as on the CC side
    return v;
}

std::string FixedText(const uint8_t* p, size_t size) {
    const char* s = reinterpret_cast<const char*>(p);
    return std::string(s, strnlen(s, size));
}

void CreateStore(AbandonedStore& store, ServerLog& log) {
    DbStatus st = CreateDatabase(store.db, store.path);
    if (st) st = DefineTable(store.db, AbandonTableDef());
    if (st) {
        CloseDatabase(store.db);
        st = OpenDatabase(store.db, store.path, DbAccess::ReadWrite);
    }
    if (!st) WriteServerLogF(log, "Unable to create Abandon DB, %s; %s", store.path.c_str(), st.description.c_str());
}

std::string LineName(const CallerRecord& record, const LineNameSource& names, ServerLog& log) {
    if (record.line == kNoMonitoredLine) return "NON_MON";
    if (names.accounted)
        if (auto name = names.accounted(record.line)) return *name;
    WriteServerLogF(log, "Update CLID - Line %d does not exist", record.line);
    std::string name = names.configured ? names.configured(record.line) : std::string();
    if (name.empty()) name = Format("Ln%02d", record.line);
    return name.substr(0, 10);
}

DbStatus AddRow(AbandonedStore& store, const DateTime& at, const CallerRecord& record, const std::string& lineName) {
    DbStatus st = AddNew(store.table);
    if (!st) return st;
    const AbandonRow row{at, record, lineName};
    // A failed SetField is remembered by the cursor, and the Update that follows answers it.
    for (const AbandonColumn& c : AbandonColumns()) static_cast<void>(SetField(store.table, c.field.name, c.value(row)));
    return Update(store.table);
}

}  // namespace

CallerRecord DecodeCallerRecord(std::span<const uint8_t, kCallerRecordBodySize> body) {
    const uint8_t* p = body.data();
    CallerRecord r;
    r.time = static_cast<std::time_t>(ReadLe<uint32_t>(p + 0));
    r.group = ReadLe<int32_t>(p + 4);
    r.lineGroup = p[8];
    r.line = ReadLe<int32_t>(p + 9);
    r.phone = FixedText(p + 23, 20);
    r.waited = ReadLe<int16_t>(p + 43);
    return r;
}

int OpenStore(AbandonedStore& store, ServerLog& log) {
    if (!IsOpen(store.db)) {
        DbStatus st = OpenDatabase(store.db, store.path, DbAccess::ReadWrite);
        if (st.code == kDbFileNotFound) {
            CreateStore(store, log);
        } else if (!st) {
            WriteServerLogF(log, "Unable to open database file, %s. %s", store.path.c_str(), st.description.c_str());
            return -1;
        }
    }
    if (IsOpen(store.table)) return 1;
    store.journalMark = ReadJournalMark(store.db);
    if (!IsOpen(store.db)) {
        WriteServerLogF(log, "Open Abandon DB file, %s: General error", store.path.c_str());
        return -2;
    }
    DbStatus st = OpenTable(store.db, store.table, kAbandonedTable);
    // The server runs on without the store: each caller-number record then logs its failure.
    if (!st) WriteServerLogF(log, "Open Abandon DB file, %s: %s", store.path.c_str(), st.description.c_str());
    return 1;
}

void CloseStore(AbandonedStore& store) {
    // A failed last commit is rolled back; the rollback's own failure leaves nothing more to do.
    if (IsOpen(store.db) && TransactionDepth(store.db) > 0 && !CommitTrans(store.db))
        static_cast<void>(Rollback(store.db));
    CloseCursor(store.table);
    CloseDatabase(store.db);
}

Status StoreCallerRecord(AbandonedStore& store, const CallerRecord& record, const LineNameSource& names,
                      ServerLog& log) {
    std::string lineName = LineName(record, names, log);
    // A table that could not be opened at start-up or after a clean-up gets another chance;
    // whether it took is seen on the table itself.
    if (!IsOpen(store.table)) static_cast<void>(OpenStore(store, log));
    if (!IsOpen(store.table)) {
        WriteServerLog(log, "Update Abandon: General Error");
        return Status::Ok;
    }
    if (store.recordSequence != 0 && store.recordSequence <= store.journalMark) return Status::Ok;
    // A pass that could not take the store's write lock (another program holds it) fails as a
    // whole and is written again later; its records do not wait for the lock one by one.
    if (store.inPass && !store.passFailure.empty()) return Status::Ok;
    if (store.inPass && TransactionDepth(store.db) == 0) {
        if (DbStatus begun = BeginTrans(store.db); !begun) {
            if (!store.commitFailing) WriteServerLogF(log, "Update CLID: %s", begun.description.c_str());
            store.commitFailing = true;
            store.passFailure = "abandoned-call store " + store.path + ": " + begun.description;
            return Status::Ok;
        }
    }
    const DateTime stamped = DateTime::FromTimeT(record.time);
    DateTime at = stamped;
    DbStatus st = AddRow(store, at, record, lineName);
    int moved = 0;
    while (st.code == kDbDuplicateKey && moved < kMaxSecondsMoved) {
        ++moved;
        at = DateTime::FromTimeT(record.time + moved);
        st = AddRow(store, at, record, lineName);
    }
    if (!st) {
        WriteServerLogF(log, "Update CLID: %s", st.description.c_str());
    } else if (moved > 0) {
        WriteServerLogF(log, "Update CLID - Group %d already has an abandoned call at %s; this one is stored at %s",
                        record.group, FormatDbDate(stamped).c_str(), FormatDbDate(at).c_str());
    }
    return Status::Ok;
}

void BeginStorePass(AbandonedStore& store) {
    store.inPass = true;
    store.passFailure.clear();
}

DbStatus EndStorePass(AbandonedStore& store, ServerLog& log) {
    store.inPass = false;
    auto earlier = [&store] {
        return store.passFailure.empty() ? DbStatus::Ok() : DbStatus::Error(kDbGeneralError, store.passFailure);
    };
    if (!IsOpen(store.db) || TransactionDepth(store.db) == 0) return earlier();
    const uint64_t mark = store.passLast;
    DbStatus st = mark > store.journalMark ? WriteJournalMark(store.db, mark) : DbStatus::Ok();
    if (st) st = CommitTrans(store.db);
    if (st) {
        if (mark > store.journalMark) store.journalMark = mark;
        store.commitFailing = false;
        return earlier();
    }
    if (!store.commitFailing) WriteServerLogF(log, "Update CLID: %s", st.description.c_str());
    store.commitFailing = true;
    RollbackStorePass(store);
    st = DbStatus::Error(st.code, "abandoned-call store " + store.path + ": " + st.description);
    if (store.passFailure.empty()) store.passFailure = st.description;
    return st;
}

void RollbackStorePass(AbandonedStore& store) {
    store.inPass = false;
    for (int depth = TransactionDepth(store.db); depth > 0; --depth)
        if (!Rollback(store.db)) break;
}

void CleanStore(AbandonedStore& store, const Clock& clock, ServerLog& log) {
    // The rows of the running pass are stored before the file is rewritten; the pass's later
    // rows open a transaction of their own.
    if (IsOpen(store.db) && TransactionDepth(store.db) > 0) {
        const bool inPass = store.inPass;
        (void)EndStorePass(store, log);
        store.inPass = inPass;
    }
    const DateTime cutoff = DateTime::FromTimeT(clock.NowSeconds()).PlusSeconds(-7.0 * 86400.0);
    const std::string backup = store.path + ".bak";
    DbStatus st = IsOpen(store.db) ? Execute(store.db, "DELETE FROM [Abandon Report] WHERE datetime < ?", {cutoff})
                                   : DbStatus::Error(kDbNotOpen, "Object invalid or no longer set.");
    bool general = false;
    if (st) {
        CloseStore(store);
        std::remove(backup.c_str());
        if (std::rename(store.path.c_str(), backup.c_str()) != 0) {
            general = true;
        } else {
            Database old;
            st = OpenDatabase(old, backup, DbAccess::ReadOnly);
            if (st) st = CompactDatabase(old, store.path);
            CloseDatabase(old);
        }
    }
    if (general)
        WriteServerLog(log, "Clean Abandon: General Error");
    else if (!st)
        WriteServerLogF(log, "Clean Abandon: %s", st.description.c_str());
    // A store that does not open again has logged why; each caller record retries it.
    static_cast<void>(OpenStore(store, log));
}

}  // namespace mox
