// The whole pipeline under load: ccsim floods a real moxserver with whole calls (queued,
// presented, answered, released, wrapped up) over loopback while the server's drain writes
// them into the report files. Reports the calls and records per second carried end to end,
// the time from a call's last event to its rows being committed (50th and 99th percentile),
// and moxserver's CPU and resident memory over the run.
//
//   bench_pipeline [--seconds 300] [--rate 1000] [--window 5000] [--journal on|off] [--keep]
//                  [--trace-statements FILE] [--poll-ms 50]
//   bench_pipeline --knee [--seconds 5] [--low 10000] [--high 60000] [--tries 6] [--journal on|off]
//
// --rate is in calls per second; 0 floods as fast as the link takes them, to find the ceiling.
// --trace-statements has the server record its report files' statements in FILE. --poll-ms
// sets how often the daily file is read (the latency's resolution).
//
// --knee sets the pipeline beside its own statements replayed, in one run: (1) the knee, the
// highest rate whose p99 from last event to committed rows stays within 2 s with every call
// sent on time and committed, and the server keeping up (KneePasses), by bisection between --low and --high (each try a fresh server
// for --seconds); (2) a server once more at the knee with its statements recorded, in a
// directory whose files a first start of the server made and a copy was taken of; (3) those
// statements replayed by a minimal program on a copy of the files as that run found them
// (statement_replay.h), giving the replay's calls/s: the run's calls over the replay's time;
// (4) one line with the knee, the replay's calls/s and their ratio. The traced run floods for
// at most 3 s: the trace slows the drain, and the run would be long.
//
// The server runs in a temporary directory with the demonstration configuration; --keep
// leaves the directory (report files, mox.log, the UI log) for a look afterwards. The time to
// committed rows is measured from outside, conservatively: ccsim writes how many calls it had
// sent by when (every 5 ms), this harness reads the daily file's answered calls every 50 ms,
// and a call counts as committed when the file first holds at least that many. The drain
// writes the records in the order the link took them, so the k-th call sent is the k-th call
// committed.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "config/config_create.h"
#include "statement_replay.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "db/cursor.h"

namespace {

using namespace mox;
using Steady = std::chrono::steady_clock;

struct Options {
    double seconds = 300;
    double rate = 1000;   // calls per second
    int window = 5000;    // records unacknowledged at most
    bool keep = false;
    std::string journal = "on";  // the server's "Journal" setting
    std::string trace;           // --trace-statements
    bool knee = false;
    double low = 10000, high = 60000;  // calls per second, the knee's bisection
    int tries = 6;  // 50,000 calls/s in 6 halvings: the knee to within about 800 calls/s
    int pollMs = 50;             // how often the daily file is read for the calls committed
};

Options Parse(int argc, char** argv) {
    Options o;
    bool seconds = false;
    for (int i = 1; i < argc; ++i) {
        std::string k = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s wants a value\n", k.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (k == "--seconds") {
            o.seconds = std::atof(value().c_str());
            seconds = true;
        }
        else if (k == "--rate") o.rate = std::atof(value().c_str());
        else if (k == "--window") o.window = std::atoi(value().c_str());
        else if (k == "--keep") o.keep = true;
        else if (k == "--journal") o.journal = value();
        else if (k == "--trace-statements") o.trace = value();
        else if (k == "--knee") o.knee = true;
        else if (k == "--low") o.low = std::atof(value().c_str());
        else if (k == "--high") o.high = std::atof(value().c_str());
        else if (k == "--tries") o.tries = std::atoi(value().c_str());
        else if (k == "--poll-ms") o.pollMs = std::max(1, std::atoi(value().c_str()));
        else {
            std::fprintf(stderr,
                         "usage: bench_pipeline [--seconds 300] [--rate 1000] [--window 5000] [--journal on|off] [--keep] "
                         "[--trace-statements FILE] [--poll-ms 50]\n"
                         "       bench_pipeline --knee [--seconds 5] [--low 10000] [--high 60000] [--tries 6] "
                         "[--journal on|off]\n");
            std::exit(2);
        }
    }
    if (o.knee && !seconds) o.seconds = 5;
    return o;
}

