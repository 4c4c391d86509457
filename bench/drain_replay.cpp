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
//   bench_drain_replay [records=100000] [runs=3] [list]
//
// "list" also prints each distinct statement with the times the drain ran it and the engine's
// time for it in the replay.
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

// Apart, so that a profiler can tell the measured drain from the warm-up.
[[gnu::noinline]] Timing MeasuredDrain(Rig& rig) {
    const Timer timer;
    Drain(rig.queue, rig.ui, rig.handlers);
    return timer.Stop();
}

// The drain of the backlog after the warm-up, timed.
[[gnu::noinline]] Timing TimedDrain(const Workload& w) {
    const std::string dir = MakeDir();
    Timing timing;
    {
        Rig rig(dir);
        EnqueueWarmUp(rig, w);
        Drain(rig.queue, rig.ui, rig.handlers);
        EnqueueRecords(rig, w);
        timing = MeasuredDrain(rig);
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
[[gnu::noinline]] Capture CaptureDrain(const Workload& w) {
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
    std::vector<double> statementSeconds;  // by statement, with `list`
    std::vector<size_t> statementRuns;
    size_t failed = 0;  // steps the engine refused, as it refused them to the drain
};

// The captured steps on a fresh copy of the snapshot; with `savepoints` false the savepoint
// statements are left out.
[[gnu::noinline]] ReplayResult Replay(const Capture& cap, bool savepoints, bool perStatement = false) {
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
    result.statementSeconds.assign(cap.statements.size(), 0);
    result.statementRuns.assign(cap.statements.size(), 0);
    const Timer timer;
    for (const Capture::Step& step : cap.steps) {
        const size_t k = static_cast<size_t>(step.statement);
        if (skip[k]) continue;
        const Steady::time_point t0 = perStatement ? Steady::now() : Steady::time_point{};
        sqlite3_stmt* s = prepared[k];
        for (size_t p = 0; p < step.params.size(); ++p) Bind(s, static_cast<int>(p) + 1, step.params[p]);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) ++result.failed;
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (perStatement) {
            result.statementSeconds[k] += Since(t0);
            ++result.statementRuns[k];
        }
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
    const bool list = argc > 3 && std::string(argv[3]) == "list";
    gOut = fdopen(dup(STDOUT_FILENO), "w");
    char echo[] = "/tmp/mox_bench_replay_echo_XXXXXX";
    int echoFd = mkstemp(echo);
    if (!gOut || echoFd < 0 || dup2(echoFd, STDOUT_FILENO) < 0) std::abort();
    ::close(echoFd);
    ::unlink(echo);

    const Workload w = MakeWorkload(records);
    const double n = static_cast<double>(w.records.size());
    // The drain's statements are the same every time: one capture serves every run. Each run
    // drains and replays back to back, and the ratios are taken run by run, so that a change in
    // the machine's load between runs moves both sides alike.
    const Capture cap = CaptureDrain(w);
    std::vector<double> drain, replay, bare, ratio, cpuRatio;
    size_t refused = 0;
    for (int run = 1; run <= runs; ++run) {
        const bool replayFirst = run % 2 == 0;
        ReplayResult r;
        if (replayFirst) r = Replay(cap, true);
        const Timing d = TimedDrain(w);
        if (!replayFirst) r = Replay(cap, true);
        const ReplayResult b = Replay(cap, false);
        refused = r.failed;
        drain.push_back(n / d.seconds);
        replay.push_back(n / r.timing.seconds);
        bare.push_back(n / b.timing.seconds);
        ratio.push_back(r.timing.seconds / d.seconds);
        cpuRatio.push_back(r.timing.cpu / d.cpu);
        std::fprintf(gOut,
                     "run %d: drain %.0f records/s, replay %.0f records/s, ratio %.2f (processor time %.2f); replay "
                     "without the savepoints %.0f records/s\n",
                     run, drain.back(), replay.back(), ratio.back(), cpuRatio.back(), bare.back());
        std::fflush(gOut);
    }
    if (list) {
        const ReplayResult timed = Replay(cap, true, true);
        for (size_t k = 0; k < cap.statements.size(); ++k)
            std::fprintf(gOut, "%8zu runs, %7.1f us each, file %d: %s\n", timed.statementRuns[k],
                         timed.statementSeconds[k] * 1e6 / static_cast<double>(std::max<size_t>(1, timed.statementRuns[k])),
                         cap.statements[k].first, cap.statements[k].second.substr(0, 160).c_str());
    }
    RemoveDir(cap.snapshot);
    std::fprintf(gOut, "replayed %zu statements (%zu distinct), %zu refused by the engine as in the drain\n",
                 cap.steps.size(), cap.statements.size(), refused);
    std::fprintf(gOut,
                 "drain vs replay, %zu records, median of %d runs: drain %.0f records/s, replay %.0f records/s, ratio "
                 "%.2f (processor time %.2f); replay without the savepoints %.0f records/s\n",
                 w.records.size(), runs, Median(drain), Median(replay), Median(ratio), Median(cpuRatio), Median(bare));
    return 0;
}
