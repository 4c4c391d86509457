// The server beyond its knee: ccsim floods the real moxserver faster than the drain writes the
// report files. Measures the peak resident memory (VmRSS from /proc, sampled every 100 ms)
// against the backlog's bound, and the time from SIGTERM to the process's end after floods of
// given lengths; each figure is the median of several runs. Each stopped server is started
// again in the same directory, and the calls in the report files are counted against those
// ccsim saw acknowledged, so that a fast stop is never bought with lost calls.
//
//   bench_overload [--seconds 30] [--stops 3,10] [--runs 3] [--limit N] [--unbounded] [--window 100000]
//                  [--server PATH] [--kind calls|agents]
//
// --limit sets "Pending Limit" (default: the server's own default); --unbounded adds one memory
// run with "Pending Limit=0", the server without the bound, for comparison; --server measures
// another moxserver binary (an older build, for a baseline) with the same ccsim.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "config/config_create.h"
#include "core/settings/settings.h"
#include "db/cursor.h"
#include "platform/format.h"

namespace {

using namespace std::chrono;
using mox::bench::SampleProcess;
using mox::bench::Slurp;
using mox::bench::Spawn;

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The answered calls of every daily file under the report directory.
int64_t AnsweredCalls(const std::string& stats) {
    int64_t calls = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(stats)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name[0] != 'D' || e.path().extension() != ".MDB") continue;
        mox::Database db;
        if (!mox::OpenDatabase(db, e.path().string(), mox::DbAccess::ReadOnly)) continue;
        mox::Cursor c;
        if (mox::OpenQuery(db, c, "SELECT total(noCallAnswer) AS n FROM [Summary Report]", mox::CursorMode::ForwardOnly) &&
            !mox::IsEOF(c))
            calls += static_cast<int64_t>(mox::FieldDouble(c, "n"));
    }
    return calls;
}

struct Server {
    std::string program;
    std::string dir;
    pid_t pid = -1;
    int starts = 0;
    std::string out;  // this start's standard output
    std::string port;
    double startPeakMiB = 0;  // the most memory the start took, the journal's replay among it

    bool Start() {
        out = dir + "/moxserver" + std::to_string(++starts) + ".out";
        pid = Spawn({program}, dir, out);
        startPeakMiB = 0;
        for (int i = 0; i < 1200 && port.empty(); ++i) {
            std::this_thread::sleep_for(milliseconds(50));
            startPeakMiB = std::max(startPeakMiB, SampleProcess(pid).rssMiB);
            std::smatch m;
            const std::string text = Slurp(out);
            if (std::regex_search(text, m, std::regex("Port Number: (\\d+)"))) port = m[1];
        }
        return !port.empty();
    }
    // SIGTERM, and the seconds until the process has ended (-1 when it was still running after
    // two minutes and was killed).
    double Stop() {
        const auto at = steady_clock::now();
        kill(pid, SIGTERM);
        while (steady_clock::now() - at < seconds(120)) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                port.clear();
                return duration<double>(steady_clock::now() - at).count();
            }
            std::this_thread::sleep_for(milliseconds(2));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        port.clear();
        return -1;
    }
};

struct Run {
    double peakMiB = 0;
    double startMiB = 0;
    double stopSeconds = 0;
    int holds = 0;              // "Pending Limit reached" lines of the flooded start
    uint64_t acknowledged = 0;  // whole calls ccsim saw acknowledged
    int64_t inFiles = 0;        // answered calls in the report files after the restart
    bool replayed = false;      // the restart wrote what the stop left in the journal
    double restartPeakMiB = 0;  // the restart's memory while it wrote the journal
    bool ok = false;
};

