// The IP wallboards under live traffic: a real moxserver drives 16 simulated boards (wbsim)
// while ccsim plays the demonstration call centre and the boards' figures change every second.
// Reports the display packets delivered per second, the share of packets a board rejected, the
// time from a live-figure change to a board's screen showing it (50th and 99th percentile),
// the server's threads and file descriptors at their peak, and its CPU.
//
//   bench_wallboard_delivery [--seconds 60] [--unreachable 0] [--silent] [--call-rate 900] [--keep]
//
// --unreachable N puts N of the 16 boards (every other one first) on addresses where nothing
// listens: every connect is refused at once. With --silent a listener that never accepts
// stands there instead, so that every connect hangs until the server's connect time-out, as
// to a board that is switched off. The figures are those of the reachable boards.
//
// The change time is seen from outside: a client polls the request service's group figures
// every 10 ms and notes when each group's figures (QL, AL, AA, AN, AO, the ones the boards
// show) take a new value; a board's packet counts from the first poll that saw the values it
// shows. The poll makes the figures up to about 10 ms too small, never too large.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "config/config_create.h"
#include "db/database.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/socket.h"
#include "requests/exchange_client.h"
#include "requests/request_ids.h"

namespace {

using namespace mox;
using Figures = std::array<int, 5>;   // QL, AL, AA, AN, AO

struct Options {
    double seconds = 60;
    int unreachable = 0;
    double callRate = 900;   // calls per minute over the five groups
    bool silent = false;
    bool keep = false;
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
        else if (k == "--unreachable") o.unreachable = std::atoi(value().c_str());
        else if (k == "--call-rate") o.callRate = std::atof(value().c_str());
        else if (k == "--silent") o.silent = true;
        else if (k == "--keep") o.keep = true;
        else {
            std::fprintf(stderr, "usage: bench_wallboard_delivery [--seconds 60] [--unreachable 0] [--silent] [--call-rate 900] [--keep]\n");
            std::exit(2);
        }
    }
    o.unreachable = std::clamp(o.unreachable, 0, 16);
    return o;
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double Percentile(std::vector<int64_t> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return static_cast<double>(v[std::min(i, v.size() - 1)]);
}

#if defined(MOXSERVER_BIN) && defined(CCSIM_BIN) && defined(WBSIM_BIN)
using bench::Slurp;
using bench::Spawn;

using bench::WaitFor;

struct Board {
    std::string address;
    int group = 1;
    bool reachable = true;
    pid_t pid = -1;
    std::string out;
};

struct Onset {
    int64_t ms;
    Figures figures;
};

int Run(const Options& opt) {
    char tmpl[] = "/tmp/mox-bench-wb-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    if (!CreateConfigDatabases(dir, true, false).ok) {
        std::fprintf(stderr, "cannot create the configuration in %s\n", dir.c_str());
        return 1;
    }
    // 16 two-line boards over the five groups, showing five live figures and the end entry.
    std::vector<Board> boards(16);
    for (int i = 0; i < 16; ++i) boards[static_cast<size_t>(i)].group = 1 + i % 5;
    // The unreachable ones: every other board first (2, 4, ... 16), then the rest.
    for (int k = 0; k < opt.unreachable; ++k) boards[static_cast<size_t>(k < 8 ? 2 * k + 1 : 2 * (k - 8))].reachable = false;
    for (int i = 0; i < 16; ++i) {
        Board& b = boards[static_cast<size_t>(i)];
        b.address = Format(b.reachable ? "127.3.0.%d" : "127.3.1.%d", i + 1);
    }
    uint16_t port = 0;
    for (Board& b : boards) {
        if (!b.reachable) continue;
        b.out = dir + "/wbsim-" + b.address + ".out";
        b.pid = Spawn({WBSIM_BIN, "--json", "--address", b.address, "--port", std::to_string(port)}, dir, b.out);
        std::string p = WaitFor(b.out, "listening on port (\\d+)");
        if (p.empty()) {
            std::fprintf(stderr, "wbsim did not start on %s\n", b.address.c_str());
            return 1;
        }
        port = static_cast<uint16_t>(std::atoi(p.c_str()));
    }
    // Silent boards: a listener that never accepts, its one-place queue taken by a connection
    // of ours, so that the server's SYNs go unanswered.
    std::vector<UniqueFd> silent;
    for (const Board& b : boards) {
        if (b.reachable || !opt.silent) continue;
        silent.push_back(ListenTcp(b.address, port, 0));
        silent.push_back(ConnectTcp(b.address, port, std::chrono::milliseconds(1000)));
    }
    {
        Database db;
        if (!OpenDatabase(db, dir + "/ACDConfig.mdb", DbAccess::ReadWrite).ok() ||
            !Execute(db, "DELETE FROM ACD_VIREO_WALLBOARD").ok() ||
            // Figures only: no alarm message or scheduled message takes a board's screen.
            !Execute(db, "DELETE FROM ACD_WALLBOARD_ALARM").ok() || !Execute(db, "DELETE FROM ACD_WALLBOARD_SCHEDULE").ok())
            return 1;
        for (int i = 0; i < 16; ++i) {
            const Board& b = boards[static_cast<size_t>(i)];
            // A board that is not written is missing from the run, which its counts show.
            static_cast<void>(Execute(db,
                    "INSERT INTO ACD_VIREO_WALLBOARD (wallboard_key, group_key, title_on, title, type, ip_address, "
                    "summary, buzzar, parm_1, parm_2, parm_3, parm_4, parm_5, parm_6, active_wallboard) "
                    "VALUES (?, ?, 0, '', 1, ?, 0, 0, 113, 112, 110, 111, 108, 115, 1)",
                    {i + 1, 999 + b.group, b.address}));
        }
        CloseDatabase(db);
    }
    {
        std::FILE* f = std::fopen((dir + "/moxport.dat").c_str(), "w");
        std::fprintf(f, "%u", static_cast<unsigned>(port));
        std::fclose(f);
        f = std::fopen((dir + "/moxserver.ini").c_str(), "w");
        std::fprintf(f, "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n");
        std::fclose(f);
    }
    pid_t server = Spawn({MOXSERVER_BIN}, dir, dir + "/moxserver.out");
    std::string csPort = WaitFor(dir + "/moxserver.out", "Port Number: (\\d+)");
    std::string moxPort = WaitFor(dir + "/mox.log", "Request service listening on port (\\d+)");
    if (csPort.empty() || moxPort.empty()) {
        std::fprintf(stderr, "moxserver did not start; see %s\n", dir.c_str());
        kill(server, SIGKILL);
        return 1;
    }
    pid_t cc = Spawn({CCSIM_BIN, "--port", csPort, "--config", "ACDConfig.mdb", "generate", "--duration",
                      Format("%.0f", opt.seconds + 3), "--call-rate", Format("%.0f", opt.callRate), "--talk", "12",
                      "--wrap", "2", "--ring", "1", "--patience", "30", "--busy-rate", "60", "--busy-time", "8",
                      "--outgoing-rate", "60", "--no-sign-out", "--seed", "7"},
                     dir, dir + "/ccsim.out");

