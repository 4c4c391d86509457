// The request service under load, side by side with a minimal server measured in the same run.
//
//   bench_request_service [--clients 1,32,128] [--seconds 5] [--id 51] [--split-cores] [--client-loops N]
//                         [--workers N]
//   bench_request_service --server [--clients 0,1,32,128] [--seconds 5] [--batch 65536] [--repeat 1]
//                         [--moxserver PATH] [--split-cores] [--reference] [--client-loops N] [--workers N]
//
// The clients, the same for both servers: each connection asks in a closed loop (one request,
// its whole reply, the next), and the connections are shared among a few client threads (one
// per 8 connections unless --client-loops says otherwise) that each wait on theirs in one epoll
// loop. Real clients run on machines of their own; these share the machine with the server, so
// they are kept lean, and --split-cores keeps them on the upper half of the cores and everything
// else (the server's threads, the link load, moxserver and ccsim) on the lower half.
//
// In-process (the default): for each number of clients, first a minimal thread-per-connection
// server written here (it answers every frame with a canned reply of the size of ID 51's), then
// the real exchange service and dispatcher over a live state of 50 groups, 400 signed-in agents
// and 200 lines, while a link thread changes agent states flat out in passes of records under
// the live-state lock and publishes after each pass, as the link does.
//
// With --server the harness runs moxserver (demonstration configuration, in a temporary
// directory it removes, with a "Pending Limit" far above what a flood queues, so that the link
// is never held back for the drain; a run where it was is marked) and floods its link with
// ccsim --batch, once with no request clients and once with each other number of clients asking
// for ID 51 all the while, and reports ccsim's intake beside the drop against the run without
// clients. With --repeat the rounds over the client counts are repeated and the medians
// reported, since a loaded machine makes single runs noisy. --reference floods once more beside
// the same clients asking the minimal server instead: the drop then is what sharing the machine
// costs the link, whatever the server.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "config/config_create.h"
#include "live/agents.h"
#include "live/lines.h"
#include "live/live_snapshot.h"
#include "platform/text.h"
#include "requests/exchange_protocol.h"
#include "requests/request_service.h"

