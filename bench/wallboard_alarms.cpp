// The wallboard alarms under live traffic: the real server, run in this process so that its
// UI thread's queue timer can be timed, drives 16 simulated boards (wbsim) while ccsim floods
// it with whole calls that change the figures all the time. The run has two halves of equal
// length, first without alarms, then with 32 alarms over the boards' groups (half scroll a
// message, half make a figure blink). Reports, for each half, the time of one queue drain and
// the records it drained per second, the calls the link took per second (ccsim's timeline),
// and for the second half the time of one EvaluateAlarms pass (50th and 99th percentile) and
// its share of the UI thread's second.
//
//   bench_wallboard_alarms [--seconds 20] [--rate 200] [--keep]
//
// --seconds is the length of each half, --rate the calls per second ccsim offers (5 records a
// call). A warm-up of 3 seconds before the first half is not counted.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/journal_startup.h"
#include "app/server.h"
#include "bench_process.h"
#include "config/config_create.h"
#include "db/database.h"
#include "platform/format.h"
#include "wallboard/wallboard_duties.h"
#include "wallboard/wallboard_operations.h"

namespace {

using namespace mox;
using Steady = std::chrono::steady_clock;

struct Options {
    double seconds = 20;
    double rate = 200;
    bool keep = false;
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string k = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) std::exit(2);
            return argv[++i];
        };
        if (k == "--seconds") o.seconds = std::atof(value().c_str());
        else if (k == "--rate") o.rate = std::atof(value().c_str());
        else if (k == "--keep") o.keep = true;
        else {
            std::fprintf(stderr, "usage: bench_wallboard_alarms [--seconds 20] [--rate 200] [--keep]\n");
            std::exit(2);
        }
    }
    return o;
}

#if defined(WBSIM_BIN) && defined(CCSIM_BIN)
using bench::Slurp;
using bench::Spawn;

using bench::WaitFor;

// One run of the queue timer.
struct Pass {
    int64_t at;         // steady ns
    int phase;          // 0 warm-up, 1 alarms off, 2 alarms on, 3 after
    double drainUs;
    size_t drained;
    double alarmsUs;
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch()).count(); }