    // The live figures, polled every 10 ms; a sample of the server every 100 ms.
    std::array<std::vector<Onset>, 6> onsets;
    std::atomic<bool> stop{false};
    int peakThreads = 0, peakFds = 0;
    std::thread poller([&] {
        ExchangeClient client;
        if (ConnectExchange(client, "127.0.0.1", static_cast<uint16_t>(std::atoi(moxPort.c_str()))) != ExchangeStatus::Ok)
            return;
        std::vector<uint8_t> reply;
        int tick = 0;
        while (!stop) {
            uint32_t result = 1;
            if (Exchange(client, static_cast<uint32_t>(RequestId::GetSysLineRealTimeDataInfo), nullptr, 0, result, reply) !=
                ExchangeStatus::Ok)
                break;
            int64_t now = NowMs();
            for (size_t at = 1; result == 0 && at + 52 <= reply.size(); at += 52) {
                int g = reply[at + 9];
                if (g < 1 || g > 5) continue;
                Figures f{reply[at + 17], reply[at + 10], reply[at + 12], reply[at + 16], reply[at + 13]};
                auto& list = onsets[static_cast<size_t>(g)];
                if (list.empty() || list.back().figures != f) list.push_back({now, f});
            }
            if (++tick % 10 == 0) {
                peakThreads = std::max(peakThreads, bench::SampleProcess(server).threads);
                peakFds = std::max(peakFds, bench::OpenFds(server));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const int64_t warmEnd = NowMs() + 3000;   // the sign-ins of the start are not measured
    bench::ProcSample cpu0 = bench::SampleProcess(server);
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int64_t>(opt.seconds * 1000)));
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    bench::ProcSample cpu1 = bench::SampleProcess(server);
    const int64_t measureEnd = NowMs();
    stop = true;
    poller.join();
    kill(cc, SIGINT);
    waitpid(cc, nullptr, 0);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    for (Board& b : boards)
        if (b.pid > 0) kill(b.pid, SIGTERM);
    for (Board& b : boards)
        if (b.pid > 0) waitpid(b.pid, nullptr, 0);

    // Each board's packets against the figures' onsets.
    static const std::regex figure("([A-Z]{2}) *([0-9]+)");
    long packets = 0, bad = 0, unmatched = 0;
    std::vector<int64_t> latency;
    std::vector<std::pair<int64_t, std::string>> slowest;   // latency, board and time of day
    for (const Board& b : boards) {
        if (!b.reachable) continue;
        std::istringstream in(Slurp(b.out));
        std::string line;
        while (std::getline(in, line)) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_discarded() || j.value("kind", "") != "display") continue;
            int64_t ms = j.value("ms", int64_t{0});
            if (ms < warmEnd || ms > measureEnd) continue;
            if (!j.value("valid", false)) {
                ++bad;
                continue;
            }
            ++packets;
            std::map<std::string, int> shown;
            for (const auto& row : j["rows"]) {
                std::string text = row.get<std::string>();
                for (std::sregex_iterator it(text.begin(), text.end(), figure), end; it != end; ++it)
                    shown[(*it)[1]] = std::stoi((*it)[2]);
            }
            if (!shown.count("QL") || !shown.count("AO")) continue;   // not a figures screen
            Figures f{shown["QL"], shown["AL"], shown["AA"], shown["AN"], shown["AO"]};
            const auto& list = onsets[static_cast<size_t>(b.group)];
            // The latest onset of these figures that the poll saw before (or just after) the packet.
            const Onset* match = nullptr;
            for (const Onset& o : list) {
                if (o.ms > ms + 20) break;
                if (o.figures == f) match = &o;
            }
            if (!match) {
                ++unmatched;
                continue;
            }
            latency.push_back(std::max<int64_t>(0, ms - match->ms));
            slowest.emplace_back(latency.back(), b.address + " at " + FormatLocalTime(ms / 1000, "%H:%M:%S") +
                                                     Format(".%03d", static_cast<int>(ms % 1000)));
        }
    }
    double measured = static_cast<double>(measureEnd - warmEnd) / 1000.0;
    int reachable = static_cast<int>(std::count_if(boards.begin(), boards.end(), [](const Board& b) { return b.reachable; }));
    std::printf("boards: %d reachable, %d unreachable (%s); %.0f s measured\n", reachable, 16 - reachable,
                opt.silent ? "connects unanswered" : "connects refused", measured);
    std::printf("packets delivered: %ld (%.1f per second), rejected by a board: %ld (%.2f%%)\n", packets,
                static_cast<double>(packets) / measured, bad,
                packets + bad > 0 ? 100.0 * static_cast<double>(bad) / static_cast<double>(packets + bad) : 0.0);
    std::printf("change to screen: p50 %.0f ms, p99 %.0f ms, max %.0f ms over %zu figure screens (%ld not matched)\n",
                Percentile(latency, 0.5), Percentile(latency, 0.99), Percentile(latency, 1.0), latency.size(), unmatched);
    std::sort(slowest.rbegin(), slowest.rend());
    for (size_t i = 0; i < slowest.size() && i < 3; ++i)
        std::printf("  slowest: %lld ms, %s\n", static_cast<long long>(slowest[i].first), slowest[i].second.c_str());
    std::printf("server: peak threads %d, peak open files %d, CPU %.1f%% of one core\n", peakThreads, peakFds,
                100.0 * (cpu1.cpuSeconds - cpu0.cpuSeconds) / wall);
    std::string log = Slurp(dir + "/mox.log");
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    };
    std::printf("server log: %zu packets sent, %zu connects failed, %zu packets dropped\n", count("send() SUCCESS"),
                count("connect() SOCKET_ERROR"), count("packets on their way, packet dropped"));
    if (opt.keep)
        std::printf("kept: %s\n", dir.c_str());
    else
        bench::RemoveTree(dir);
    return bad == 0 ? 0 : 3;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    Options opt = Parse(argc, argv);
#if defined(MOXSERVER_BIN) && defined(CCSIM_BIN) && defined(WBSIM_BIN)
    return Run(opt);
#else
    (void)opt;
    std::fprintf(stderr, "bench_wallboard_delivery needs moxserver, ccsim and wbsim in the build\n");
    return 2;
#endif
}
