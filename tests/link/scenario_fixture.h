// A call centre for the call-event tests: the live state with its queue and a fake clock whose
// local time is also the CC's, lines 101 and 102 in group 1, 201 in group 2 and 901 in group 9,
// alarm 20 s and service 40 s everywhere. Steps are fed as the dispatcher would hand them on.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "call_scenarios.h"
#include "core/log/logs.h"
#include "core/queue/call_record.h"
#include "core/queue/pending_queue.h"
#include "link/events.h"
#include "link/link_context.h"
#include "live/agents.h"
#include "live/lines.h"
#include "live/live_state.h"
#include "platform/clock.h"

namespace mox::test {

// 2 March 2026 10:00:00 UTC, clear of any quarter-hour roll-over for the minutes a call takes.
inline constexpr std::time_t kScenarioStart = 1772445600;

struct ScenarioFixture {
    ScenarioFixture() : clock(kScenarioStart), logs(clock), state(clock, queue, logs), link(state.ccClock), ctx{state, link, loggedOut, {}} {
        logs.ui.echoStdout = false;
        for (auto& g : state.groups) {
            g.alarmThreshold = 20;
            g.serviceThreshold = 40;
        }
        CreateLine(state, 101, "L101", 1, true);
        CreateLine(state, 102, "L102", 1, true);
        CreateLine(state, 201, "L201", 2, true);
        CreateLine(state, 901, "L901", 9, true);
    }

    LinkEvent EventOf(int type, int at, const std::vector<std::string>& fields) {
        clock.SetSeconds(kScenarioStart + at);
        LinkEvent e;
        e.type = type;
        e.time = DateTime::FromTimeT(kScenarioStart + at);
        e.count = EventFieldCount(type);
        for (size_t i = 0; i < fields.size() && i < kMaxEventFields; ++i) e.fields[i + 1] = fields[i];
        return e;
    }

    // Through the dispatcher, as the link thread hands events on; the agent events go to their
    // own handlers.
    void Feed(const ScenarioStep& step) { DispatchEvent(ctx, EventOf(step.type, step.at, step.fields)); }

    // The records queued since the last call, in order.
    std::vector<ExpectedRecord> TakeRecords() {
        std::vector<ExpectedRecord> out;
        PendingNode* first = TakeAll(queue);
        for (PendingNode* n = first; n; n = n->next) {
            const PendingRecord& r = n->record;
            if (RecordKind(r) == kKindCallerRecord) {
                out.push_back({kClid, 0, ReadI32(r, caller::kGroup), 0, 0, 0, 0, 0, 0});
                continue;
            }
            CallRecord c = UnpackCallRecord(r);
            out.push_back({c.callType, c.cls, c.group, c.lineSubgroup, c.lineId, c.agentSubgroup, c.agentId,
                           c.waitTime, c.talkTime});
        }
        if (first) ReleaseNodes(queue, first);
        return out;
    }

    int Counter(int group, const std::string& name) {
        static const std::map<std::string, int32_t GroupStats::*> kFields = {
            {"staffed", &GroupStats::staffed},
            {"inCallHour", &GroupStats::inCallHour},
            {"inCallDay", &GroupStats::inCallDay},
            {"inCallQuarter", &GroupStats::inCallQuarter},
            {"answeredHour", &GroupStats::answeredHour},
            {"answeredDay", &GroupStats::answeredDay},
            {"answeredQuarter", &GroupStats::answeredQuarter},
            {"lateQuarterAlt", &GroupStats::lateQuarterAlt},
            {"lateHour", &GroupStats::lateHour},
            {"lateDay", &GroupStats::lateDay},
            {"lateQuarter", &GroupStats::lateQuarter},
            {"abandonedHour", &GroupStats::abandonedHour},
            {"abandonedDay", &GroupStats::abandonedDay},
            {"abandonedQuarter", &GroupStats::abandonedQuarter},
            {"outCallHour", &GroupStats::outCallHour},
            {"outCallDay", &GroupStats::outCallDay},
            {"agentsAvailable", &GroupStats::agentsAvailable},
            {"agentsSignedIn", &GroupStats::agentsSignedIn},
            {"agentsWrapUp", &GroupStats::agentsWrapUp},
            {"linesTotal", &GroupStats::linesTotal},
            {"linesInUse", &GroupStats::linesInUse},
            {"callsOutgoing", &GroupStats::callsOutgoing},
            {"callsIncoming", &GroupStats::callsIncoming},
            {"callsQueued", &GroupStats::callsQueued},
        };
        auto it = kFields.find(name);
        if (it == kFields.end()) {
            ADD_FAILURE() << "unknown counter " << name;
            return -1;
        }
        return state.groups[group].*(it->second);
    }

    // No call left, every line idle and counted where it belongs, every counter of a call in
    // progress back at zero and none negative.
    void ExpectSettled() {
        EXPECT_TRUE(state.calls.empty()) << state.calls.size() << " calls left";
        for (const auto& l : state.lines) EXPECT_EQ(l.lineState, kLineIdle) << "line " << l.lineId;
        for (int g = 0; g <= kGroupCount; ++g) {
            const GroupStats& r = state.groups[g];
            SCOPED_TRACE("group " + std::to_string(g));
            EXPECT_EQ(r.linesTotal, CountGroupLines(state, g));
            for (int32_t v : {r.callsQueued, r.callsIncoming, r.callsOutgoing, r.linesInUse, r.agentsInbound,
                              r.agentsOutbound, r.agentsWrapUp, r.agentsBusy, r.waitingOverAlarm, r.waitingOverService})
                EXPECT_EQ(v, 0);
            for (int32_t v : {r.inCallHour, r.inCallDay, r.inCallQuarter, r.answeredHour, r.answeredDay,
                              r.answeredQuarter, r.lateQuarterAlt, r.lateHour, r.lateDay, r.lateQuarter,
                              r.abandonedHour, r.abandonedDay, r.abandonedQuarter, r.outCallHour, r.outCallDay,
                              r.agentsAvailable, r.agentsSignedIn, r.linesTotal})
                EXPECT_GE(v, 0);
        }
    }

    FakeClock clock;
    PendingQueue queue;
    Logs logs;
    LiveState state;
    LinkState link;
    AutoResetEvent loggedOut;
    LinkContext ctx;
};

}  // namespace mox::test
