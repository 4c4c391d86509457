// A live state on a fake clock, with helpers that stand in for the link's sign-in handler
// and read back the records that the operations enqueued.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/queue/call_record.h"
#include "live/agents.h"
#include "live/calls.h"
#include "live/lines.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace mox {

// 2002-05-31 10:00:00 UTC (tests run with TZ=UTC).
inline constexpr std::time_t kTestStart = 1022839200;

struct LiveFixture : testing::Test {
    FakeClock clock{kTestStart};
    PendingQueue queue;
    Logs logs{clock};
    LiveState live{clock, queue, logs};

    LiveFixture() {
        logs.ui.echoStdout = false;
        OpenUiLog(logs.ui);
    }

    DateTime Now() const { return DateTime::FromTimeT(clock.NowSeconds()); }
    void Advance(int seconds) { clock.Advance(std::chrono::seconds(seconds)); }

    // The counters the sign-in handler keeps, for an agent that becomes Available in `groups`.
    AgentRecord& SignIn(int32_t agentId, std::initializer_list<int> groups) {
        AgentRecord* a = FindAgent(live, agentId);
        if (!a) a = CreateAgent(live, agentId, "Agent");
        SetAgentState(live, agentId, kSigningIn, Now());
        for (int g : groups) {
            a->signedIn[g] = 1;
            a->groupSignInTime[g] = a->groupStateTime[g] = Now();
            live.groups[g].agentsSignedIn++;
            live.groups[g].agentsAvailable++;
            live.groups[g].staffed = 1;
        }
        live.groups[0].agentsSignedIn++;
        live.groups[0].agentsAvailable++;
        live.groups[0].staffed = 1;
        a->primaryGroup = PrimaryGroup(*a);
        return *a;
    }

    struct Emitted {
        int32_t kind;
        int32_t timeStamp;
        CallRecord c;
        PendingRecord raw;
    };
    // Every record enqueued since the last call, in order.
    std::vector<Emitted> Records() {
        std::vector<Emitted> out;
        PendingNode* chain = TakeAll(queue);
        for (PendingNode* n = chain; n; n = n->next)
            out.push_back({RecordKind(n->record), RecordTimeStamp(n->record), UnpackCallRecord(n->record), n->record});
        ReleaseNodes(queue, chain);
        return out;
    }
    std::vector<int32_t> Types() {
        std::vector<int32_t> t;
        for (auto& e : Records()) t.push_back(e.c.callType);
        return t;
    }
};

}  // namespace mox