namespace {

using namespace mox;
using SteadyClock = std::chrono::steady_clock;

struct Options {
    std::vector<int> clients;
    double seconds = 5;
    uint32_t id = 51;
    bool server = false;
    std::string batch = "65536";
    int linkChunk = 300;  // records of one link pass: 64 reads of 200 bytes
    int repeat = 1;       // --server: rounds over the client counts; medians are reported
    std::string moxserver;  // --server: this moxserver in place of the one built beside
    bool splitCores = false;  // --server: clients on half the cores, server and ccsim on the other
    bool reference = false;   // --server: each flood also beside the minimal server's clients
    int clientLoops = 0;      // threads the clients' connections are shared among; 0: one per 8
    int workers = -1;         // the service's worker threads ("Request Workers"); -1 its default
};

std::vector<int> ParseList(const std::string& v) {
    std::vector<int> out;
    size_t at = 0;
    while (at <= v.size()) {
        size_t comma = v.find(',', at);
        out.push_back(std::atoi(v.substr(at, comma - at).c_str()));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string k = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", k.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (k == "--clients") o.clients = ParseList(value());
        else if (k == "--seconds") o.seconds = std::atof(value().c_str());
        else if (k == "--id") o.id = static_cast<uint32_t>(std::atoi(value().c_str()));
        else if (k == "--server") o.server = true;
        else if (k == "--batch") o.batch = value();
        else if (k == "--link-chunk") o.linkChunk = std::max(1, std::atoi(value().c_str()));
        else if (k == "--repeat") o.repeat = std::max(1, std::atoi(value().c_str()));
        else if (k == "--moxserver") o.moxserver = value();
        else if (k == "--split-cores") o.splitCores = true;
        else if (k == "--reference") o.reference = true;
        else if (k == "--workers") o.workers = std::max(0, std::atoi(value().c_str()));
        else if (k == "--client-loops") o.clientLoops = std::max(0, std::atoi(value().c_str()));
        else {
            std::fprintf(stderr, "unknown option %s\n", k.c_str());
            std::exit(2);
        }
    }
    if (o.clients.empty()) o.clients = o.server ? std::vector<int>{0, 1, 32, 128} : std::vector<int>{1, 32, 128};
    return o;
}

int ConnectLoopback(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool SendWhole(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// ---- The minimal server: a thread per connection, a canned reply for every frame. ----

struct MinimalServer {
    int listenFd = -1;
    uint16_t port = 0;
    std::atomic<bool> stop{false};
    std::thread acceptor;
    std::mutex m;
    std::vector<std::thread> connections;
    std::vector<int> fds;
    std::vector<uint8_t> canned;

    explicit MinimalServer(size_t replyData) {
        canned.assign(kFrameHeaderBytes + replyData, 0);
        PutU32(canned.data(), static_cast<uint32_t>(4 + replyData));
        canned[kFrameHeaderBytes] = 50;
        listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd, 1024) != 0 ||
            ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            std::perror("minimal server");
            std::exit(1);
        }
        port = ntohs(a.sin_port);
        acceptor = std::thread([this] {
            for (;;) {
                int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0 || stop) {
                    if (fd >= 0) ::close(fd);
                    return;
                }
                int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                std::lock_guard g(m);
                fds.push_back(fd);
                connections.emplace_back([this, fd] { Serve(fd); });
            }
        });
    }
    void Serve(int fd) {
        // The same priority as the service's connection threads, so that both cost the link
        // the same share of the cores.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()),
                      ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())) + kRequestConnectionNice);
        std::vector<uint8_t> in(65536), out;
        size_t have = 0;
        for (;;) {
            ssize_t n = ::recv(fd, in.data() + have, in.size() - have, 0);
            if (n <= 0) return;
            have += static_cast<size_t>(n);
            size_t at = 0;
            out.clear();
            while (have - at >= 4 && have - at >= 4 + GetU32(in.data() + at)) {
                at += 4 + GetU32(in.data() + at);
                out.insert(out.end(), canned.begin(), canned.end());
            }
            if (!out.empty() && !SendWhole(fd, out.data(), out.size())) return;
            have -= at;
            std::memmove(in.data(), in.data() + at, have);
        }
    }
    ~MinimalServer() {
        stop = true;
        ::shutdown(listenFd, SHUT_RDWR);
        acceptor.join();
        std::lock_guard g(m);
        for (int fd : fds) ::shutdown(fd, SHUT_RDWR);
        for (auto& t : connections) t.join();
        for (int fd : fds) ::close(fd);
        ::close(listenFd);
    }
};

// ---- The clients. ----

struct ClientFigures {
    double rps = 0, p50 = 0, p99 = 0;
    uint64_t failures = 0;
    int broken = 0;
};

// The cores of the upper (or lower) half of the machine.
cpu_set_t HalfOfTheCores(bool upper) {
    cpu_set_t set;
    CPU_ZERO(&set);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    for (long c = upper ? n / 2 : 0; c < (upper ? n : n / 2); ++c) CPU_SET(static_cast<int>(c), &set);
    return set;
}

bool gClientsOnUpperCores = false;
int gClientLoops = 0;  // --client-loops; 0: one loop per 8 connections, at least one
int gWorkers = -1;     // --workers: the service's workers ("Request Workers"); -1 its default

// One connection of a client loop: one request on its way at a time, its reply gathered.
struct ClientConnection {
    int fd = -1;
    size_t have = 0;
    SteadyClock::time_point sentAt;
    std::vector<uint8_t> in;
};

