// The request service under load: concurrent clients asking for the figures of all groups
// (ID 51) over loopback while the link keeps the live-state lock busy. Reports requests per
// second, reply latency at the 50th and 99th percentile, and the link's intake with and
// without the clients.
//
//   bench_request_service [--clients 32] [--seconds 5] [--id 51] [--request-rate N]
//                         [--link-rate N] [--link-chunk 5] [--connect HOST:PORT] [--server FLOOD_RATE]
//
// In-process (the default): a live state of 50 groups, 400 signed-in agents and 200 lines is
// served by the real exchange service and dispatcher on 127.0.0.1; a link thread changes agent
// states under the live-state lock as fast as it can, as the link does with a flood of records.
// With --connect the clients ask a running moxserver instead. With --server the harness starts
// moxserver (demonstration configuration, in a temporary directory) and floods its link with
// ccsim at FLOOD_RATE records per second (0: as fast as the link takes them), first alone,
// then with the clients, and reports ccsim's intake figures for both.
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "config/config_create.h"
#include "live/agents.h"
#include "live/lines.h"
#include "platform/text.h"
#include "requests/exchange_client.h"
#include "requests/request_service.h"

namespace {

using namespace mox;
using SteadyClock = std::chrono::steady_clock;

struct Options {
    int clients = 32;
    double seconds = 5;
    uint32_t id = 51;
    std::string host = "127.0.0.1";
    uint16_t port = 0;  // 0: in-process
    bool server = false;   // run moxserver and ccsim
    std::string floodRate = "0";  // ccsim's records per second, 0 as fast as the link takes them
    double linkRate = 0;  // records per second, 0 flat out
    double requestRate = 0;  // requests per second of all clients together, 0 as fast as answered
    int linkChunk = 5;
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--clients") o.clients = std::atoi(v.c_str());
        else if (k == "--seconds") o.seconds = std::atof(v.c_str());
        else if (k == "--id") o.id = static_cast<uint32_t>(std::atoi(v.c_str()));
        else if (k == "--link-rate") o.linkRate = std::atof(v.c_str());
        else if (k == "--server") {
            o.server = true;
            o.floodRate = v;
        } else if (k == "--request-rate") o.requestRate = std::atof(v.c_str());
        else if (k == "--link-chunk") o.linkChunk = std::max(1, std::atoi(v.c_str()));
        else if (k == "--connect") {
            size_t colon = v.rfind(':');
            o.host = v.substr(0, colon);
            o.port = static_cast<uint16_t>(std::atoi(v.substr(colon + 1).c_str()));
        } else {
            std::fprintf(stderr, "unknown option %s\n", k.c_str());
            std::exit(2);
        }
    }
    return o;
}

void Populate(LiveState& live) {
    TimedLock lock(live.lock, wait::kLiveStateLink);
    for (int g = 1; g <= kGroupCount; ++g) {
        SetText(live.groups[g].name, "Group" + std::to_string(g));
        live.groups[g].staffed = 1;
    }
    for (int i = 1; i <= 400; ++i) {
        AgentRecord* a = CreateAgent(live, i, "Agent" + std::to_string(i));
        a->state = kAvailable;
        a->signedIn[1 + i % kGroupCount] = 1;
        a->signedIn[1 + (i * 7) % kGroupCount] = 1;
    }
    for (int i = 1; i <= 200; ++i) CreateLine(live, i, "Trunk" + std::to_string(i), 1 + i % kGroupCount, true);
}

// The link's side: chunks of records under the live-state lock, each record a state change of
// one agent with the group counters it moves, as the link decodes a chunk of up to 200 bytes
// (about five records) per lock. Flat out, or paced at a rate of records per second. Counts
// the records and how long each chunk waited for the lock.
struct LinkLoad {
    LiveState& live;
    const Options& o;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> records{0};
    std::mutex waitsMutex;
    std::vector<double> waitsUs;
    std::thread thread;