// One server, one flood of `seconds`; SIGTERM as the flood ends; the restart writes the rest.
Run Flood(const std::string& program, double seconds, const std::string& limitSetting, const std::string& window,
          const std::string& kind) {
    Run r;
    char tmpl[] = "/tmp/mox-overload-XXXXXX";
    Server s;
    s.program = program;
    s.dir = mkdtemp(tmpl);
    if (!mox::CreateConfigDatabases(s.dir, true, true).ok) return r;
    std::ofstream(s.dir + "/moxserver.ini") << "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n" << limitSetting;
    if (!s.Start()) {
        std::fprintf(stderr, "the server did not start (see %s)\n", s.dir.c_str());
        return r;
    }
    r.startMiB = SampleProcess(s.pid).rssMiB;
    // Whole calls, gathered into 64 KiB sends: faster than the drain writes them.
    const pid_t cc = Spawn({CCSIM_BIN, "--port", s.port, "--config", "ACDConfig.mdb", "--batch", "65536", "--ack-wait",
                            "0", "flood", "--kind", kind, "--duration", std::to_string(seconds), "--window",
                            window, "--report", "1000"},
                           s.dir, s.dir + "/ccsim.out");
    const auto end = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
    while (steady_clock::now() < end) {
        r.peakMiB = std::max(r.peakMiB, SampleProcess(s.pid).rssMiB);
        std::this_thread::sleep_for(milliseconds(100));
    }
    r.peakMiB = std::max(r.peakMiB, SampleProcess(s.pid).rssMiB);
    r.stopSeconds = s.Stop();
    int status = 0;
    waitpid(cc, &status, 0);
    const std::string serverOut = Slurp(s.out);
    r.holds = Count(serverOut, "Pending Limit reached: ");
    std::smatch m;
    const std::string ccOut = Slurp(s.dir + "/ccsim.out");
    if (std::regex_search(ccOut, m, std::regex("flood: (\\d+) whole calls acknowledged"))) r.acknowledged = std::stoull(m[1]);
    if (r.stopSeconds >= 0 && s.Start()) {
        r.replayed = Slurp(s.out).find("written before the link starts") != std::string::npos;
        r.restartPeakMiB = s.startPeakMiB;
        s.Stop();
        r.inFiles = AnsweredCalls(s.dir + "/stats");
    }
    // Every acknowledged call is in the files; the few more are calls the server took in and
    // wrote but had not yet acknowledged when the stop came.
    r.ok = r.stopSeconds >= 0 && r.inFiles >= static_cast<int64_t>(r.acknowledged);
    if (r.ok)
        std::filesystem::remove_all(s.dir);
    else
        std::printf("  (files kept in %s)\n", s.dir.c_str());
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"moxserver flooded beyond its knee: peak memory against the bound, and SIGTERM to exit"};
    double seconds = 30;
    std::vector<double> stops{3, 10};
    int runs = 3;
    long limit = -1;
    bool unbounded = false;
    std::string window = "100000";
    std::string kind = "calls";
    std::string program = MOXSERVER_BIN;
    app.add_option("--seconds", seconds, "Seconds of the flood whose peak memory is measured")->capture_default_str();
    app.add_option("--stops", stops, "Floods after which SIGTERM is timed, in seconds")->delimiter(',');
    app.add_option("--runs", runs, "Runs of each measure; the medians are printed")->capture_default_str();
    app.add_option("--limit", limit, "\"Pending Limit\" (default: the server's default)");
    app.add_flag("--unbounded", unbounded, "Also one memory run with \"Pending Limit=0\"");
    app.add_option("--server", program, "The moxserver to measure (another build, for a baseline)")->capture_default_str();
    app.add_option("--kind", kind, "ccsim's flood: calls (whole calls, counted in the files after the restart) or agents "
                   "(sign-ins, busy periods, levels and sign-outs: more report writes per record)")
        ->capture_default_str();
    app.add_option("--window", window, "Records ccsim keeps unacknowledged at most")->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    const size_t bound = limit >= 0 ? static_cast<size_t>(limit) : mox::kDefaultPendingLimit;
    const std::string setting = limit >= 0 ? "Pending Limit=" + std::to_string(limit) + "\n" : "";
    bool ok = true;

    auto report = [&](const char* what, const Run& r) {
        const std::string stop = r.stopSeconds >= 0 ? mox::Format("%.2f s", r.stopSeconds) : "over 120 s (killed)";
        std::printf("  %s: peak %.1f MiB (%.1f at start), SIGTERM to exit %s, %d holds at the bound, "
                    "%llu calls acknowledged, %lld in the files after the restart%s (restart peak %.1f MiB)%s\n",
                    what, r.peakMiB, r.startMiB, stop.c_str(), r.holds, static_cast<unsigned long long>(r.acknowledged),
                    static_cast<long long>(r.inFiles), r.replayed ? ", which wrote the rest from the journal" : "",
                    r.restartPeakMiB, r.ok ? "" : " FAILED");
        std::fflush(stdout);
        ok = ok && r.ok;
    };

    std::printf("overload: Pending Limit %zu records, %d runs of each\n", bound, runs);
    std::vector<double> peaks, starts, restarts;
    for (int i = 0; i < runs; ++i) {
        Run r = Flood(program, seconds, setting, window, kind);
        report(("flood " + std::to_string(static_cast<int>(seconds)) + " s").c_str(), r);
        peaks.push_back(r.peakMiB);
        starts.push_back(r.startMiB);
        restarts.push_back(r.restartPeakMiB);
    }
    const double peak = Median(peaks), start = Median(starts);
    std::printf("peak resident memory, %.0f s flood: %.1f MiB median (%.1f MiB at start) at a bound of %zu records: "
                "%.0f bytes per record at the bound\n",
                seconds, peak, start, bound, bound ? (peak - start) * 1048576.0 / static_cast<double>(bound) : 0.0);
    std::printf("peak resident memory of the restart that writes what the stop left: %.1f MiB median\n",
                Median(restarts));
    if (unbounded) {
        Run r = Flood(program, seconds, "Pending Limit=0\n", window, kind);
        report("without the bound", r);
        std::printf("peak resident memory without the bound, %.0f s flood: %.1f MiB\n", seconds, r.peakMiB);
    }
    for (double d : stops) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            Run r = Flood(program, d, setting, window, kind);
            report(("flood " + std::to_string(static_cast<int>(d)) + " s").c_str(), r);
            times.push_back(r.stopSeconds);
        }
        std::printf("SIGTERM to exit after a %.0f s flood: %.2f s median (%.2f to %.2f)\n", d, Median(times),
                    *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
    }
    return ok ? 0 : 1;
}
