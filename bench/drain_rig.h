// The drain benchmarks' workload and rig: a realistic mix of the call records a simulated call
// centre produces (agents signed in to several groups, answered calls with their agent, line
// and wrap-up records, abandoned and outgoing calls, idle and busy periods, per-minute sign-in
// time, group busy times), and an accounting with fresh hourly and daily files in a scratch
// directory, drained as the queue timer drains.
#pragma once

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "accounting/drain_accounting.h"
#include "bench_process.h"
#include "config/config_create.h"
#include "core/queue/call_record.h"
#include "core/queue/pending_queue.h"

namespace mox::bench {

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

    // An outgoing call on every line, so that each line is known to the accounting (and its
    // name looked up) before the measured records.
    void LineCalls(std::vector<CallRecord>& out) {
        for (int line = 1; line <= kLines; ++line) {
            CallRecord r;
            r.callType = OUTCALL;
            r.group = 1 + line % kGroups;
            r.lineSubgroup = 1;
            r.lineId = line;
            r.talkTime = 30;
            out.push_back(r);
        }
    }

    // The line's record of an agent's call: the same call, on the line instead of the agent.
    static CallRecord LineSide(CallRecord r, int line) {
        r.agentSubgroup = 0;
        r.agentId = 0;
        r.lineSubgroup = 1;
        r.lineId = line;
        return r;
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
            out.push_back(LineSide(r, line));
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
            out.push_back(LineSide(r, line));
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
        OpenUiLog(ui);
    }
};

inline std::string MakeDir() {
    char dir[] = "/tmp/mox_bench_drain_XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    return dir;
}


// The sign-ins of every agent and a call on every line, then `records` records of the mix, 50 a
// second from a minute on.
struct Workload {
    std::vector<CallRecord> warmUp;
    std::vector<CallRecord> records;
};

inline Workload MakeWorkload(size_t records) {
    Workload w;
    MixGenerator gen;
    gen.SignIns(w.warmUp);
    gen.LineCalls(w.warmUp);
    while (w.records.size() < records) gen.Next(w.records);
    return w;
}

inline void EnqueueWarmUp(Rig& rig, const Workload& w) {
    for (const CallRecord& r : w.warmUp) Enqueue(rig.queue, PackCallRecord(r, static_cast<int32_t>(rig.start)));
}

inline void EnqueueRecords(Rig& rig, const Workload& w) {
    for (size_t i = 0; i < w.records.size(); ++i)
        Enqueue(rig.queue, PackCallRecord(w.records[i], static_cast<int32_t>(rig.start + 60 + i / 50)));
}

}  // namespace mox::bench