    LinkLoad(LiveState& l, const Options& opts) : live(l), o(opts) {
        thread = std::thread([this] {
            int32_t agent = 1;
            bool busy = true;
            uint64_t n = 0;
            auto start = SteadyClock::now();
            std::vector<double> waits;
            while (!stop.load(std::memory_order_relaxed)) {
                if (o.linkRate > 0)
                    std::this_thread::sleep_until(
                        start + std::chrono::duration_cast<SteadyClock::duration>(
                                    std::chrono::duration<double>(static_cast<double>(n) / o.linkRate)));
                auto t0 = SteadyClock::now();
                TimedLock lock(live.lock, wait::kLiveStateLink);
                waits.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - t0).count());
                if (!lock) continue;
                for (int i = 0; i < o.linkChunk; ++i) {
                    // Busy and wrap-up alternate: counters move, no call record is cut.
                    SetAgentState(live, agent, busy ? kBusy : kWrapUp, LocalNow(live));
                    if (++agent > 400) {
                        agent = 1;
                        busy = !busy;
                    }
                }
                lock.Release();
                n += static_cast<uint64_t>(o.linkChunk);
                records.fetch_add(static_cast<uint64_t>(o.linkChunk), std::memory_order_relaxed);
                if (waits.size() >= 4096) {
                    std::lock_guard lk(waitsMutex);
                    waitsUs.insert(waitsUs.end(), waits.begin(), waits.end());
                    waits.clear();
                }
            }
        });
    }
    ~LinkLoad() {
        stop = true;
        thread.join();
    }
    // Records per second over the next `seconds`, and the 99th percentile of the lock waits in ms.
    std::pair<double, double> Measure(double seconds) {
        {
            std::lock_guard lk(waitsMutex);
            waitsUs.clear();
        }
        uint64_t before = records.load();
        auto t0 = SteadyClock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        return Result(before, t0);
    }
    std::pair<double, double> Result(uint64_t before, SteadyClock::time_point t0) {
        double span = std::chrono::duration<double>(SteadyClock::now() - t0).count();
        double rate = static_cast<double>(records.load() - before) / span;
        std::lock_guard lk(waitsMutex);
        std::vector<double> w = waitsUs;
        std::sort(w.begin(), w.end());
        double p99 = w.empty() ? 0 : w[static_cast<size_t>(0.99 * static_cast<double>(w.size() - 1))] / 1000.0;
        return {rate, p99};
    }
    void ClearWaits() {
        std::lock_guard lk(waitsMutex);
        waitsUs.clear();
    }
};

struct ClientResult {
    std::vector<double> latenciesUs;
    uint64_t failures = 0;
    bool broken = false;
};