// `clients` connections, each asking for `id` in a closed loop for `seconds`: a request, its
// whole reply, the next. The connections are shared among a few threads that each wait on
// theirs with one epoll loop, so that the clients cost the machine little beside the server.
ClientFigures RunClients(int clients, uint16_t port, uint32_t id, double seconds) {
    ClientFigures f;
    if (clients == 0) return f;
    const int loops = std::clamp(gClientLoops > 0 ? gClientLoops : (clients + 7) / 8, 1, clients);
    std::vector<std::vector<float>> latencies(static_cast<size_t>(loops));
    std::vector<uint64_t> failures(static_cast<size_t>(loops), 0);
    std::atomic<int> broken{0}, ready{0};
    std::atomic<bool> go{false};
    SteadyClock::time_point end;
    std::vector<std::thread> threads;
    std::vector<uint8_t> request;
    uint8_t group = 1;
    AppendFrame(request, id, &group, id == 51 || id == 52 ? 0 : 1);
    for (int l = 0; l < loops; ++l) {
        threads.emplace_back([&, l] {
            if (gClientsOnUpperCores) {
                cpu_set_t upper = HalfOfTheCores(true);
                pthread_setaffinity_np(pthread_self(), sizeof upper, &upper);
            }
            auto& lat = latencies[static_cast<size_t>(l)];
            lat.reserve(1 << 22);
            const int ep = ::epoll_create1(EPOLL_CLOEXEC);
            std::vector<ClientConnection> conns;
            for (int c = l; c < clients; c += loops) {
                ClientConnection cc;
                cc.fd = ConnectLoopback(port);
                if (cc.fd < 0) {
                    ++broken;
                    continue;
                }
                cc.in.resize(65536);
                conns.push_back(std::move(cc));
            }
            for (size_t i = 0; i < conns.size(); ++i) {
                epoll_event ev{};
                ev.events = EPOLLIN;
                ev.data.u64 = i;
                ::epoll_ctl(ep, EPOLL_CTL_ADD, conns[i].fd, &ev);
            }
            ready.fetch_add(1);
            while (!go.load()) std::this_thread::yield();
            size_t open = 0;
            for (ClientConnection& c : conns) {
                c.sentAt = SteadyClock::now();
                if (SendWhole(c.fd, request.data(), request.size())) {
                    ++open;
                } else {
                    ++broken;
                    ::close(c.fd);
                    c.fd = -1;
                }
            }
            epoll_event events[64];
            while (open > 0) {
                int n = ::epoll_wait(ep, events, 64, 100);
                if (n < 0 && errno != EINTR) break;
                const auto now = SteadyClock::now();
                for (int k = 0; k < n; ++k) {
                    ClientConnection& c = conns[events[k].data.u64];
                    if (c.fd < 0) continue;
                    ssize_t r = ::recv(c.fd, c.in.data() + c.have, c.in.size() - c.have, MSG_DONTWAIT);
                    if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                    if (r <= 0) {
                        ++broken;
                        ::close(c.fd);
                        c.fd = -1;
                        --open;
                        continue;
                    }
                    c.have += static_cast<size_t>(r);
                    if (c.have < 8 || c.have < 4 + GetU32(c.in.data())) continue;
                    if (GetU32(c.in.data() + 4) != 0) ++failures[static_cast<size_t>(l)];
                    lat.push_back(std::chrono::duration<float, std::micro>(now - c.sentAt).count());
                    c.have = 0;
                    if (now >= end) {
                        ::close(c.fd);
                        c.fd = -1;
                        --open;
                        continue;
                    }
                    c.sentAt = now;
                    if (!SendWhole(c.fd, request.data(), request.size())) {
                        ++broken;
                        ::close(c.fd);
                        c.fd = -1;
                        --open;
                    }
                }
                if (SteadyClock::now() >= end + std::chrono::seconds(2)) break;  // a reply that never comes
            }
            for (ClientConnection& c : conns)
                if (c.fd >= 0) ::close(c.fd);
            ::close(ep);
        });
    }
    while (ready.load() < loops) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto start = SteadyClock::now();
    end = start + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
    go = true;
    for (auto& t : threads) t.join();
    double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
    std::vector<float> all;
    for (size_t l = 0; l < latencies.size(); ++l) {
        all.insert(all.end(), latencies[l].begin(), latencies[l].end());
        f.failures += failures[l];
    }
    std::sort(all.begin(), all.end());
    f.rps = static_cast<double>(all.size()) / elapsed;
    auto pct = [&](double p) {
        return all.empty() ? 0.0 : static_cast<double>(all[static_cast<size_t>(p * static_cast<double>(all.size() - 1))]);
    };
    f.p50 = pct(0.50) / 1000.0;
    f.p99 = pct(0.99) / 1000.0;
    f.broken = broken.load();
    return f;
}

