// A simulated call centre over some days: the pending records it produces, in time order,
// and the figures those records must leave in the report files, summed here straight from
// the records (by their time stamps), without the accounting. The week test and the week
// benchmark play the same records.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include <chrono>

#include "accounting/drain_accounting.h"
#include "accounting/scheduler_wiring.h"
#include "core/queue/call_record.h"
#include "core/queue/pending_queue.h"
#include "core/queue/pending_record.h"
#include "platform/clock.h"
#include "reports/scheduler.h"

namespace mox::test {

// The figures compared per group and period.
enum SimFigure : int {
    kSimLineInCall,
    kSimLineAnswered,
    kSimLineAbandoned,
    kSimLineOutCalls,
    kSimLineTalk,
    kSimLineHold,
    kSimLineAbandonTime,
    kSimLineBusyTime,
    kSimLineLate,
    kSimAgentInCall,
    kSimAgentOutCalls,
    kSimAgentSignIn,
    kSimFigureCount,
};
using SimSums = std::array<int64_t, kSimFigureCount>;
using SimKey = std::pair<std::time_t, int>;  // period start, group
using SimTable = std::map<SimKey, SimSums>;

struct SimParams {
    std::time_t start = 0;   // local midnight of the first day
    int days = 7;
    int groups = 5;
    int linesPerGroup = 4;
    int agentsPerGroup = 4;
    int busyHourCalls = 8;   // calls per group in an hour from 08:00 to 18:00; a quarter of it at night
    unsigned seed = 20020303;
};

struct WeekSimulation {
    SimParams p;
    std::vector<PendingRecord> records;  // in time order
    std::vector<size_t> hourEnds;        // records[hourEnds[i-1] .. hourEnds[i]) belong to hour i
    SimTable hour, day, week, month;     // keyed by the period start of each record's time stamp
    int64_t abandonedCalls = 0;
    std::time_t end = 0;                 // the time stamp of the last record

    explicit WeekSimulation(const SimParams& params) : p(params) { Generate(); }

    static std::time_t DayStart(std::time_t t) {
        std::tm tm = LocalTm(t);
        tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
        return FromLocalTm(tm);
    }
    static std::time_t WeekStartOf(std::time_t t) {
        std::tm tm = LocalTm(DayStart(t));
        tm.tm_mday -= tm.tm_wday;
        return FromLocalTm(tm);
    }
    static std::time_t MonthStartOf(std::time_t t) {
        std::tm tm = LocalTm(DayStart(t));
        tm.tm_mday = 1;
        return FromLocalTm(tm);
    }
    static std::time_t HourStart(std::time_t t) { return t - t % 3600; }  // the tests run in UTC

    int Line(int group, int k) const { return group * 20 + k; }
    int Agent(int group, int k) const { return group * 20 + k; }

private:
    std::mt19937 rng_;
    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    void Put(const CallRecord& c, std::time_t t) { records.push_back(PackCallRecord(c, static_cast<int32_t>(t))); }

    void Count(std::time_t t, int group, SimFigure f, int64_t v) {
        for (auto* table : {&hour, &day, &week, &month}) {
            std::time_t key = table == &hour ? HourStart(t)
                              : table == &day ? DayStart(t)
                              : table == &week ? WeekStartOf(t)
                                               : MonthStartOf(t);
            (*table)[{key, group}][f] += v;
        }
    }

    static CallRecord Rec(int32_t type, int group, int lineSubgroup, int line, int agentSubgroup, int agent) {
        CallRecord r;
        r.callType = type;
        r.group = group;
        r.lineSubgroup = lineSubgroup;
        r.lineId = line;
        r.agentSubgroup = agentSubgroup;
        r.agentId = agent;
        return r;
    }

    void SignIns(std::time_t t) {
        for (int g = 1; g <= p.groups; ++g) {
            for (int k = 1; k <= p.linesPerGroup; ++k) Put(Rec(SIGNIN_LINE, g, 1, Line(g, k), 0, 0), t);
            for (int k = 1; k <= p.agentsPerGroup; ++k) {
                Put(Rec(AGENT_FIRST_SIGN_IN, 0, 0, 0, 0, Agent(g, k)), t);
                Put(Rec(SIGNIN_AGENT, g, 0, 0, 1, Agent(g, k)), t);
            }
        }
    }

