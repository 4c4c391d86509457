// The agent events: sign-in, sign-out, level, busy, end of busy, end of wrap-up.
#include <gtest/gtest.h>

#include "link_harness.h"
#include "live/agents.h"

namespace mox {
namespace {

// Drives the link's agent events through a harness and checks the agent's record, the counters of
// its groups and the records cut. Group index 0 holds the system's totals, so it is often checked
// beside the real group. TakeRecords also empties what has gathered, so a test calls it just
// before the step whose records it wants to count. An event is a type number and its fields as
// text: the second field is a group in types 1 and 2, but a level in 12 and a kind in 14 and 15.
struct AgentEvents : ::testing::Test {
    test::LinkHarness h;
    AgentRecord* Agent(int id) { return FindAgent(h.live, id); }
    GroupStats& G(int g) { return h.live.groups[g]; }
};

TEST_F(AgentEvents, SignInOfAnUnknownAgentCreatesItEvenWhenTheGroupIsInvalid) {
    // Fields are agent, group, level and set. Group 99 does not exist, yet the agent is still
    // created, signed out and with a name made from its number.
    h.Event(1, "7,99,1,2007");
    ASSERT_NE(Agent(7), nullptr);
    EXPECT_STREQ(Agent(7)->agentName, "Agent007");
    EXPECT_EQ(Agent(7)->state, kSignedOut);
    EXPECT_TRUE(h.TakeRecords().empty());
    // One field is wrong in each: level 0, level 21, set 0, agent 0. The size check below shows
    // that agent 0 is not even created.
    for (const char* bad : {"7,3,0,2007", "7,3,21,2007", "7,3,1,0", "0,3,1,2007"}) h.Event(1, bad);
    EXPECT_EQ(G(3).agentsSignedIn, 0);
    EXPECT_EQ(h.live.agents.size(), 1u);
}

TEST_F(AgentEvents, FirstSignInCountsTheAgentAvailableInTheGroupAndTheSystem) {
    h.Event(1, "7,3,5,2007");
    h.Event(1, "7,3,5,2007");  // a repeat changes nothing
    AgentRecord* a = Agent(7);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->state, kAvailable);
    EXPECT_EQ(a->setId, 2007);
    EXPECT_EQ(a->agentLevel, 5);
    EXPECT_EQ(a->primaryGroup, 3);
    for (int g : {0, 3}) {
        EXPECT_EQ(G(g).agentsSignedIn, 1) << g;
        EXPECT_EQ(G(g).agentsAvailable, 1) << g;
        EXPECT_EQ(G(g).staffed, 1) << g;
    }
    auto r = h.TakeRecords();
    // Two identical events were fed, so a count of 1 proves that the repeat cut no record.
    EXPECT_EQ(test::LinkHarness::Count(r, SIGNIN_AGENT), 1);
    EXPECT_EQ(test::LinkHarness::Count(r, AGENT_FIRST_SIGN_IN), 1);
}

TEST_F(AgentEvents, SignInToASecondGroupLeavesTheSystemCountAlone) {
    h.Event(1, "7,3,1,2007");
    // The local clock moves on 5 seconds to go with the 12:00:05 that the raw line below carries.
    h.clock.SetSeconds(test::kJune2002 + 5);
    h.Feed("1,01/06/2002,12:00:05,7,7,1,2007\xC0");
    EXPECT_EQ(G(3).agentsSignedIn, 1);
    EXPECT_EQ(G(7).agentsSignedIn, 1);
    EXPECT_EQ(G(7).agentsAvailable, 1);
    // The system counts agents, not sign-ins: agent 7 is in groups 3 and 7 but adds only 1 here.
    EXPECT_EQ(G(0).agentsSignedIn, 1);
    EXPECT_EQ(G(0).agentsAvailable, 1);
    EXPECT_EQ(Agent(7)->primaryGroup, 3);  // the earlier sign-in
}

TEST_F(AgentEvents, AnAgentSigningInWhileTheOthersAreBusyEndsTheNoAgentPeriod) {
    h.Event(1, "7,3,1,2007");
    // The 3 is the kind of busy, not group 3; the busy state applies to the agent in whatever
    // group it is signed in to.
    h.Event(14, "7,3");
    EXPECT_EQ(G(3).agentsAvailable, 0);
    EXPECT_EQ(G(3).agentsBusy, 1);
    h.TakeRecords();
    h.Event(1, "8,3,1,2008");
    auto r = h.TakeRecords();
    // Agent 8 is free at once, so the period without a free agent ends at three levels, each with
    // one record: the group, the group's agents and the system.
    EXPECT_EQ(test::LinkHarness::Count(r, GROUP_BUSY_TIME), 1);
    EXPECT_EQ(test::LinkHarness::Count(r, AGENT_GROUP_BUSY_TIME), 1);
    EXPECT_EQ(test::LinkHarness::Count(r, SYSTEM_BUSY_TIME), 1);
    EXPECT_EQ(G(3).agentsAvailable, 1);
    EXPECT_EQ(G(0).agentsSignedIn, 2);
}

TEST_F(AgentEvents, SignOutOfTheLastGroupSignsTheAgentOutWithItsRecords) {
    h.Event(1, "7,3,1,2007");
    h.Event(1, "7,4,1,2007");
    h.TakeRecords();
    h.Event(2, "7,3");
    EXPECT_EQ(Agent(7)->state, kAvailable);
    // The primary group was 3, the one just left, so it has to pass to a group the agent is still
    // in.
    EXPECT_EQ(Agent(7)->primaryGroup, 4);
    EXPECT_EQ(G(3).staffed, 0);
    EXPECT_EQ(G(0).staffed, 1);
    h.Event(2, "7,4");
    AgentRecord* a = Agent(7);
    EXPECT_EQ(a->state, kSignedOut);
    EXPECT_EQ(a->setId, 0);
    EXPECT_EQ(a->primaryGroup, 0);
    for (int g : {0, 3, 4}) {
        EXPECT_EQ(G(g).agentsSignedIn, 0) << g;
        EXPECT_EQ(G(g).agentsAvailable, 0) << g;
        EXPECT_EQ(G(g).staffed, 0) << g;
    }
    auto r = h.TakeRecords();
    // One sign-out and one sign-in time for each group left, but a single last sign-out, cut only
    // when group 4 went too.
    EXPECT_EQ(test::LinkHarness::Count(r, SIGOUT_AGENT), 2);
    EXPECT_EQ(test::LinkHarness::Count(r, AGENT_SIGNIN_TIME), 2);
    EXPECT_EQ(test::LinkHarness::Count(r, AGENT_LAST_SIGN_OUT), 1);
    h.Event(2, "7,4");  // no longer signed in: ignored
    EXPECT_TRUE(h.TakeRecords().empty());
}

TEST_F(AgentEvents, SignOutWhileBusyCutsTheBusyTimeAndEndsTheGroupsBusyPeriod) {
    h.Event(1, "7,3,1,2007");
    h.Event(14, "7,3");
    h.TakeRecords();
    h.Event(2, "7,3");
    auto r = h.TakeRecords();
    // No end-of-busy event ever arrives here, so the sign-out itself must close the busy span and
    // take the agent out of both busy counts.
    EXPECT_EQ(test::LinkHarness::Count(r, AGENT_BUSY_TIME_ONLY), 1);
    EXPECT_EQ(test::LinkHarness::Count(r, GROUP_BUSY_TIME), 1);
    EXPECT_EQ(test::LinkHarness::Count(r, SYSTEM_BUSY_TIME), 1);
    EXPECT_EQ(G(3).agentsBusy, 0);
    EXPECT_EQ(G(0).agentsBusy, 0);
    EXPECT_EQ(Agent(7)->busyRequested, 0);
}

TEST_F(AgentEvents, BusyAndItsEnd) {
    h.Event(1, "7,3,1,2007");
    h.Event(14, "7,3");
    AgentRecord* a = Agent(7);
    EXPECT_EQ(a->state, kBusy);
    EXPECT_EQ(a->busyReason, 3);
    EXPECT_EQ(a->busyRequested, 1);
    h.TakeRecords();
    h.Event(15, "7,5");  // kinds other than 0 and 1 are ignored
    EXPECT_EQ(a->state, kBusy);
    h.Event(15, "7,0");
    EXPECT_EQ(a->state, kAvailable);
    // The reason is not cleared when busy ends: it goes from 3 to 4, while busyRequested drops to
    // 0.
    EXPECT_EQ(a->busyReason, 4);
    EXPECT_EQ(a->busyRequested, 0);
    EXPECT_EQ(G(3).agentsAvailable, 1);
    EXPECT_EQ(G(3).agentsBusy, 0);
    EXPECT_EQ(test::LinkHarness::Count(h.TakeRecords(), AGENT_BUSY_TIME_ONLY), 1);

    h.Event(14, "7,2");  // make-busy
    EXPECT_EQ(a->state, kBusy);
    EXPECT_EQ(a->busyReason, 2);
    // Kind 1 ends the make-busy of kind 2, as kind 0 ended the busy of kind 3 above.
    h.Event(15, "7,1");
    EXPECT_EQ(a->state, kAvailable);
    EXPECT_EQ(G(0).agentsBusy, 0);
}

TEST_F(AgentEvents, BusyAskedForDuringACallWaitsForItsEnd) {
    h.Event(1, "7,3,1,2007");
    {
        TimedLock lock(h.live.lock, wait::kLiveStateLink);
        // Sets the state directly, with no call behind it. The inner block releases the lock
        // before the next event is fed.
        SetAgentState(h.live, 7, kOnInboundCall, h.live.groups[0].agentFreeSince);
    }
    h.Event(14, "7,1");
    AgentRecord* a = Agent(7);
    EXPECT_EQ(a->state, kOnInboundCall);
    // The request is parked in busyAfterCall; busyRequested stays 0 because the agent is not busy
    // yet.
    EXPECT_EQ(a->busyAfterCall, 1);
    EXPECT_EQ(a->busyRequested, 0);
    h.Event(15, "7,0");  // not busy: only the requests are cleared
    EXPECT_EQ(a->busyAfterCall, 0);
    EXPECT_EQ(a->state, kOnInboundCall);
}

TEST_F(AgentEvents, LevelAndWrapUpEnd) {
    h.Event(12, "7,5");  // unknown agent
    h.Event(1, "7,3,1,2007");
    h.Event(12, "7,9");
    EXPECT_EQ(Agent(7)->agentLevel, 9);
    h.Event(12, "7,21");
    // A level above the range is dropped, not cut down to the limit: 21 leaves the 9 in place.
    EXPECT_EQ(Agent(7)->agentLevel, 9);
    {
        TimedLock lock(h.live.lock, wait::kLiveStateLink);
        SetAgentState(h.live, 7, kWrapUp, DateTime::FromTimeT(test::kJune2002));
    }
    // No event asked for wrap-up, so this flag was raised by SetAgentState itself; event 16 must
    // lower it again.
    EXPECT_EQ(Agent(7)->wrapUpRequested, 1);
    h.Event(16, "7,0");
    EXPECT_EQ(Agent(7)->state, kAvailable);
    EXPECT_EQ(Agent(7)->wrapUpRequested, 0);
    EXPECT_EQ(G(3).agentsWrapUp, 0);
    EXPECT_EQ(G(3).agentsAvailable, 1);
}

}  // namespace
}  // namespace mox
