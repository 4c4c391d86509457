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
#include "statement_replay.h"

namespace {

using namespace mox;
using namespace mox::bench;
namespace fs = std::filesystem;

std::FILE* gOut = stdout;  // the figures; standard output carries the UI-log echo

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
    RemoveTree(dir);
    return timing;
}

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
        cap.openAtStart = 2;
        ReportFile* files[] = {&rig.reports.hourly, &rig.reports.daily};
        for (int f = 0; f < 2; ++f) {
            cap.files.push_back(fs::relative(files[f]->path, dir).string());
            TraceStatements(files[f]->database, [&cap, &index, f](std::string_view sql, std::span<const DbValue> params) {
                auto [it, added] = index.try_emplace({f, std::string(sql)}, static_cast<int>(cap.statements.size()));
                if (added) cap.statements.push_back(it->first);
                AddRunStep(cap, it->second, params);
            });
        }
        EnqueueRecords(rig, w);
        Drain(rig.queue, rig.ui, rig.handlers);
        for (ReportFile* f : files) TraceStatements(f->database, {});
    }
    RemoveTree(dir);
    return cap;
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
    RemoveTree(cap.snapshot);
    std::fprintf(gOut, "replayed %zu statements (%zu distinct), %zu refused by the engine as in the drain\n",
                 cap.runs, cap.statements.size(), refused);
    std::fprintf(gOut,
                 "drain vs replay, %zu records, median of %d runs: drain %.0f records/s, replay %.0f records/s, ratio "
                 "%.2f (processor time %.2f); replay without the savepoints %.0f records/s\n",
                 w.records.size(), runs, Median(drain), Median(replay), Median(ratio), Median(cpuRatio), Median(bare));
    return 0;
}