// ---- In-process: the real service over a live state that a link thread keeps busy. ----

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
    PublishLiveSnapshot(live);
}

// Passes of agent state changes under the live-state lock, flat out, each published.
struct LinkLoad {
    LiveState& live;
    int chunk;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> records{0};
    std::atomic<uint64_t> cpuNs{0};  // the link thread's CPU time, as of its last pass
    std::thread thread;

    // What the link got done: records per second of the run, and the CPU time one record took
    // on the link's thread. The first falls when others take the link's cores; the second
    // rises only when the link itself works slower (a lock or a cache line it shares).
    struct Rate {
        double perSecond = 0;
        double cpuNsPerRecord = 0;
    };

    LinkLoad(LiveState& l, int c) : live(l), chunk(c) {
        thread = std::thread([this] {
            int32_t agent = 1;
            bool busy = true;
            while (!stop.load(std::memory_order_relaxed)) {
                TimedLock lock(live.lock, wait::kLiveStateLink);
                if (!lock) continue;
                for (int i = 0; i < chunk; ++i) {
                    // Busy and wrap-up alternate: counters move, no call record is cut.
                    SetAgentState(live, agent, busy ? kBusy : kWrapUp, LocalNow(live));
                    if (++agent > 400) {
                        agent = 1;
                        busy = !busy;
                    }
                }
                PublishLiveSnapshot(live);
                lock.Release();
                timespec ts{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
                cpuNs.store(static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec),
                            std::memory_order_relaxed);
                records.fetch_add(static_cast<uint64_t>(chunk), std::memory_order_relaxed);
            }
        });
    }
    ~LinkLoad() {
        stop = true;
        thread.join();
    }
    Rate RateOver(const std::function<void()>& during) {
        const uint64_t before = records.load(), cpuBefore = cpuNs.load();
        auto t0 = SteadyClock::now();
        during();
        const double n = static_cast<double>(records.load() - before);
        Rate r;
        r.perSecond = n / std::chrono::duration<double>(SteadyClock::now() - t0).count();
        r.cpuNsPerRecord = n > 0 ? static_cast<double>(cpuNs.load() - cpuBefore) / n : 0;
        return r;
    }
};

