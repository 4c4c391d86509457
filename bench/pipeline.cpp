// The whole pipeline under load: ccsim floods a real moxserver with whole calls (queued,
// presented, answered, released, wrapped up) over loopback while the server's drain writes
// them into the report files. Reports the calls and records per second carried end to end,
// the time from a call's last event to its rows being committed (50th and 99th percentile),
// and moxserver's CPU and resident memory over the run.
//
//   bench_pipeline [--seconds 300] [--rate 1000] [--window 5000] [--journal on|off] [--keep]
//
// --rate is in calls per second; 0 floods as fast as the link takes them, to find the ceiling.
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
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string k = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s wants a value\n", k.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (k == "--seconds") o.seconds = std::atof(value().c_str());
        else if (k == "--rate") o.rate = std::atof(value().c_str());
        else if (k == "--window") o.window = std::atoi(value().c_str());
        else if (k == "--keep") o.keep = true;
        else if (k == "--journal") o.journal = value();
        else {
            std::fprintf(stderr, "usage: bench_pipeline [--seconds 300] [--rate 1000] [--window 5000] [--journal on|off] [--keep]\n");
            std::exit(2);
        }
    }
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

int Run(const Options& o) {
    char tmpl[] = "/tmp/mox-pipeline-bench-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    if (!CreateConfigDatabases(dir, true, true).ok) return 1;
    std::ofstream(dir + "/moxserver.ini") << "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\nJournal=" << o.journal
                                          << "\n";
    pid_t server = Spawn({MOXSERVER_BIN}, dir, dir + "/ui.log");
    const std::string csPort = WaitForNumber(dir + "/ui.log", "Port Number: ");
    if (csPort.empty()) {
        std::fprintf(stderr, "the server did not start (see %s)\n", dir.c_str());
        kill(server, SIGKILL);
        return 1;
    }
    const std::time_t startTime = std::time(nullptr);
    const std::string daily = dir + "/stats/" + FormatLocalTime(startTime, "%Y/%m") + "/D" +
                              FormatLocalTime(startTime, "%m%y") + ".MDB";

    const std::string timelinePath = dir + "/timeline.txt";
    pid_t cc = Spawn({CCSIM_BIN, "--port", csPort, "--config", "ACDConfig.mdb", "flood", "--kind", "calls", "--rate",
                      Format("%g", o.rate), "--duration", Format("%g", o.seconds), "--window", std::to_string(o.window),
                      "--report", "10", "--ack-wait", "10", "--timeline", timelinePath},
                     dir, dir + "/ccsim.log");

    std::printf("pipeline: moxserver and ccsim in %s, %g calls/s for %g s (5 records a call), journal %s\n",
                dir.c_str(), o.rate, o.seconds, o.journal.c_str());
    std::printf("%8s %10s %10s %9s %8s\n", "time", "committed", "calls/s", "CPU %", "RSS MiB");
    std::fflush(stdout);

    // (steady time, calls committed), every 50 ms; the server's samples every second.
    std::vector<std::pair<Steady::time_point, int64_t>> commits;
    std::vector<std::pair<double, ProcSample>> samples;
    Database db;
    const auto start = Steady::now();
    auto lastSample = start - std::chrono::seconds(1);
    auto lastLine = start;
    int64_t committedAtLine = 0;
    bool ccRunning = true;
    int ccStatus = -1;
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
        if (now - lastLine >= std::chrono::seconds(10)) {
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
                ccStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                ccEnd = now;
            }
        } else if (now - ccEnd > std::chrono::seconds(120) ||
                   (commits.size() > 40 && commits[commits.size() - 40].second == committed && now - ccEnd > std::chrono::seconds(3))) {
            break;  // nothing more arrives
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    CloseDatabase(db);
    ProcSample final = SampleProcess(server);
    kill(server, SIGTERM);
    auto stopAsked = Steady::now();
    int serverStatus = 0;
    waitpid(server, &serverStatus, 0);
    double shutdown = Seconds(stopAsked, Steady::now());

    // When the k-th call had been sent, at the latest mark that still counted fewer: an early
    // bound, so that the latency is, if anything, overstated.
    std::vector<std::pair<int64_t, uint64_t>> timeline;
    {
        std::ifstream in(timelinePath);
        int64_t ns;
        uint64_t count;
        while (in >> ns >> count) timeline.emplace_back(ns, count);
    }
    const uint64_t sent = timeline.empty() ? 0 : timeline.back().second;
    const uint64_t measured = std::min<uint64_t>(sent, static_cast<uint64_t>(std::max<int64_t>(committed, 0)));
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
    std::sort(latency.begin(), latency.end());
    auto pct = [&](double p) { return latency.empty() ? 0.0 : latency[static_cast<size_t>(p * static_cast<double>(latency.size() - 1))]; };

    // The rate over the flood: from the first call committed to the last.
    Steady::time_point first{}, last{};
    for (const auto& [t, n] : commits) {
        if (n > 0 && first == Steady::time_point{}) first = t;
        if (n == committed) {
            last = t;
            break;
        }
    }
    const double span = std::max(1e-3, Seconds(first, last));
    double rssEarly = 0, rssMax = 0, cpuMean = 0;
    for (const auto& [t, s] : samples) {
        if (rssEarly == 0 && t >= std::min(30.0, o.seconds / 10)) rssEarly = s.rssMiB;
        rssMax = std::max(rssMax, s.rssMiB);
    }
    cpuMean = 100.0 * final.cpuSeconds / std::max(1e-3, samples.empty() ? 1e-3 : samples.back().first);

    std::printf("\npipeline: %llu calls sent, %lld committed to the report files (ccsim exit status %d)\n",
                static_cast<unsigned long long>(sent), static_cast<long long>(committed), ccStatus);
    std::printf("  calls/s end to end:  %.0f  (%.0f records/s)\n", static_cast<double>(committed) / span,
                5.0 * static_cast<double>(committed) / span);
    std::printf("  last event to rows committed: p50 %.3f s, p99 %.3f s, max %.3f s\n", pct(0.50), pct(0.99),
                latency.empty() ? 0.0 : latency.back());
    std::printf("  moxserver CPU: %.0f%% of one core over the run\n", cpuMean);
    std::printf("  moxserver resident memory: %.1f MiB at %.0f s, %.1f MiB at the end, %.1f MiB at most\n", rssEarly,
                std::min(30.0, o.seconds / 10), final.rssMiB, rssMax);
    std::printf("  shutdown after the run: %.2f s, exit status %d\n", shutdown,
                WIFEXITED(serverStatus) ? WEXITSTATUS(serverStatus) : -1);
    std::printf("  ccsim: ");
    {
        std::smatch mm;
        std::string text = Slurp(dir + "/ccsim.log");
        if (std::regex_search(text, mm, std::regex("flood: [^\n]*calls/s"))) std::printf("%s\n", mm[0].str().c_str());
        else std::printf("(see %s/ccsim.log)\n", dir.c_str());
    }
    if (o.keep) {
        std::printf("  kept: %s\n", dir.c_str());
    } else {
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
    }
    return committed > 0 ? 0 : 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    Options o = Parse(argc, argv);
#if defined(MOXSERVER_BIN) && defined(CCSIM_BIN)
    return Run(o);
#else
    (void)o;
    std::fprintf(stderr, "built without moxserver or ccsim\n");
    return 2;
#endif
}