    void Call(std::time_t t, int g) {
        const int line = Line(g, Uniform(1, p.linesPerGroup));
        const int agent = Agent(g, Uniform(1, p.agentsPerGroup));
        const int wait = Uniform(0, 150);
        const int talk = Uniform(20, 600);
        const int roll = Uniform(0, 99);
        if (roll < 70) {
            CallRecord a = Rec(ANSWERCALL, g, 0, 0, 1, agent);
            a.cls = wait > 60 ? kClassAfterService : 0;
            a.waitTime = wait;
            a.talkTime = talk;
            Put(a, t);
            CallRecord l = a;
            l.lineSubgroup = 1;
            l.lineId = line;
            l.agentSubgroup = 0;
            l.agentId = 0;
            Put(l, t);
            Count(t, g, kSimLineInCall, 1);
            Count(t, g, kSimLineAnswered, 1);
            Count(t, g, kSimLineTalk, talk);
            Count(t, g, kSimLineHold, wait);
            Count(t, g, kSimLineBusyTime, wait + talk);
            Count(t, g, kSimLineLate, wait > 60 ? 1 : 0);
            Count(t, g, kSimAgentInCall, 1);
        } else if (roll < 85) {
            CallRecord l = Rec(ABANDONCALL, g, 1, line, 0, kNoAgent);
            l.cls = 2;
            l.waitTime = wait;
            Put(l, t);
            PendingRecord clid;
            SetRecordKind(clid, kKindCallerRecord);
            SetRecordTimeStamp(clid, static_cast<int32_t>(t));
            WriteI32(clid, caller::kGroup, g);
            clid.bytes[caller::kLineGroup] = 1;
            WriteI32(clid, caller::kLine, line);
            std::snprintf(reinterpret_cast<char*>(clid.bytes + caller::kPhone), caller::kPhoneSize, "0161%07d",
                          Uniform(0, 9999999));
            WriteI16(clid, caller::kWaited, static_cast<int16_t>(wait));
            records.push_back(clid);
            ++abandonedCalls;
            Count(t, g, kSimLineInCall, 1);
            Count(t, g, kSimLineAbandoned, 1);
            Count(t, g, kSimLineAbandonTime, wait);
            Count(t, g, kSimLineBusyTime, wait);
        } else {
            CallRecord a = Rec(OUTCALL, g, 0, 0, 1, agent);
            a.talkTime = talk;
            Put(a, t);
            CallRecord l = Rec(OUTCALL, g, 1, line, 0, 0);
            l.talkTime = talk;
            Put(l, t);
            Count(t, g, kSimLineOutCalls, 1);
            Count(t, g, kSimLineBusyTime, talk);
            Count(t, g, kSimAgentOutCalls, 1);
        }
    }

    void Generate() {
        rng_.seed(p.seed);
        SignIns(p.start);
        const int hours = p.days * 24;
        for (int h = 0; h < hours; ++h) {
            const std::time_t hs = p.start + static_cast<std::time_t>(h) * 3600;
            // The hour record of the clock step moves the report clock even without calls.
            Put(Rec(HELP_CALL, 0, 0, 0, 0, 0), hs);
            const int hourOfDay = LocalTm(hs).tm_hour;
            const int perGroup = hourOfDay >= 8 && hourOfDay < 18 ? p.busyHourCalls : p.busyHourCalls / 4;
            std::vector<std::pair<int, int>> calls;  // second in the hour, group
            for (int g = 1; g <= p.groups; ++g)
                for (int i = 0; i < perGroup; ++i) calls.emplace_back(Uniform(1, 3598), g);
            std::sort(calls.begin(), calls.end());
            bool signInDone = false;
            for (auto [second, g] : calls) {
                if (!signInDone && second >= 1800) {
                    SignInHour(hs + 1800);
                    signInDone = true;
                }
                Call(hs + second, g);
            }
            if (!signInDone) SignInHour(hs + 1800);
            hourEnds.push_back(records.size());
        }
        // Midnight after the last day: the last day, week and month roll into their files.
        end = p.start + static_cast<std::time_t>(hours) * 3600;
        Put(Rec(HELP_CALL, 0, 0, 0, 0, 0), end);
        hourEnds.push_back(records.size());
    }

    // An hour of signed-in time for every agent, in the middle of the hour.
    void SignInHour(std::time_t t) {
        for (int g = 1; g <= p.groups; ++g)
            for (int k = 1; k <= p.agentsPerGroup; ++k) {
                CallRecord s = Rec(AGENT_SIGNIN_TIME, g, 0, 0, 1, Agent(g, k));
                s.talkTime = 3600;
                Put(s, t);
                Count(t, g, kSimAgentSignIn, 3600);
            }
    }
};

// The server's report side in the working directory: configuration databases made before,
// the report store started at the simulation's start, the accounting and the store wired to
// the drain, the fake clock following the records.
struct SimServer {
    FakeClock clock;
    Logs logs{clock};
    ReportSet reports{logs.server};
    Accounting acc{reports, logs.server, ConfigDatabases{".", &logs.server, &clock}};
    DrainHandlers handlers;
    PendingQueue queue;
    UiLog ui;
    bool started = false;

    explicit SimServer(std::time_t start) : clock(start) {
        ui.echoStdout = false;
        SetTimeBins(acc, LoadTimeBins(acc.config, logs.server));
        started = StartReports(reports, logs, clock) == 1;
        for (int g = 1; g <= 50; ++g) AddGroup(acc, g);
        ConnectScheduler(reports, acc, [] { return true; });
        InstallAccountingHandlers(handlers, acc);
        InstallReportStoreHandlers(handlers, reports);
    }
    ~SimServer() { CloseReports(reports); }

    // Drains every record of an hour in one pass, with the clock at the hour's last record.
    // Returns the seconds the whole simulation took, or -1 when a pass drained a wrong count.
    double Play(const WeekSimulation& sim) {
        const auto began = std::chrono::steady_clock::now();
        size_t from = 0;
        for (size_t end : sim.hourEnds) {
            for (size_t i = from; i < end; ++i)
                if (Enqueue(queue, sim.records[i]) != 0) return -1;
            clock.SetSeconds(RecordTimeStamp(sim.records[end - 1]));
            if (Drain(queue, ui, handlers) != end - from) return -1;
            from = end;
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
};

}  // namespace mox::test