int Run(const Options& opt) {
    char tmpl[] = "/tmp/mox-bench-alarms-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    if (!CreateConfigDatabases(dir, true, false).ok) return 1;
    std::vector<pid_t> boards;
    uint16_t port = 0;
    {
        Database db;
        if (!OpenDatabase(db, dir + "/ACDConfig.mdb", DbAccess::ReadWrite).ok() ||
            !Execute(db, "DELETE FROM ACD_VIREO_WALLBOARD").ok() || !Execute(db, "DELETE FROM ACD_WALLBOARD_ALARM").ok())
            return 1;
        for (int i = 0; i < 16; ++i) {
            const std::string address = Format("127.3.2.%d", i + 1);
            const std::string out = dir + "/wbsim-" + address + ".out";
            boards.push_back(Spawn({WBSIM_BIN, "--json", "--address", address, "--port", std::to_string(port),
                                    "--lines", i % 4 == 3 ? "1" : "2"},
                                   dir, out));
            std::string p = WaitFor(out, "listening on port (\\d+)");
            if (p.empty()) return 1;
            port = static_cast<uint16_t>(std::atoi(p.c_str()));
            // Twelve two-line boards and four one-line ones over the five groups, summaries on.
            if (DbStatus st = Execute(db,
                    "INSERT INTO ACD_VIREO_WALLBOARD (wallboard_key, group_key, title_on, title, type, ip_address, "
                    "summary, buzzar, parm_1, parm_2, parm_3, parm_4, parm_5, parm_6, active_wallboard) "
                    "VALUES (?, ?, 0, '', ?, ?, 1, 1, 113, 103, 101, 114, 110, 112, 1)",
                    {i + 1, 1000 + i % 5, i % 4 == 3 ? 2 : 1, address});
                !st) {
                std::fprintf(stderr, "cannot add board %d: %s\n", i + 1, st.description.c_str());
                return 1;
            }
        }
        CloseDatabase(db);
    }
    std::ofstream(dir + "/moxport.dat") << port;
    std::ofstream(dir + "/moxserver.ini") << "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n";
    if (chdir(dir.c_str()) != 0) return 1;
    // The server's UI log goes to standard output; keep this harness's own output readable.
    std::fflush(stdout);
    int saved = dup(1);
    FILE* ui = std::freopen((dir + "/ui.log").c_str(), "w", stdout);
    (void)ui;

    SystemClock clock;
    Server server(clock);
    if (StartApplication(server) != 0 || !StartServer(server)) return 1;
    std::atomic<int> phase{0};
    std::vector<Pass> passes;
    passes.reserve(static_cast<size_t>(opt.seconds * 2 + 100));
    // The queue timer's duty as the server runs it, each step timed.
    server.loop.SetTimer(kQueueTimerId, std::chrono::milliseconds(1000), [&] {
        NoteTimerMessage(server.clockStep, server.clock.NowSeconds());
        Pass p{NowNs(), phase.load(), 0, 0, 0};
        auto t0 = Steady::now();
        p.drained = Drain(server.queue, server.logs.ui, server.drainHandlers);
        auto t1 = Steady::now();
        TendJournal(server);
        auto t2 = Steady::now();
        EvaluateAlarms(server.wallboards);
        auto t3 = Steady::now();
        p.drainUs = std::chrono::duration<double, std::micro>(t1 - t0).count();
        p.alarmsUs = std::chrono::duration<double, std::micro>(t3 - t2).count();
        passes.push_back(p);
    });
    const std::string timeline = dir + "/timeline.txt";
    const double total = 3 + 2 * opt.seconds;
    pid_t cc = Spawn({CCSIM_BIN, "--port", std::to_string(server.linkThread.port.load()), "--config", "ACDConfig.mdb",
                      "flood", "--kind", "calls", "--rate", Format("%g", opt.rate), "--duration", Format("%g", total + 1),
                      "--window", "5000", "--ack-wait", "10", "--timeline", timeline},
                     dir, dir + "/ccsim.log");
    int64_t starts[4] = {NowNs(), 0, 0, 0};
    int status = 0;
    std::thread control([&] {
        std::this_thread::sleep_for(std::chrono::duration<double>(3));
        starts[1] = NowNs();
        phase = 1;
        std::this_thread::sleep_for(std::chrono::duration<double>(opt.seconds));
        // 32 alarms over the five groups of the boards: queue length, abandoned this hour,
        // offered this hour, available agents; half scroll message 5, half blink.
        server.loop.Call([&] {
            const int32_t figures[4] = {13, 3, 1, 10};
            for (int k = 0; k < 32; ++k) {
                AlarmSetting a;
                a.alarmKey = k;
                a.group = 1 + k % 5;
                a.figure = figures[k % 4];
                a.comparison = k % 3 == 2 ? 1 : 2;
                a.threshold = 1 + k % 3;
                a.messageKey = k % 2 == 0 ? 5 : kNoMessage;
                AddAlarm(server.wallboards, a);
            }
        }).wait();
        starts[2] = NowNs();
        phase = 2;
        std::this_thread::sleep_for(std::chrono::duration<double>(opt.seconds));
        starts[3] = NowNs();
        phase = 3;
        // ccsim ends its flood and sees its last records acknowledged before the exit closes the
        // link; an exit in the middle of the flood would leave records unacknowledged by design.
        waitpid(cc, &status, 0);
        server.loop.Post([&server] { RunExitPath(server); });
    });
    server.loop.Run();
    control.join();
    for (pid_t b : boards) kill(b, SIGTERM);
    for (pid_t b : boards) waitpid(b, nullptr, 0);
    std::fflush(stdout);
    dup2(saved, 1);

    // Calls the link took in each half, from ccsim's timeline of calls sent (the window keeps it
    // within 5000 records of what the server acknowledged).
    std::vector<std::pair<int64_t, double>> sent;
    {
        std::ifstream in(timeline);
        int64_t ns;
        double n;
        while (in >> ns >> n) sent.emplace_back(ns, n);
    }
    auto sentAt = [&](int64_t ns) {
        double v = 0;
        for (const auto& [t, n] : sent)
            if (t <= ns) v = n;
        return v;
    };
    std::printf("wallboard alarms: 16 boards (wbsim), ccsim flooding %g calls/s, %g s without alarms, %g s with 32\n",
                opt.rate, opt.seconds, opt.seconds);
    for (int ph = 1; ph <= 2; ++ph) {
        std::vector<double> drain, alarms;
        double drained = 0;
        for (const Pass& p : passes) {
            if (p.phase != ph) continue;
            drain.push_back(p.drainUs);
            alarms.push_back(p.alarmsUs);
            drained += static_cast<double>(p.drained);
        }
        const double secs = static_cast<double>(starts[ph + 1] - starts[ph]) / 1e9;
        const double calls = (sentAt(starts[ph + 1]) - sentAt(starts[ph])) / secs;
        std::printf("  %-15s %3zu passes: drain p50 %8.0f us p99 %8.0f us, %7.0f records drained/s; link %6.0f calls/s\n",
                    ph == 1 ? "alarms off" : "32 alarms on", drain.size(), Percentile(drain, 0.5), Percentile(drain, 0.99),
                    drained / secs, calls);
        if (ph == 2)
            std::printf("  EvaluateAlarms: p50 %.1f us, p99 %.1f us, max %.1f us; share of the UI thread's second "
                        "%.4f %% (p50), %.4f %% (p99)\n",
                        Percentile(alarms, 0.5), Percentile(alarms, 0.99), Percentile(alarms, 1.0),
                        Percentile(alarms, 0.5) / 1e4, Percentile(alarms, 0.99) / 1e4);
    }
    // ccsim's closing lines: what it sent and how fast the server acknowledged it.
    std::istringstream log(Slurp(dir + "/ccsim.log"));
    for (std::string line; std::getline(log, line);)
        if (line.rfind("flood: ", 0) == 0) std::printf("  ccsim %s\n", line.c_str());
    if (!opt.keep) {
        bench::RemoveTree(dir);
    } else {
        std::printf("  kept: %s\n", dir.c_str());
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    Options o = Parse(argc, argv);
#if defined(WBSIM_BIN) && defined(CCSIM_BIN)
    return Run(o);
#else
    (void)o;
    std::fprintf(stderr, "built without wbsim or ccsim\n");
    return 1;
#endif
}
