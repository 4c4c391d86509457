// Call records drained into fresh report files, the way the queue timer does it: the mix of
// drain_rig.h accounted into the hourly and daily files in one transaction per pass.
//
// Prints call records accounted per second for a large backlog drained in one pass, and the
// time from enqueue to committed row when a producer thread feeds the queue at a steady rate
// and the drain runs once a second. Every drained record's UI-log line is echoed to standard
// output as in the server; that output goes to a scratch file and the figures to the terminal.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "drain_rig.h"

namespace {

std::FILE* gOut = stdout;  // the figures; standard output carries the UI-log echo

using namespace mox;
using namespace mox::bench;
using Steady = std::chrono::steady_clock;

// A backlog of records drained in one pass: records per second, commit included.
double Throughput(size_t records) {
    std::string dir = MakeDir();
    double perSecond = 0;
    {
        Rig rig(dir);
        const Workload w = MakeWorkload(records);
        EnqueueWarmUp(rig, w);
        Drain(rig.queue, rig.ui, rig.handlers);
        EnqueueRecords(rig, w);
        auto t0 = Steady::now();
        size_t drained = Drain(rig.queue, rig.ui, rig.handlers);
        double seconds = std::chrono::duration<double>(Steady::now() - t0).count();
        perSecond = static_cast<double>(drained) / seconds;
        std::fprintf(gOut, "backlog: %zu call records (after %zu sign-in and line records) accounted in %.3f s: %.0f records/s\n",
                    drained, w.warmUp.size(), seconds, perSecond);
    }
    RemoveTree(dir);
    return perSecond;
}

// A producer at a steady rate, the drain once a second: enqueue-to-commit latency.
void Latency(int ratePerSecond, int seconds) {
    std::string dir = MakeDir();
    {
        Rig rig(dir);
        const size_t total = static_cast<size_t>(ratePerSecond) * static_cast<size_t>(seconds);
        const Workload w = MakeWorkload(total);
        EnqueueWarmUp(rig, w);
        Drain(rig.queue, rig.ui, rig.handlers);
        std::vector<CallRecord> mix(w.records.begin(), w.records.begin() + static_cast<std::ptrdiff_t>(total));

        // Each record carries its index in the unused extra-time field, so the drain side can
        // find its enqueue time.
        std::vector<Steady::time_point> enqueued(total), committed(total);
        std::atomic<bool> done{false};
        std::thread producer([&] {
            auto next = Steady::now();
            const auto gap = std::chrono::nanoseconds(1000000000LL / ratePerSecond);
            for (size_t i = 0; i < total; ++i) {
                std::this_thread::sleep_until(next);
                next += gap;
                CallRecord r = mix[i];
                r.extraTime = static_cast<int32_t>(i);
                enqueued[i] = Steady::now();
                Enqueue(rig.queue, PackCallRecord(r, static_cast<int32_t>(rig.start + 60 + i / 1000)));
            }
            done = true;
        });
        std::vector<size_t> pass;
        DrainHandlers h = rig.handlers;
        auto account = rig.handlers.accountCall;
        h.accountCall = [&](const PendingRecord& rec, int32_t ts) {
            pass.push_back(static_cast<size_t>(ReadI32(rec, callrec::kExtraTime)));
            return account(rec, ts);
        };
        auto passEnd = rig.handlers.passEnd;
        h.passEnd = [&] {
            DrainCommit commit = passEnd();
            auto now = Steady::now();
            for (size_t i : pass) committed[i] = now;
            pass.clear();
            return commit;
        };
        auto tick = Steady::now();
        double longestPass = 0;
        while (!done || QueueCount(rig.queue) > 0) {
            tick += std::chrono::seconds(1);
            std::this_thread::sleep_until(tick);
            auto t0 = Steady::now();
            Drain(rig.queue, rig.ui, h);
            longestPass = std::max(longestPass, std::chrono::duration<double>(Steady::now() - t0).count());
        }
        producer.join();
        std::vector<double> ms(total);
        for (size_t i = 0; i < total; ++i)
            ms[i] = std::chrono::duration<double, std::milli>(committed[i] - enqueued[i]).count();
        std::sort(ms.begin(), ms.end());
        std::fprintf(gOut, "steady %d records/s for %d s, drain every second: enqueue to committed row p50 %.0f ms, "
                    "p99 %.0f ms, max %.0f ms; longest drain pass %.1f ms\n",
                    ratePerSecond, seconds, ms[total / 2], ms[total * 99 / 100], ms.back(), longestPass * 1000);
    }
    RemoveTree(dir);
}

}  // namespace

int main(int argc, char** argv) {
    size_t records = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
    gOut = fdopen(dup(STDOUT_FILENO), "w");
    char echo[] = "/tmp/mox_bench_drain_echo_XXXXXX";
    int echoFd = mkstemp(echo);
    if (!gOut || echoFd < 0 || dup2(echoFd, STDOUT_FILENO) < 0) std::abort();
    ::close(echoFd);
    ::unlink(echo);
    Throughput(records);
    Latency(argc > 2 ? std::atoi(argv[2]) : 5000, argc > 3 ? std::atoi(argv[3]) : 5);
    return 0;
}