#if defined(MOXSERVER_BIN) && defined(CCSIM_BIN)
using bench::Slurp;
using bench::Spawn;

std::string WaitForNumber(const std::string& path, const std::string& key) {
    std::smatch m;
    for (int i = 0; i < 200; ++i) {
        std::string text = Slurp(path);
        if (std::regex_search(text, m, std::regex(key + "(\\d+)"))) return m[1];
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
}

using bench::ProcSample;
using bench::SampleProcess;

// The answered calls the daily file holds so far; -1 when it cannot be read yet.
int64_t CommittedCalls(Database& db, const std::string& path) {
    if (!IsOpen(db) && !OpenDatabase(db, path, DbAccess::ReadOnly)) return -1;
    Cursor rows;
    if (!OpenQuery(db, rows, "SELECT total(noCallAnswer) AS n FROM [Summary Report]", CursorMode::ForwardOnly) || IsEOF(rows))
        return -1;
    return static_cast<int64_t>(FieldDouble(rows, "n"));
}

double Seconds(Steady::time_point a, Steady::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The processor seconds of a process's main thread, the UI thread that drains the queue.
double MainThreadCpu(pid_t pid) {
    return bench::StatCpuSeconds("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
}

// What one run at a fixed rate gave.
struct RunResult {
    bool started = false;
    double rate = 0;           // asked for, calls/s
    uint64_t sent = 0;
    int64_t committed = 0;
    double callsPerSecond = 0;  // end to end
    double p50 = 0, p99 = 0, max = 0;
    double growth = 0;          // p99 of the last quarter of the calls less that of the second
    double floodSeconds = 0;    // ccsim's own time sending
    double uiCpu = 0;           // the UI thread's processor seconds from the flood's start to the last commit
    int ccStatus = -1;
};

// Starts moxserver in `dir` (with `extra` arguments) and waits for its CC port; "" when it did
// not start (it is killed then).
std::string StartServer(const std::string& dir, pid_t& server, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv{MOXSERVER_BIN};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // Not the port of an earlier start in the same directory.
    std::remove((dir + "/ui.log").c_str());
    server = Spawn(argv, dir, dir + "/ui.log");
    const std::string port = WaitForNumber(dir + "/ui.log", "Port Number: ");
    if (port.empty()) {
        std::fprintf(stderr, "the server did not start (see %s)\n", dir.c_str());
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
    }
    return port;
}

// A scratch directory with the demonstration configuration and the settings of the run.
std::string MakeServerDir(const Options& o) {
    char tmpl[] = "/tmp/mox-pipeline-bench-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    if (!CreateConfigDatabases(dir, true, true).ok) {
        std::fprintf(stderr, "cannot create the configuration in %s\n", dir.c_str());
        std::exit(1);
    }
    std::ofstream(dir + "/moxserver.ini") << "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\nJournal=" << o.journal
                                          << "\n";
    return dir;
}

// One run of ccsim at `rate` against a server started in `dir` (made when empty); `verbose`
// prints the progress and the figures as a single run does. The directory is removed unless
// --keep or `keepDir`.
RunResult RunOnce(const Options& o, double rate, bool verbose, std::string dir = "", bool keepDir = false) {
    RunResult result;
    result.rate = rate;
    if (dir.empty()) dir = MakeServerDir(o);
    std::vector<std::string> extra;
    if (!o.trace.empty()) extra = {"--trace-statements", o.trace};
    pid_t server = 0;
    const std::string csPort = StartServer(dir, server, extra);
    if (csPort.empty()) return result;
    result.started = true;
    const std::time_t startTime = std::time(nullptr);
    const std::string daily = dir + "/stats/" + FormatLocalTime(startTime, "%Y/%m") + "/D" +
                              FormatLocalTime(startTime, "%m%y") + ".MDB";

    const std::string timelinePath = dir + "/timeline.txt";
    std::remove(timelinePath.c_str());
    const double uiCpuAtStart = MainThreadCpu(server);
    pid_t cc = Spawn({CCSIM_BIN, "--port", csPort, "--config", "ACDConfig.mdb", "flood", "--kind", "calls", "--rate",
                      Format("%g", rate), "--duration", Format("%g", o.seconds), "--window", std::to_string(o.window),
                      "--report", "10", "--ack-wait", "10", "--timeline", timelinePath},
                     dir, dir + "/ccsim.log");

    if (verbose) {
        std::printf("pipeline: moxserver and ccsim in %s, %g calls/s for %g s (5 records a call), journal %s\n",
                    dir.c_str(), rate, o.seconds, o.journal.c_str());
        std::printf("%8s %10s %10s %9s %8s\n", "time", "committed", "calls/s", "CPU %", "RSS MiB");
        std::fflush(stdout);
    }

    // (steady time, calls committed), every 50 ms; the server's samples every second.
    std::vector<std::pair<Steady::time_point, int64_t>> commits;
    std::vector<std::pair<double, ProcSample>> samples;
    std::vector<std::pair<int64_t, uint64_t>> timeline;  // ccsim's, read once it has ended
    Database db;
    const auto start = Steady::now();
    auto lastSample = start - std::chrono::seconds(1);
    auto lastLine = start;
    int64_t committedAtLine = 0;
    bool ccRunning = true;
    Steady::time_point ccEnd{};
    int64_t committed = 0;
    for (;;) {
        auto now = Steady::now();
        int64_t n = CommittedCalls(db, daily);
        if (n >= 0) committed = n;
        commits.emplace_back(now, committed);
        if (now - lastSample >= std::chrono::seconds(1)) {
            lastSample = now;
            samples.emplace_back(Seconds(start, now), SampleProcess(server));
        }
        if (verbose && now - lastLine >= std::chrono::seconds(10)) {
            double span = Seconds(lastLine, now);
            const ProcSample& last = samples.back().second;
            double cpu = samples.size() > 10 ? 100.0 * (last.cpuSeconds - samples[samples.size() - 11].second.cpuSeconds) /
                                                   (samples.back().first - samples[samples.size() - 11].first)
                                             : 0.0;
            std::printf("%7.0fs %10lld %10.0f %9.1f %8.1f\n", Seconds(start, now), static_cast<long long>(committed),
                        static_cast<double>(committed - committedAtLine) / span, cpu, last.rssMiB);
            std::fflush(stdout);
            lastLine = now;
            committedAtLine = committed;
        }
        if (ccRunning) {
            int status = 0;
            if (waitpid(cc, &status, WNOHANG) == cc) {
                ccRunning = false;
                result.ccStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                ccEnd = now;
                std::ifstream in(timelinePath);
                int64_t ns;
                uint64_t count;
                while (in >> ns >> count) timeline.emplace_back(ns, count);
            }
        } else if (!timeline.empty() && committed >= static_cast<int64_t>(timeline.back().second)) {
            break;  // every call sent is committed
        } else if (now - ccEnd > std::chrono::seconds(120) ||
                   (commits.size() > 40 && commits[commits.size() - 40].second == committed && now - ccEnd > std::chrono::seconds(3))) {
            break;  // nothing more arrives
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(o.pollMs));
    }
    CloseDatabase(db);
    result.uiCpu = MainThreadCpu(server) - uiCpuAtStart;
    ProcSample final = SampleProcess(server);
    kill(server, SIGTERM);
    auto stopAsked = Steady::now();
    int serverStatus = 0;
    waitpid(server, &serverStatus, 0);
    double shutdown = Seconds(stopAsked, Steady::now());
    // The last of the run may have been committed between the last look and the stop.
    if (int64_t n = CommittedCalls(db, daily); n >= 0) committed = n;
    CloseDatabase(db);

    // When the k-th call had been sent, at the latest mark that still counted fewer: an early
    // bound, so that the latency is, if anything, overstated.
    const uint64_t sent = timeline.empty() ? 0 : timeline.back().second;
    if (timeline.size() > 1) result.floodSeconds = static_cast<double>(timeline.back().first - timeline.front().first) / 1e9;
    int64_t seen = commits.empty() ? 0 : commits.back().second;
    const uint64_t measured = std::min<uint64_t>(sent, static_cast<uint64_t>(std::max<int64_t>(seen, 0)));
    std::vector<double> latency;
    latency.reserve(measured);
    size_t m = 0, c = 0;
    for (uint64_t k = 1; k <= measured; ++k) {
        while (m + 1 < timeline.size() && timeline[m + 1].second < k) ++m;
        while (c < commits.size() && commits[c].second < static_cast<int64_t>(k)) ++c;
        if (c == commits.size()) break;
        double sentAt = static_cast<double>(timeline[m].first) / 1e9;
        double committedAt =
            static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(commits[c].first.time_since_epoch()).count()) / 1e9;
        latency.push_back(std::max(0.0, committedAt - sentAt));
    }
    // Whether the latency grew over the run: a server that falls behind shows it in the last
    // calls before a short run's p99 reaches the bound.
    auto p99Of = [](std::vector<double> part) {
        if (part.empty()) return 0.0;
        std::sort(part.begin(), part.end());
        return part[static_cast<size_t>(0.99 * static_cast<double>(part.size() - 1))];
    };
    auto quarter = [&](size_t q) {
        return std::vector<double>(latency.begin() + static_cast<ptrdiff_t>(latency.size() * q / 4),
                                   latency.begin() + static_cast<ptrdiff_t>(latency.size() * (q + 1) / 4));
    };
    result.growth = p99Of(quarter(3)) - p99Of(quarter(1));
    std::sort(latency.begin(), latency.end());
    auto pct = [&](double p) { return latency.empty() ? 0.0 : latency[static_cast<size_t>(p * static_cast<double>(latency.size() - 1))]; };

    // The rate over the flood: from the first call committed to the last.
    Steady::time_point first{}, last{};
    for (const auto& [t, n] : commits) {
        if (n > 0 && first == Steady::time_point{}) first = t;
        if (n == seen) {
            last = t;
            break;
        }
    }
    const double span = std::max(1e-3, Seconds(first, last));
    result.sent = sent;
    result.committed = committed;
    result.callsPerSecond = static_cast<double>(seen) / span;
    result.p50 = pct(0.50);
    result.p99 = pct(0.99);
    result.max = latency.empty() ? 0.0 : latency.back();

    if (verbose) {
        double rssEarly = 0, rssMax = 0, cpuMean = 0;
        for (const auto& [t, s] : samples) {
            if (rssEarly == 0 && t >= std::min(30.0, o.seconds / 10)) rssEarly = s.rssMiB;
            rssMax = std::max(rssMax, s.rssMiB);
        }
        cpuMean = 100.0 * final.cpuSeconds / std::max(1e-3, samples.empty() ? 1e-3 : samples.back().first);

        std::printf("\npipeline: %llu calls sent, %lld committed to the report files (ccsim exit status %d)\n",
                    static_cast<unsigned long long>(sent), static_cast<long long>(committed), result.ccStatus);
        std::printf("  calls/s end to end:  %.0f  (%.0f records/s)\n", result.callsPerSecond, 5.0 * result.callsPerSecond);
        std::printf("  last event to rows committed: p50 %.3f s, p99 %.3f s, max %.3f s\n", result.p50, result.p99,
                    result.max);
        std::printf("  moxserver CPU: %.0f%% of one core over the run; its UI thread %.1f processor s, %.0f calls a "
                    "processor second\n",
                    cpuMean, result.uiCpu, static_cast<double>(committed) / std::max(1e-3, result.uiCpu));
        std::printf("  moxserver resident memory: %.1f MiB at %.0f s, %.1f MiB at the end, %.1f MiB at most\n", rssEarly,
                    std::min(30.0, o.seconds / 10), final.rssMiB, rssMax);
        std::printf("  shutdown after the run: %.2f s, exit status %d\n", shutdown,
                    WIFEXITED(serverStatus) ? WEXITSTATUS(serverStatus) : -1);
        std::printf("  ccsim: ");
        std::smatch mm;
        std::string text = Slurp(dir + "/ccsim.log");
        if (std::regex_search(text, mm, std::regex("flood: [^\n]*calls/s"))) std::printf("%s\n", mm[0].str().c_str());
        else std::printf("(see %s/ccsim.log)\n", dir.c_str());
    }
    if (o.keep) {
        if (verbose) std::printf("  kept: %s\n", dir.c_str());
    } else if (!keepDir) {
        bench::RemoveTree(dir);
    }
    return result;
}

int Run(const Options& o) {
    const RunResult r = RunOnce(o, o.rate, true);
    return r.committed > 0 ? 0 : 1;
}

// A try of the knee passes when every call went out on time, every one was committed, the p99
// from last event to committed rows is within 2 s, and the server kept up: a few seconds at a
// rate a tenth above what it carries end with a backlog still under the bound. Keeping up is
// seen twice: the p99 did not grow over the run (by more than a quarter second, from the second
// quarter of the calls to the last; the first has the start in it), and the calls were committed
// at least as fast as they were sent (from the first commit to the last, which the pacing of the
// drain makes shorter than the flood when the server keeps up).
constexpr double kGrowthAllowed = 0.25;
bool KneePasses(const Options& o, const RunResult& r) {
    const double sentRate = static_cast<double>(r.sent) / std::max(1e-3, r.floodSeconds);
    return r.started && r.ccStatus == 0 && static_cast<double>(r.sent) >= 0.97 * r.rate * o.seconds &&
           r.committed >= static_cast<int64_t>(r.sent) && r.p99 <= 2.0 && r.growth <= kGrowthAllowed &&
           r.callsPerSecond >= sentRate;
}

// `passed` null: a run that is no try of the knee (the traced run) has no verdict.
void PrintTry(const char* what, const RunResult& r, const bool* passed) {
    std::printf("  %-8s %6.0f calls/s: %llu sent in %.1f s, %lld committed, %.0f calls/s end to end, p50 %.3f s, p99 "
                "%.3f s (%+.2f s from the second quarter to the last)%s\n",
                what, r.rate, static_cast<unsigned long long>(r.sent), r.floodSeconds, static_cast<long long>(r.committed),
                r.callsPerSecond, r.p50, r.p99, r.growth, !passed || *passed ? "" : "  (over)");
    std::printf("           UI thread %.1f processor s: %.0f calls a processor second\n", r.uiCpu,
                static_cast<double>(r.committed) / std::max(1e-3, r.uiCpu));
    std::fflush(stdout);
}

// Copies `from`'s report files and abandoned-call store to `to`, keeping their paths.
void CopyReportFiles(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    fs::create_directories(to);
    fs::copy(from + "/stats", to + "/stats", fs::copy_options::recursive);
    for (const char* f : {"ACD_Abn.mdb", "ACD_Abn.mdb-wal"})
        if (fs::exists(from + "/" + f)) fs::copy_file(from + "/" + f, to + "/" + f);
    for (const auto& e : fs::recursive_directory_iterator(to))
        if (e.path().string().ends_with("-shm")) fs::remove(e.path());
}

int RunKnee(Options o) {
    std::printf("pipeline knee: %g s a try, bisection of %g..%g calls/s in %d tries, journal %s\n", o.seconds, o.low,
                o.high, o.tries, o.journal.c_str());
    std::fflush(stdout);
    o.trace.clear();
    double lo = o.low, hi = o.high;
    RunResult best;
    for (int t = 0; t < o.tries; ++t) {
        const double rate = std::round((lo + hi) / 2 / 100) * 100;
        const RunResult r = RunOnce(o, rate, false);
        const bool passed = KneePasses(o, r);
        PrintTry("try", r, &passed);
        if (passed) {
            lo = rate;
            best = r;
        } else {
            hi = rate;
        }
    }
    if (best.rate == 0) {
        best = RunOnce(o, o.low, false);
        const bool passed = KneePasses(o, best);
        PrintTry("try", best, &passed);
        if (!passed) {
            std::printf("knee: below %g calls/s, the lowest rate tried\n", o.low);
            return 1;
        }
    }

    // The traced run, in a directory whose files a first start made: the replay begins from a
    // copy of them as the traced server found them.
    const std::string dir = MakeServerDir(o);
    {
        pid_t server = 0;
        if (StartServer(dir, server).empty()) return 1;
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
    const std::string snapshot = dir + "/before";
    CopyReportFiles(dir, snapshot);
    // The trace slows the drain several times over, so the run is kept short; the writes it
    // records keep their shape (a commit every few thousand records, a savepoint each), since
    // the drain commits by count, not by time.
    Options traced = o;
    traced.trace = "statements.trace";
    traced.seconds = std::min(o.seconds, 3.0);
    const RunResult r = RunOnce(traced, best.rate, false, dir, true);
    PrintTry("traced", r, nullptr);
    if (r.committed <= 0) {
        std::fprintf(stderr, "the traced run committed no calls (see %s)\n", dir.c_str());
        return 1;
    }

    bench::Capture cap;
    std::string error;
    if (!bench::LoadStatementLog(dir + "/statements.trace", cap, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    cap.snapshot = snapshot;
    // The replay is short: the median of three, against the load of the machine's other work.
    std::vector<double> seconds, cpu;
    size_t refused = 0;
    for (int k = 0; k < 3; ++k) {
        const bench::ReplayResult one = bench::Replay(cap, true, false, dir);
        seconds.push_back(one.timing.seconds);
        cpu.push_back(one.timing.cpu);
        refused = one.failed;
    }
    struct {
        struct {
            double seconds, cpu;
        } timing;
    } replay{{bench::Median(seconds), bench::Median(cpu)}};
    const double replayRate = static_cast<double>(r.committed) / replay.timing.seconds;
    std::printf("  replay: %zu statements (%zu distinct) of %lld calls in %.2f s (processor %.2f s; medians of 3), %zu "
                "refused by the engine\n",
                cap.runs, cap.statements.size(), static_cast<long long>(r.committed), replay.timing.seconds,
                replay.timing.cpu, refused);
    std::printf("knee: pipeline %.0f calls/s (p99 %.2f s), replay of its statements %.0f calls/s, ratio %.2f\n",
                best.rate, best.p99, replayRate, best.rate / replayRate);
    // Beside the rates, which a loaded machine moves: the drain's thread against the replay's in
    // processor time per call, the traced run's own drain left out (the trace slows it).
    const double bestPerCpu = static_cast<double>(best.committed) / std::max(1e-3, best.uiCpu);
    const double replayPerCpu = static_cast<double>(r.committed) / std::max(1e-3, replay.timing.cpu);
    std::printf("  per processor second: the knee's UI thread %.0f calls, the replay %.0f calls, ratio %.2f\n",
                bestPerCpu, replayPerCpu, bestPerCpu / replayPerCpu);
    if (o.keep) std::printf("  kept: %s\n", dir.c_str());
    else bench::RemoveTree(dir);
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    Options o = Parse(argc, argv);
#if defined(MOXSERVER_BIN) && defined(CCSIM_BIN)
    return o.knee ? RunKnee(o) : Run(o);
#else
    (void)o;
    std::fprintf(stderr, "built without moxserver or ccsim\n");
    return 2;
#endif
}
