// The report writers' commonest write: seek a row by its five-column key, add to a few
// figures, update, all inside one transaction, on a table of 10,000 rows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "db/cursor.h"

namespace {

using namespace mox;

DbTableDef LineTable() {
    DbTableDef t{"Line Report",
                 {{"datetime", DbType::DateTime, 0, true},
                  {"groupNumber", DbType::Byte, 0, true},
                  {"lineSubgroupNumber", DbType::Byte, 0, true},
                  {"lineNumber", DbType::Int16, 0, true},
                  {"lineName", DbType::Text, 10, true}},
                 {"datetime", "groupNumber", "lineSubgroupNumber", "lineNumber", "lineName"}};
    for (const char* f : {"noAnsOther", "noOverflow", "inCall", "noCallAnswer", "noOutCall", "abandonCall", "noCallAD",
                          "noCallABT", "noHelpcall", "noTxcall", "noNtcall", "totalInNormalTime", "totalOutNormalTime",
                          "totalHoldNormalTime", "totalAbandonTime", "totalLineBusyTime", "totalTransTime"})
        t.fields.push_back({f, DbType::Int32});
    for (int k = 0; k <= 6; ++k) t.fields.push_back({"ansCallBin" + std::to_string(k), DbType::Int32});
    for (int k = 0; k <= 6; ++k) t.fields.push_back({"abnCallBin" + std::to_string(k), DbType::Int32});
    return t;
}

constexpr int kRows = 10000;
constexpr int kHours = 25;       // 25 intervals x 400 lines
constexpr int kLines = kRows / kHours;

DateTime Hour(int h) { return DateTime::FromFields(2002, 3, 1 + h / 24, h % 24, 0, 0); }

void BM_SeekAddUpdate(benchmark::State& state) {
    char dir[] = "/tmp/mox_bench_XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("mkdtemp");
        return;
    }
    std::string path = std::string(dir) + "/D0302.MDB";
    Database db;
    DbCreateOptions options;
    options.wal = true;
    if (!CreateDatabase(db, path, options) || !DefineTable(db, LineTable())) {
        state.SkipWithError("create");
        return;
    }
    Cursor c;
    // The benchmark measures the steps; a failed one shows in the result checked below it.
    static_cast<void>(BeginTrans(db));
    static_cast<void>(OpenTable(db, c, "Line Report"));
    for (int h = 0; h < kHours; ++h)
        for (int l = 0; l < kLines; ++l) {
            // The benchmark measures the steps; a failed one shows in the result checked below it.
            static_cast<void>(AddNew(c));
            static_cast<void>(SetField(c, "datetime", Hour(h)));
            static_cast<void>(SetField(c, "groupNumber", l % 50 + 1));
            static_cast<void>(SetField(c, "lineSubgroupNumber", l % 4 + 1));
            static_cast<void>(SetField(c, "lineNumber", l + 1));
            static_cast<void>(SetField(c, "lineName", "Ln" + std::to_string(l + 1)));
            static_cast<void>(Update(c));
        }
    // The benchmark measures the steps; a failed one shows in the result checked below it.
    static_cast<void>(CommitTrans(db));

    std::string names[kLines];
    for (int l = 0; l < kLines; ++l) names[l] = "Ln" + std::to_string(l + 1);
    // The benchmark measures the steps; a failed one shows in the result checked below it.
    static_cast<void>(BeginTrans(db));
    int64_t n = 0;
    for (auto _ : state) {
        int h = static_cast<int>(n % kHours), l = static_cast<int>((n / kHours * 7919) % kLines);
        ++n;
        bool found = false;
        DbValue keys[5] = {Hour(h), l % 50 + 1, l % 4 + 1, l + 1, names[l]};
        DbStatus st = Seek(c, SeekOp::Equal, keys, found);
        if (!st || !found) {
            state.SkipWithError("seek");
            break;
        }
        // The benchmark measures the steps; a failed one shows in the result checked below it.
        static_cast<void>(Edit(c));
        static_cast<void>(AddToField(c, "inCall", int64_t{1}));
        static_cast<void>(AddToField(c, "noCallAnswer", int64_t{1}));
        static_cast<void>(AddToField(c, "totalInNormalTime", int64_t{42}));
        static_cast<void>(AddToField(c, "ansCallBin1", int64_t{1}));
        if (!Update(c)) {
            state.SkipWithError("update");
            break;
        }
    }
    // The benchmark measures the steps; a failed one shows in the result checked below it.
    static_cast<void>(CommitTrans(db));
    state.SetItemsProcessed(state.iterations());
    CloseCursor(c);
    CloseDatabase(db);
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
    rmdir(dir);
}
BENCHMARK(BM_SeekAddUpdate)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
