// ccsim's generated traffic, with every kind of call it makes, through the link thread and the
// handlers: the counters of every group and of record 0 must stay what the calls in progress
// make them, with nothing left behind by the calls that ended.
#include <gtest/gtest.h>

#include <map>

#include "core/queue/call_record.h"
#include "link/link_thread.h"
#include "link_harness.h"
#include "live/index_check.h"
#include "live/lines.h"
#include "live/live_snapshot.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

struct Expected {
    int32_t queued = 0, incoming = 0, outgoing = 0, linesInUse = 0;
};

// What the calls now in the list put into the counters: an incoming line call counts in its
// queue group (and its line's group keeps the line in use while the call sits in another
// group); an outgoing call counts in its line's group.
void ExpectCountersMatchCalls(LiveState& live) {
    Expected e[kGroupRecords];
    for (const auto& c : live.calls) {
        const LineRecord* line = FindLine(live, c.callLineId);
        if (!c.lineCall || !line) continue;
        if (c.callKind == kCallOnConfiguredLine || c.callKind == kCallOnTemporaryLine) {
            bool waiting = c.callState == kCallQueued || c.callState == kCallPresented;
            for (int g : {c.callGroup, 0}) {
                e[g].incoming++;
                e[g].linesInUse++;
                if (waiting) e[g].queued++;
            }
            if (c.countedInOtherGroup) e[line->lineGroup].linesInUse++;
        } else if (c.callDirection == 2) {
            for (int g : {static_cast<int>(line->lineGroup), 0}) {
                e[g].outgoing++;
                if (line->configured) e[g].linesInUse++;
            }
        }
    }
    for (int g = 0; g <= kGroupCount; ++g) {
        const GroupStats& r = live.groups[g];
        SCOPED_TRACE("group " + std::to_string(g));
        EXPECT_EQ(r.callsQueued, e[g].queued);
        EXPECT_EQ(r.callsIncoming, e[g].incoming);
        EXPECT_EQ(r.callsOutgoing, e[g].outgoing);
        EXPECT_EQ(r.linesInUse, e[g].linesInUse);
        EXPECT_EQ(r.linesTotal, CountGroupLines(live, g));
        for (int32_t v : {r.agentsOutbound, r.agentsInbound, r.agentsAvailable, r.agentsBusy, r.agentsWrapUp,
                          r.agentsSignedIn, r.inCallDay, r.answeredDay, r.abandonedDay, r.lateDay, r.outCallDay})
            EXPECT_GE(v, 0);
    }
}

TEST(GeneratorTraffic, EveryKindOfCallKeepsTheCountersInStepWithTheCallsInProgress) {
    test::LinkHarness h;
    // The configuration's lines, numbered as ccsim numbers them (group g: 200 + 10 (g - 1) + k),
    // and the thresholds of groups without a threshold row.
    for (int g = 1; g <= 4; ++g)
        for (int k = 1; k <= 4; ++k) CreateLine(h.live, 200 + (g - 1) * 10 + k, "Line", g, true);
    for (auto& g : h.live.groups) g.alarmThreshold = g.serviceThreshold = 45;
    AutoResetEvent logoutRequest;
    LinkThread lt;
    ASSERT_TRUE(StartLinkThread(lt, h.ctx, logoutRequest, 0, "127.0.0.1"));

    // Fast traffic: in a few seconds every call event of the CC comes by many times.
    test::TempDir dir;
    test::ChildProcess cc({CCSIM_BIN, "--port", std::to_string(lt.port.load()), "--groups", "4", "--agents", "12",
                           "--lines", "4", "--heartbeat", "1", "generate", "--duration", "10", "--call-rate", "240",
                           "--talk", "3", "--wrap", "0.4", "--ring", "0.2", "--patience", "2.5", "--overflow-after",
                           "0.8", "--hold", "15", "--hold-time", "0.8", "--move", "10", "--transfer", "20",
                           "--night-groups", "1", "--outgoing-rate", "120", "--busy-rate", "60", "--busy-time", "1",
                           "--no-sign-out", "--seed", "7"},
                          dir.Path(), "ccsim");
    std::map<int, int> byType;
    auto count = [&] {
        for (const auto& r : h.TakeRecords()) byType[r.callType]++;
    };
    int status = -1;
    // The server's clock keeps pace with the CC's, so that calls last as long as they talk.
    for (int i = 0; i < 300 && (status = cc.Wait(milliseconds(100))) == -1; ++i) {
        h.clock.Advance(milliseconds(100));
        count();
        // The indexes against the lists' walks while the traffic runs, not only once it is over.
        if (i % 10 == 5) {
            TimedLock lock(h.live.lock, wait::kLiveStateLink);
            if (lock) test::ExpectIndexesMatchWalk(h.live, "after " + std::to_string(i / 10) + " s of traffic");
        }
    }
    EXPECT_EQ(status, 0) << cc.Stdout() << cc.Stderr();
    StopLinkThread(lt);
    count();

    // Which records a few seconds of random traffic cut varies; these two it always does.
    EXPECT_GT(byType[ANSWERCALL], 10);
    EXPECT_GT(byType[NIGHTCALL], 0);
    TimedLock lock(h.live.lock, wait::kLiveStateLink);
    ASSERT_TRUE(lock);
    ExpectCountersMatchCalls(h.live);
    test::ExpectIndexesMatchWalk(h.live);

    // The copy the link published after its last pass, kept up to date agent by agent, equals
    // one built from scratch.
    ASSERT_TRUE(h.live.snapshots->last);
    const PublishedLiveState& published = *h.live.snapshots->last;
    std::shared_ptr<const PublishedLiveState> full = BuildFullSnapshot(h.live);
    ASSERT_EQ(published.agents->count, full->agents->count);
    for (size_t i = 0; i < full->agents->count; ++i) EXPECT_EQ((*published.agents)[i], (*full->agents)[i]) << i;
    for (int g = 0; g <= kGroupCount; ++g)
        EXPECT_EQ(published.groups[g].agentsBusy, full->groups[g].agentsBusy) << g;
}

}  // namespace
}  // namespace mox