int RunInProcess(const Options& o) {
    SystemClock clock;
    Logs logs(clock);
    logs.ui.echoStdout = false;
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
    options.maxConnections = 1024;
    options.maxPerAddress = 1024;
    options.connectionNice = kRequestConnectionNice;  // as the server runs it
    if (o.workers >= 0) options.workers = o.workers;
    if (!StartRequestService(service, ctx, logs, options)) {
        std::fprintf(stderr, "cannot start the request service\n");
        return 1;
    }
    const uint16_t port = RequestServicePort(service);
    MinimalServer minimal(2601);

    std::printf("ID %u over loopback, %.1f s per run; the link changes agent states flat out in passes of %d records, "
                "each published\n",
                o.id, o.seconds, o.linkChunk);
    std::printf("| clients | minimal server req/s | p99 ms | link drop beside it | request service req/s | p99 ms | "
                "ratio | link drop beside it | link CPU ns/record alone / minimal / service | process CPU us/request minimal / "
                "service |\n|---|---|---|---|---|---|---|---|---|---|\n");
    for (int clients : o.clients) {
        // Both servers are measured while the link is busy, and the link's intake beside each
        // is set against its intake alone: what the minimal server costs the link is what
        // sharing the machine's cores costs, the rest is the service's own.
        LinkLoad link(live, o.linkChunk);
        const LinkLoad::Rate alone =
            link.RateOver([&] { std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds)); });
        ClientFigures base, svc;
        // The process's CPU time per request (clients and link load included, the same beside
        // both servers): what a request costs the machine, however busy the machine is otherwise.
        auto cpuPerRequest = [](const std::function<void()>& run, const ClientFigures& f, double secs) {
            rusage a{}, b{};
            getrusage(RUSAGE_SELF, &a);
            run();
            getrusage(RUSAGE_SELF, &b);
            auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
            const double spent = us(b.ru_utime) + us(b.ru_stime) - us(a.ru_utime) - us(a.ru_stime);
            return f.rps > 0 ? spent / (f.rps * secs) : 0.0;
        };
        double baseCpu = 0, svcCpu = 0;
        const LinkLoad::Rate besideBase = link.RateOver([&] {
            baseCpu = cpuPerRequest([&] { base = RunClients(clients, minimal.port, o.id, o.seconds); }, base, o.seconds);
        });
        const LinkLoad::Rate besideSvc = link.RateOver([&] {
            svcCpu = cpuPerRequest([&] { svc = RunClients(clients, port, o.id, o.seconds); }, svc, o.seconds);
        });
        auto drop = [&](const LinkLoad::Rate& beside) {
            return alone.perSecond > 0 ? 100.0 * (alone.perSecond - beside.perSecond) / alone.perSecond : 0.0;
        };
        std::printf("| %d | %.0f | %.3f | %.1f%% | %.0f | %.3f | %.2f | %.1f%% | %.0f / %.0f / %.0f | %.1f / %.1f |\n",
                    clients, base.rps, base.p99, drop(besideBase), svc.rps, svc.p99, base.rps > 0 ? svc.rps / base.rps : 0.0,
                    drop(besideSvc), alone.cpuNsPerRecord, besideBase.cpuNsPerRecord, besideSvc.cpuNsPerRecord, baseCpu, svcCpu);
        std::printf("  %d clients: request service %.0f requests/s (p99 %.3f ms), minimal server %.0f requests/s (p99 "
                    "%.3f ms): %.2f of it; link %.0f records/s alone, %.1f%% lower beside the service, %.1f%% beside the "
                    "minimal server; link CPU per record %.0f ns alone, %.0f beside the service, %.0f beside the minimal "
                    "server\n",
                    clients, svc.rps, svc.p99, base.rps, base.p99, base.rps > 0 ? svc.rps / base.rps : 0.0,
                    alone.perSecond, drop(besideSvc), drop(besideBase), alone.cpuNsPerRecord, besideSvc.cpuNsPerRecord,
                    besideBase.cpuNsPerRecord);
        if (svc.failures || svc.broken || base.broken)
            std::printf("  (%llu failed replies, %d lost connections)\n", static_cast<unsigned long long>(svc.failures),
                        svc.broken + base.broken);
        std::fflush(stdout);
    }
    return 0;
}

// ---- With the real server and ccsim. ----

#if defined(MOXSERVER_BIN) && defined(CCSIM_BIN)
using mox::bench::Slurp;
using mox::bench::Spawn;
using mox::bench::WaitFor;

double FloodRate(const std::string& path, std::string* line) {
    std::smatch m;
    std::string text = Slurp(path);
    if (!std::regex_search(text, m, std::regex("flood: [^\n]*: ([0-9.]+) records/s[^\n]*"))) {
        *line = "(no flood line: see " + path + ")";
        return 0;
    }
    *line = m[0].str();
    return std::atof(m[1].str().c_str());
}

// The server's "Pending Limit": a flood of a few seconds queues a few million records at most.
constexpr uint32_t kBenchPendingLimit = 50000000;

// A moxserver of its own in a temporary directory, removed when it ends.
struct ServerRun {
    std::string dir;
    pid_t pid = -1;
    std::string csPort, moxPort;

