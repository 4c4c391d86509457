// Call records drained into fresh report files, the way the queue timer does it: a realistic
// mix of the records a simulated call centre produces (agents signed in to several groups,
// answered calls with their agent, line and wrap-up records, abandoned and outgoing calls,
// idle and busy periods, per-minute sign-in time, group busy times), accounted into the
// hourly and daily files in one transaction per pass.
//
// Prints call records accounted per second for a large backlog drained in one pass, and the
// time from enqueue to committed row when a producer thread feeds the queue at a steady rate
// and the drain runs once a second.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "accounting/drain_accounting.h"
#include "config/config_create.h"
#include "core/queue/call_record.h"
#include "core/queue/pending_queue.h"

namespace {

using namespace mox;
using Steady = std::chrono::steady_clock;

constexpr int kGroups = 10;
constexpr int kAgents = 120;
constexpr int kLines = 200;

// The mix, per answered call: agent side, line side, wrap-up, idle before the call; with
// abandoned and outgoing calls, busy periods, sign-in minutes and group busy times around it.
struct MixGenerator {
    std::mt19937 rng{7};
    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    void SignIns(std::vector<CallRecord>& out) {
        for (int a = 1; a <= kAgents; ++a) {
            CallRecord first;
            first.callType = AGENT_FIRST_SIGN_IN;
            first.agentId = a;
            out.push_back(first);
            for (int g : {1 + a % kGroups, 1 + (a + 3) % kGroups}) {
                CallRecord s;
                s.callType = SIGNIN_AGENT;
                s.group = g;
                s.agentSubgroup = 1;
                s.agentId = a;
                out.push_back(s);
            }
        }
    }

    void Next(std::vector<CallRecord>& out) {
        const int agent = Uniform(1, kAgents);
        const int group = 1 + agent % kGroups;
        const int line = Uniform(1, kLines);
        const int wait = Uniform(0, 150);
        const int talk = Uniform(20, 600);
        const int roll = Uniform(0, 99);
        CallRecord r;
        r.group = group;
        if (roll < 60) {  // an answered call
            CallRecord idle;
            idle.callType = AGENT_IDLE_TIME;
            idle.agentSubgroup = 1;
            idle.agentId = agent;
            idle.waitTime = Uniform(5, 300);
            out.push_back(idle);
            r.callType = ANSWERCALL;
            r.cls = wait > 45 ? kClassAfterService | kClassAfterAlarm : 0;
            r.waitTime = wait;
            r.talkTime = talk;
            r.agentSubgroup = 1;
            r.agentId = agent;
            out.push_back(r);
            CallRecord lineSide = r;
            lineSide.agentSubgroup = 0;
            lineSide.agentId = 0;
            lineSide.lineSubgroup = 1;
            lineSide.lineId = line;
            out.push_back(lineSide);
            CallRecord wrap = r;
            wrap.lineId = kWrapUpLine;
            wrap.waitTime = wrap.talkTime = 0;
            wrap.wrapUpTime = Uniform(5, 60);
            out.push_back(wrap);
        } else if (roll < 72) {
            r.callType = ABANDONCALL;
            r.cls = 2;
            r.lineSubgroup = 1;
            r.lineId = roll < 70 ? line : kNoLine;
            r.waitTime = wait;
            out.push_back(r);
        } else if (roll < 82) {
            r.callType = OUTCALL;
            r.talkTime = talk;
            r.agentSubgroup = 1;
            r.agentId = agent;
            out.push_back(r);
            CallRecord lineSide = r;
            lineSide.agentSubgroup = 0;
            lineSide.agentId = 0;
            lineSide.lineSubgroup = 1;
            lineSide.lineId = line;
            out.push_back(lineSide);
        } else if (roll < 88) {
            r.callType = AGENT_BUSY_TIME_ONLY;
            r.agentSubgroup = 1;
            r.agentId = agent;
            r.talkTime = Uniform(30, 900);
            out.push_back(r);
        } else if (roll < 97) {
            r.callType = AGENT_SIGNIN_TIME;
            r.agentSubgroup = 1;
            r.agentId = agent;
            r.talkTime = 60;
            out.push_back(r);
        } else {
            r.callType = roll == 99 ? SYSTEM_BUSY_TIME : GROUP_BUSY_TIME;
            r.cls = roll % 2;
            r.talkTime = Uniform(1, 30);
            out.push_back(r);
        }
    }
};

struct Rig {
    std::string dir;
    FakeClock clock{0};
    ServerLog log{clock};
    ReportSet reports;
    Accounting acc;
    PendingQueue queue;
    UiLog ui;
    DrainHandlers handlers;
    std::time_t start;