void RunClients(const Options& o, uint16_t port, double& rps, double& p50, double& p99, uint64_t& failures) {
    std::vector<ClientResult> results(static_cast<size_t>(o.clients));
    std::vector<std::thread> threads;
    std::atomic<bool> go{false};
    auto end = SteadyClock::now() + std::chrono::milliseconds(200) +
               std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(o.seconds));
    for (int c = 0; c < o.clients; ++c) {
        threads.emplace_back([&, c] {
            ClientResult& r = results[static_cast<size_t>(c)];
            r.latenciesUs.reserve(1 << 20);
            ExchangeClient client;
            if (ConnectExchange(client, o.host, port) != ExchangeStatus::Ok) {
                r.broken = true;
                return;
            }
            while (!go.load()) std::this_thread::yield();
            std::vector<uint8_t> reply;
            uint8_t group = 1;
            const double perClient = o.requestRate / o.clients;
            auto begin = SteadyClock::now();
            uint64_t sent = 0;
            while (SteadyClock::now() < end) {
                if (perClient > 0)
                    std::this_thread::sleep_until(begin + std::chrono::duration_cast<SteadyClock::duration>(
                                                              std::chrono::duration<double>(sent++ / perClient)));
                uint32_t result = 1;
                auto t0 = SteadyClock::now();
                ExchangeStatus s = Exchange(client, o.id, &group, o.id == 51 || o.id == 52 ? 0 : 1, result, reply);
                auto t1 = SteadyClock::now();
                if (s != ExchangeStatus::Ok) {
                    r.broken = true;
                    return;
                }
                if (result != 0) ++r.failures;
                r.latenciesUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto start = SteadyClock::now();
    go = true;
    for (auto& t : threads) t.join();
    double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
    std::vector<double> all;
    failures = 0;
    for (auto& r : results) {
        if (r.broken) std::fprintf(stderr, "a client lost its connection\n");
        all.insert(all.end(), r.latenciesUs.begin(), r.latenciesUs.end());
        failures += r.failures;
    }
    std::sort(all.begin(), all.end());
    rps = static_cast<double>(all.size()) / elapsed;
    auto pct = [&](double p) { return all.empty() ? 0.0 : all[static_cast<size_t>(p * static_cast<double>(all.size() - 1))]; };
    p50 = pct(0.50) / 1000.0;
    p99 = pct(0.99) / 1000.0;
}

#if defined(MOXSERVER_BIN) && defined(CCSIM_BIN)
using mox::bench::Slurp;
using mox::bench::Spawn;

// The first number after `key` in the file, waiting for it to appear.
std::string WaitForNumber(const std::string& path, const std::string& key) {
    std::smatch m;
    for (int i = 0; i < 200; ++i) {
        std::string text = Slurp(path);
        if (std::regex_search(text, m, std::regex(key + "(\\d+)"))) return m[1];
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
}

std::string FloodLine(const std::string& path) {
    std::smatch m;
    std::string text = Slurp(path);
    return std::regex_search(text, m, std::regex("flood: [^\n]*")) ? m[0].str() : "(no flood line: see " + path + ")";
}

int RunWithServer(Options& o) {
    char tmpl[] = "/tmp/mox-request-bench-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    if (!CreateConfigDatabases(dir, true, true).ok) return 1;
    std::ofstream(dir + "/moxserver.ini") << "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n";
    pid_t server = Spawn({MOXSERVER_BIN}, dir, dir + "/moxserver.out");
    std::string csPort = WaitForNumber(dir + "/moxserver.out", "Port Number: ");
    std::string moxPort = WaitForNumber(dir + "/mox.log", "Request service listening on port ");
    if (csPort.empty() || moxPort.empty()) {
        std::fprintf(stderr, "the server did not start (see %s)\n", dir.c_str());
        kill(server, SIGKILL);
        return 1;
    }
    const std::string seconds = std::to_string(o.seconds + 1);
    auto flood = [&](const char* out) {
        return Spawn({CCSIM_BIN, "--port", csPort, "--agents", "200", "--groups", "50", "flood", "--duration", seconds,
                      "--rate", o.floodRate, "--report", seconds},
                     dir, dir + "/" + out);
    };
    pid_t alone = flood("ccsim-alone.out");
    waitpid(alone, nullptr, 0);
    pid_t busy = flood("ccsim-clients.out");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double rps = 0, p50 = 0, p99 = 0;
    uint64_t failures = 0;
    RunClients(o, static_cast<uint16_t>(std::stoi(moxPort)), rps, p50, p99, failures);
    waitpid(busy, nullptr, 0);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    std::printf("ID %u, %d clients, moxserver with ccsim flooding its link (rate %s)\n", o.id, o.clients,
                o.floodRate.c_str());
    std::printf("  requests: %.0f requests/s, latency p50 %.3f ms, p99 %.3f ms, %llu failures\n", rps, p50, p99,
                static_cast<unsigned long long>(failures));
    std::printf("  link alone:        %s\n", FloodLine(dir + "/ccsim-alone.out").c_str());
    std::printf("  link with clients: %s\n", FloodLine(dir + "/ccsim-clients.out").c_str());
    std::filesystem::remove_all(dir);
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    Options o = Parse(argc, argv);
    double rps = 0, p50 = 0, p99 = 0;
    uint64_t failures = 0;
    if (o.server) {
#if defined(MOXSERVER_BIN) && defined(CCSIM_BIN)
        return RunWithServer(o);
#else
        std::fprintf(stderr, "built without moxserver or ccsim\n");
        return 2;
#endif
    }
    if (o.port != 0) {
        RunClients(o, o.port, rps, p50, p99, failures);
        std::printf("ID %u, %d clients, %s:%u: %.0f requests/s, latency p50 %.3f ms, p99 %.3f ms, %llu failures\n", o.id,
                    o.clients, o.host.c_str(), static_cast<unsigned>(o.port), rps, p50, p99,
                    static_cast<unsigned long long>(failures));
        return 0;
    }

    SystemClock clock;
    Logs logs(clock);
    PendingQueue queue;
    LiveState live(clock, queue, logs);
    Populate(live);
    RequestContext ctx(live);
    ctx.version = "bench";
    ctx.writeOut = [](const std::string&) {};
    RequestService service;
    ExchangeOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    if (!StartRequestService(service, ctx, logs, options)) {
        std::fprintf(stderr, "cannot start the request service\n");
        return 1;
    }
    uint16_t port = RequestServicePort(service);

    LinkLoad link(live, o);
    auto [alone, aloneWaitP99] = link.Measure(o.seconds);
    link.ClearWaits();
    uint64_t before = link.records.load();
    auto t0 = SteadyClock::now();
    RunClients(o, port, rps, p50, p99, failures);
    auto [together, togetherWaitP99] = link.Result(before, t0);

    std::printf("ID %u, %d clients, in-process service on 127.0.0.1:%u, link %s in chunks of %d records\n", o.id,
                o.clients, static_cast<unsigned>(port),
                o.linkRate > 0 ? ("paced at " + std::to_string(static_cast<long>(o.linkRate)) + " records/s").c_str()
                               : "flat out",
                o.linkChunk);
    std::printf("  requests: %.0f requests/s, latency p50 %.3f ms, p99 %.3f ms, %llu failures\n", rps, p50, p99,
                static_cast<unsigned long long>(failures));
    std::printf("  link intake: %.0f records/s alone, %.0f records/s with the clients (%.1f%% lower)\n", alone, together,
                alone > 0 ? 100.0 * (alone - together) / alone : 0.0);
    std::printf("  link's wait for the live-state lock, p99: %.3f ms alone, %.3f ms with the clients\n", aloneWaitP99,
                togetherWaitP99);
    return 0;
}