    bool Start(const std::string& binary) {
        char tmpl[] = "/tmp/mox-request-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        if (!CreateConfigDatabases(dir, true, true).ok) return false;
        std::ofstream(dir + "/moxserver.ini") << "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n"
                                              << "Request Connection Limit=1024\nRequest Connections Per Address=1024\n"
                                              // Far above what a flood queues: the link is never held back
                                              // for the drain, so the run measures the link itself.
                                              << "Pending Limit=" << kBenchPendingLimit << "\n";
        if (gWorkers >= 0) std::ofstream(dir + "/moxserver.ini", std::ios::app) << "Request Workers=" << gWorkers << "\n";
        pid = Spawn({binary}, dir, dir + "/moxserver.out");
        csPort = WaitFor(dir + "/moxserver.out", "Port Number: (\\d+)");
        moxPort = WaitFor(dir + "/mox.log", "Request service listening on port (\\d+)");
        return !csPort.empty() && !moxPort.empty();
    }
    ~ServerRun() {
        if (pid > 0) {
            // The exit path is not measured here: a server still draining after 3 s is killed.
            kill(pid, SIGTERM);
            bool exited = false;
            for (int i = 0; i < 150 && !exited; ++i) {
                exited = waitpid(pid, nullptr, WNOHANG) == pid;
                if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!exited) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
};

int gHeldBackRuns = 0;  // floods in which the server held its link back

struct FloodRun {
    double intake = 0;
    ClientFigures clients;
    double referenceIntake = 0;  // beside the same clients asking the minimal server
};

// One flood of a fresh server with `clients` asking meanwhile.
// `minimalPort` not 0: the clients ask the minimal server on that port instead of moxserver.
bool Flood(const Options& o, int clients, FloodRun& run, uint16_t minimalPort = 0) {
    ServerRun server;
    if (!server.Start(o.moxserver.empty() ? std::string(MOXSERVER_BIN) : o.moxserver)) {
        std::fprintf(stderr, "the server did not start (see %s)\n", server.dir.c_str());
        server.dir.clear();
        return false;
    }
    const std::string seconds = std::to_string(o.seconds);
    const std::string out = server.dir + "/ccsim.out";
    pid_t cc = Spawn({CCSIM_BIN, "--port", server.csPort, "--batch", o.batch, "flood", "--duration", seconds, "--window",
                      "20000", "--report", seconds},
                     server.dir, out);
    // The clients start with the flood and end before it does.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const uint16_t port = minimalPort != 0 ? minimalPort : static_cast<uint16_t>(std::stoi(server.moxPort));
    ClientFigures f = RunClients(clients, port, o.id, std::max(0.5, o.seconds - 0.8));
    waitpid(cc, nullptr, 0);
    std::string line;
    const double intake = FloodRate(out, &line);
    // A link held back for the drain measures the drain, not the link: such a run is marked.
    if (Slurp(server.dir + "/mox.log").find("Pending Limit reached") != std::string::npos) {
        line += " [Pending Limit reached: the link was held back]";
        ++gHeldBackRuns;
    }
    if (minimalPort != 0) {
        run.referenceIntake = intake;
        std::printf("  %3d clients of the minimal server: %s; %.0f requests/s\n", clients, line.c_str(), f.rps);
        std::fflush(stdout);
        return true;
    }
    run.intake = intake;
    run.clients = f;
    std::printf("  %3d clients: %s", clients, line.c_str());
    if (clients > 0) std::printf("; %.0f requests/s, p99 %.3f ms", run.clients.rps, run.clients.p99);
    if (run.clients.failures || run.clients.broken)
        std::printf(" (%llu failed replies, %d lost connections)", static_cast<unsigned long long>(run.clients.failures),
                    run.clients.broken);
    std::printf("\n");
    std::fflush(stdout);
    return true;
}

template <class F>
double Median(const std::vector<FloodRun>& runs, F f) {
    std::vector<double> v;
    for (const FloodRun& r : runs) v.push_back(f(r));
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Each run has a server of its own, so that the backlog one flood leaves for the drain never
// slows the next.
int RunWithServer(const Options& o) {
    std::printf("moxserver's link flooded by ccsim --batch %s for %.1f s per run (a fresh server each run), %d round(s); "
                "request clients ask for ID %u meanwhile\n",
                o.batch.c_str(), o.seconds, o.repeat, o.id);
    if (o.splitCores) std::printf("clients on the upper half of the cores, moxserver and ccsim on the lower half\n");
    std::unique_ptr<MinimalServer> minimal;
    if (o.reference) minimal = std::make_unique<MinimalServer>(2601);
    std::vector<std::vector<FloodRun>> runs(o.clients.size());
    for (int round = 0; round < o.repeat; ++round)
        for (size_t i = 0; i < o.clients.size(); ++i) {
            FloodRun r;
            if (!Flood(o, o.clients[i], r)) return 1;
            if (minimal && o.clients[i] > 0 && !Flood(o, o.clients[i], r, minimal->port)) return 1;
            runs[i].push_back(r);
        }
    double base = 0;
    for (size_t i = 0; i < o.clients.size(); ++i)
        if (o.clients[i] == 0) base = Median(runs[i], [](const FloodRun& r) { return r.intake; });
    std::printf("medians:\n| clients | link intake rec/s | drop against 0 clients | requests/s | p99 ms | drop beside "
                "the minimal server's clients |\n|---|---|---|---|---|---|\n");
    for (size_t i = 0; i < o.clients.size(); ++i) {
        const double intake = Median(runs[i], [](const FloodRun& r) { return r.intake; });
        if (o.clients[i] == 0) {
            std::printf("| 0 | %.0f | - | - | - | - |\n", intake);
            continue;
        }
        const double reference = Median(runs[i], [](const FloodRun& r) { return r.referenceIntake; });
        char beside[32] = "-";
        if (o.reference && base > 0) std::snprintf(beside, sizeof beside, "%.1f%%", 100.0 * (base - reference) / base);
        std::printf("| %d | %.0f | %.1f%% | %.0f | %.3f | %s |\n", o.clients[i], intake,
                    base > 0 ? 100.0 * (base - intake) / base : 0.0,
                    Median(runs[i], [](const FloodRun& r) { return r.clients.rps; }),
                    Median(runs[i], [](const FloodRun& r) { return r.clients.p99; }),
                    beside);
    }
    std::printf("  floods held back by the Pending Limit: %d\n", gHeldBackRuns);
    for (size_t i = 0; i < o.clients.size(); ++i) {
        if (o.clients[i] == 0) continue;
        const double intake = Median(runs[i], [](const FloodRun& r) { return r.intake; });
        std::printf("  link with %d clients: %.0f records/s against %.0f without, %.1f%% lower; %.0f requests/s, p99 %.3f ms\n",
                    o.clients[i], intake, base, base > 0 ? 100.0 * (base - intake) / base : 0.0,
                    Median(runs[i], [](const FloodRun& r) { return r.clients.rps; }),
                    Median(runs[i], [](const FloodRun& r) { return r.clients.p99; }));
    }
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    Options o = Parse(argc, argv);
    gClientLoops = o.clientLoops;
    gWorkers = o.workers;
    if (o.splitCores) {
        // The server's threads (and ccsim, a child) inherit the lower half; the client threads
        // move to the upper half.
        cpu_set_t lower = HalfOfTheCores(false);
        sched_setaffinity(0, sizeof lower, &lower);
        gClientsOnUpperCores = true;
    }
    std::signal(SIGPIPE, SIG_IGN);
    if (o.server) {
#if defined(MOXSERVER_BIN) && defined(CCSIM_BIN)
        return RunWithServer(o);
#else
        std::fprintf(stderr, "built without moxserver or ccsim\n");
        return 2;
#endif
    }
    return RunInProcess(o);
}