    explicit Rig(const std::string& d)
        : dir(d), reports(log, d + "/stats/"), acc(reports, log, ConfigDatabases{d, &log, &clock}) {
        CreateConfigDatabases(dir, true, true);
        OpenServerLog(log, dir + "/mox.log");
        std::tm tm{};
        tm.tm_year = 102, tm.tm_mon = 2, tm.tm_mday = 13, tm.tm_hour = 10, tm.tm_isdst = -1;
        start = FromLocalTm(tm);
        // A file that does not open shows as failed records in the figures printed.
        static_cast<void>(OpenPeriod(reports.hourly, start));
        static_cast<void>(OpenPeriod(reports.daily, start));
        ReloadTimeBins(acc);
        for (int g = 1; g <= 50; ++g) AddGroup(acc, g);
        InstallAccountingHandlers(handlers, acc);
        ui.echoStdout = false;
        OpenUiLog(ui);
    }
};

std::string MakeDir() {
    char dir[] = "/tmp/mox_bench_drain_XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    return dir;
}

void RemoveDir(const std::string& dir) { std::system(("rm -rf '" + dir + "'").c_str()); }

// A backlog of records drained in one pass: records per second, commit included.
double Throughput(size_t records) {
    std::string dir = MakeDir();
    double perSecond = 0;
    {
        Rig rig(dir);
        MixGenerator gen;
        std::vector<CallRecord> mix;
        gen.SignIns(mix);
        const size_t signIns = mix.size();
        for (auto& r : mix) Enqueue(rig.queue, PackCallRecord(r, static_cast<int32_t>(rig.start)));
        Drain(rig.queue, rig.ui, rig.handlers);
        mix.clear();
        while (mix.size() < records) gen.Next(mix);
        for (size_t i = 0; i < mix.size(); ++i)
            Enqueue(rig.queue, PackCallRecord(mix[i], static_cast<int32_t>(rig.start + 60 + i / 50)));
        auto t0 = Steady::now();
        size_t drained = Drain(rig.queue, rig.ui, rig.handlers);
        double seconds = std::chrono::duration<double>(Steady::now() - t0).count();
        perSecond = static_cast<double>(drained) / seconds;
        std::printf("backlog: %zu call records (after %zu sign-in records) accounted in %.3f s: %.0f records/s\n",
                    drained, signIns, seconds, perSecond);
    }
    RemoveDir(dir);
    return perSecond;
}

// A producer at a steady rate, the drain once a second: enqueue-to-commit latency.
void Latency(int ratePerSecond, int seconds) {
    std::string dir = MakeDir();
    {
        Rig rig(dir);
        MixGenerator gen;
        std::vector<CallRecord> mix;
        gen.SignIns(mix);
        for (auto& r : mix) Enqueue(rig.queue, PackCallRecord(r, static_cast<int32_t>(rig.start)));
        Drain(rig.queue, rig.ui, rig.handlers);
        mix.clear();
        const size_t total = static_cast<size_t>(ratePerSecond) * static_cast<size_t>(seconds);
        while (mix.size() < total) gen.Next(mix);
        mix.resize(total);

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
        std::printf("steady %d records/s for %d s, drain every second: enqueue to committed row p50 %.0f ms, "
                    "p99 %.0f ms, max %.0f ms; longest drain pass %.1f ms\n",
                    ratePerSecond, seconds, ms[total / 2], ms[total * 99 / 100], ms.back(), longestPass * 1000);
    }
    RemoveDir(dir);
}

}  // namespace

int main(int argc, char** argv) {
    size_t records = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
    Throughput(records);
    Latency(argc > 2 ? std::atoi(argv[2]) : 5000, argc > 3 ? std::atoi(argv[3]) : 5);
    return 0;
}
