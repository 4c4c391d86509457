// The drain against the engine alone, side by side in one run: a backlog of call records (the
// mix of drain_rig.h) drained by the real drain, and the statements that drain ran on the
// hourly and daily files replayed by a minimal program: each statement prepared once, bound
// and stepped with the captured values, in the same transactions and savepoints, on copies of
// the files as the drain found them, over connections opened as the database layer opens
// them. The replay is what the engine needs for the drain's writes; the ratio is what the
// layers above it (the queue, the accounting, the writers, the UI log) leave of that.
//
// Prints records/s of the drain, of the replay, their ratio, and the replay without the
// savepoint around each record, for each run and their medians.
//
//   bench_drain_replay [records=100000] [runs=3]
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "db/statement_trace.h"
#include "drain_rig.h"

namespace {

using namespace mox;
using namespace mox::bench;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::FILE* gOut = stdout;  // the figures; standard output carries the UI-log echo

double Since(Steady::time_point t0) { return std::chrono::duration<double>(Steady::now() - t0).count(); }

// The processor time of this thread: what a loaded machine's other work leaves out.
double ThreadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Timing {
    double seconds = 0;  // wall clock
    double cpu = 0;      // this thread's processor time
};

struct Timer {
    Steady::time_point wall = Steady::now();
    double cpu = ThreadCpu();
    Timing Stop() const { return {Since(wall), ThreadCpu() - cpu}; }
};

// The drain of the backlog after the warm-up, timed.
Timing TimedDrain(const Workload& w) {
    const std::string dir = MakeDir();
    Timing timing;
    {
        Rig rig(dir);
        EnqueueWarmUp(rig, w);
        Drain(rig.queue, rig.ui, rig.handlers);
        EnqueueRecords(rig, w);
        const Timer timer;
        Drain(rig.queue, rig.ui, rig.handlers);
        timing = timer.Stop();
    }
    RemoveDir(dir);
    return timing;
}

struct Capture {
    std::vector<std::string> files;                     // relative to the snapshot
    std::vector<std::pair<int, std::string>> statements;  // file, text
    struct Step {
        int statement;
        std::vector<DbValue> params;
    };
    std::vector<Step> steps;
    std::string snapshot;  // the stats directory as the drain of the backlog found it
};

// The same drain with the engine's statements on both files recorded, and a copy of the files
// taken before it starts.
Capture CaptureDrain(const Workload& w) {
    Capture cap;
    const std::string dir = MakeDir();
    cap.snapshot = MakeDir();
    {
        Rig rig(dir);
        EnqueueWarmUp(rig, w);
        Drain(rig.queue, rig.ui, rig.handlers);
        // Between passes nothing is open: the files and their write-ahead logs are whole.
        for (const auto& e : fs::recursive_directory_iterator(dir + "/stats")) {
            const fs::path to = cap.snapshot / fs::relative(e.path(), dir);
            if (e.is_directory()) fs::create_directories(to);
            else if (!e.path().string().ends_with("-shm")) fs::copy_file(e.path(), to);
        }
        std::map<std::pair<int, std::string>, int> index;
        ReportFile* files[] = {&rig.reports.hourly, &rig.reports.daily};
        for (int f = 0; f < 2; ++f) {
            cap.files.push_back(fs::relative(files[f]->path, dir).string());
            TraceStatements(files[f]->database, [&cap, &index, f](std::string_view sql, std::span<const DbValue> params) {
                auto [it, added] = index.try_emplace({f, std::string(sql)}, static_cast<int>(cap.statements.size()));
                if (added) cap.statements.push_back(it->first);
                cap.steps.push_back({it->second, {params.begin(), params.end()}});
            });
        }
        EnqueueRecords(rig, w);
        Drain(rig.queue, rig.ui, rig.handlers);
        for (ReportFile* f : files) TraceStatements(f->database, {});
    }
    RemoveDir(dir);
    return cap;
}

bool IsSavepointStatement(const std::string& sql) {
    return sql.starts_with("SAVEPOINT ") || sql.starts_with("RELEASE ") || sql.starts_with("ROLLBACK TO ");
}

void Bind(sqlite3_stmt* s, int index, const DbValue& v) {
    switch (v.kind) {
        case DbValue::Kind::Null: sqlite3_bind_null(s, index); break;
        case DbValue::Kind::Int: sqlite3_bind_int64(s, index, v.i); break;
        case DbValue::Kind::Double: sqlite3_bind_double(s, index, v.d); break;
        case DbValue::Kind::Text:
        case DbValue::Kind::Date:
            sqlite3_bind_text(s, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC);
            break;
    }
}

struct ReplayResult {
    Timing timing;
    size_t failed = 0;  // steps the engine refused, as it refused them to the drain
};

// The captured steps on a fresh copy of the snapshot; with `savepoints` false the savepoint
// statements are left out.
ReplayResult Replay(const Capture& cap, bool savepoints) {
    ReplayResult result;
    const std::string dir = MakeDir();
    fs::copy(cap.snapshot, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::vector<sqlite3*> dbs;
    for (const std::string& f : cap.files) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2((dir + "/" + f).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK) {
            std::fprintf(stderr, "replay: cannot open %s\n", f.c_str());
            std::exit(1);
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, 2000);
        dbs.push_back(db);
    }
    std::vector<sqlite3_stmt*> prepared;
    std::vector<bool> skip;
    for (const auto& [file, sql] : cap.statements) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(dbs[static_cast<size_t>(file)], sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) !=
            SQLITE_OK) {
            std::fprintf(stderr, "replay: cannot prepare %s: %s\n", sql.c_str(), sqlite3_errmsg(dbs[static_cast<size_t>(file)]));
            std::exit(1);
        }
        prepared.push_back(s);
        skip.push_back(!savepoints && IsSavepointStatement(sql));
    }
    const Timer timer;
    for (const Capture::Step& step : cap.steps) {
        if (skip[static_cast<size_t>(step.statement)]) continue;
        sqlite3_stmt* s = prepared[static_cast<size_t>(step.statement)];
        for (size_t k = 0; k < step.params.size(); ++k) Bind(s, static_cast<int>(k) + 1, step.params[k]);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) ++result.failed;
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
    result.timing = timer.Stop();
    for (sqlite3_stmt* s : prepared) sqlite3_finalize(s);
    for (sqlite3* db : dbs) sqlite3_close_v2(db);
    RemoveDir(dir);
    return result;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const size_t records = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    gOut = fdopen(dup(STDOUT_FILENO), "w");
    char echo[] = "/tmp/mox_bench_replay_echo_XXXXXX";
    int echoFd = mkstemp(echo);
    if (!gOut || echoFd < 0 || dup2(echoFd, STDOUT_FILENO) < 0) std::abort();
    ::close(echoFd);
    ::unlink(echo);

    const Workload w = MakeWorkload(records);
    const double n = static_cast<double>(w.records.size());
    std::vector<double> drain, replay, bare, drainCpu, replayCpu;
    for (int run = 1; run <= runs; ++run) {
        const Capture cap = CaptureDrain(w);
        const Timing d = TimedDrain(w);
        const ReplayResult r = Replay(cap, true);
        const ReplayResult b = Replay(cap, false);
        RemoveDir(cap.snapshot);
        drain.push_back(n / d.seconds);
        replay.push_back(n / r.timing.seconds);
        bare.push_back(n / b.timing.seconds);
        drainCpu.push_back(n / d.cpu);
        replayCpu.push_back(n / r.timing.cpu);
        std::fprintf(gOut,
                     "run %d: drain %.0f records/s, replay %.0f records/s, ratio %.2f (processor time: %.0f, %.0f, "
                     "%.2f); replay without the savepoints %.0f records/s; %zu statements, %zu distinct, %zu refused "
                     "as in the drain\n",
                     run, drain.back(), replay.back(), drain.back() / replay.back(), drainCpu.back(), replayCpu.back(),
                     drainCpu.back() / replayCpu.back(), bare.back(), cap.steps.size(), cap.statements.size(), r.failed);
        std::fflush(gOut);
    }
    const double md = Median(drain), mr = Median(replay);
    std::fprintf(gOut,
                 "drain vs replay, %zu records, median of %d: drain %.0f records/s, replay %.0f records/s, ratio %.2f "
                 "(processor time: ratio %.2f); without savepoints %.0f records/s\n",
                 w.records.size(), runs, md, mr, md / mr, Median(drainCpu) / Median(replayCpu), Median(bare));
    return 0;
}
