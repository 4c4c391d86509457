/*
 * Drives agents through creation, sign-in and state changes, and checks what each change does to
 * the agent's record, to the counters of its groups and to the queue of call records. The fixture
 * holds the live state and a clock that moves only when a test advances it, so the expected spans
 * are exact. Signing in and changing state queue records too; a test therefore calls Records() to
 * empty the queue just before the step it measures. Group 0 holds the system-wide figures beside
 * those of the numbered groups.
 */
#include "live_fixture.h"

namespace mox {
namespace {

using Agents = LiveFixture;

TEST_F(Agents, CreateStartsSignedOutAndReinitialisesInPlace) {
    CreateAgent(live, 5, "first");
    // 25 characters are cut to the 19 that a name keeps.
    AgentRecord* a = CreateAgent(live, 6, std::string(25, 'x'));
    EXPECT_EQ(TextOf(a->agentName).size(), 19u);
    EXPECT_EQ(a->state, kSignedOut);
    EXPECT_EQ(a->busyReason, 4);
    EXPECT_EQ(a->agentLevel, 3);
    SetAgentSet(live, *a, 77);
    // Creating a number that is already in the list refills its record where it stands: the count
    // stays at 2 and agent 5 stays in front.
    CreateAgent(live, 5, "again");
    ASSERT_EQ(live.agents.size(), 2u);
    EXPECT_EQ(TextOf(live.agents.front().agentName), "again");
    EXPECT_EQ(FindAgentBySet(live, 77), 6);
    RenameAgent(live, 6, std::string(20, 'y'));  // too long: ignored
    EXPECT_EQ(TextOf(a->agentName), std::string(19, 'x'));
    // A signed-in agent can't be deleted, while agent 6, still signed out, can.
    SignIn(5, {1});
    EXPECT_FALSE(DeleteAgent(live, 5));
    EXPECT_TRUE(DeleteAgent(live, 6));
}

TEST_F(Agents, TheListKeepsItsOrderAndItsIndexInStepAndStopsAtItsLimit) {
    live.agentLimit = 3;
    for (int id : {30, 10, 20}) ASSERT_NE(CreateAgent(live, id, "a"), nullptr);
    // The list already holds three agents, so the fourth is refused with a null pointer and leaves
    // no entry in the index.
    EXPECT_EQ(CreateAgent(live, 40, "full"), nullptr);
    EXPECT_EQ(FindAgent(live, 40), nullptr);
    ASSERT_NE(CreateAgent(live, 10, "again"), nullptr);  // an agent already there is no add
    // Kept past the delete only to ask whether the list still holds that record; nothing is read
    // through it.
    AgentRecord* gone = FindAgent(live, 30);
    ASSERT_TRUE(DeleteAgent(live, 30));
    EXPECT_FALSE(AgentInList(live, gone));
    EXPECT_EQ(FindAgent(live, 30), nullptr);
    AgentRecord* added = CreateAgent(live, 40, "room");
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(AgentInList(live, added));
    EXPECT_EQ(FindAgent(live, 40), added);
    std::vector<int32_t> order;
    for (const AgentRecord& a : live.agents) order.push_back(a.agentId);
    // 30 stood first and is gone, the other two keep their places, and 40 goes to the end.
    EXPECT_EQ(order, (std::vector<int32_t>{10, 20, 40}));
    EXPECT_EQ(TextOf(FindAgent(live, 10)->agentName), "again");
    EXPECT_FALSE(DeleteAgent(live, 30));
    // Clearing the list must empty the index as well, or the lookup by number would return a
    // record that no longer exists.
    live.agents.clear();
    EXPECT_EQ(FindAgent(live, 10), nullptr);
    EXPECT_FALSE(AgentInList(live, added));
}

TEST_F(Agents, PrimaryAndAnswerGroups) {
    AgentRecord& a = SignIn(1, {7});
    Advance(5);
    a.signedIn[3] = 1;
    a.groupStateTime[3] = Now();
    EXPECT_EQ(PrimaryGroup(a), 7);  // the earliest sign-in wins over the lower number
    ActiveCall call;
    // The answer group isn't simply the primary one: the same agent, whose primary group is 7,
    // answers this call for group 3 until the call lists 7 among its overflow groups.
    EXPECT_EQ(AnswerGroup(a, &call), 3);
    call.overflowGroups[7] = 1;
    EXPECT_EQ(AnswerGroup(a, &call), 7);
    // An agent signed in nowhere still gets primary group 1, but answer group 0.
    AgentRecord none;
    EXPECT_EQ(PrimaryGroup(none), 1);
    EXPECT_EQ(AnswerGroup(none, &call), 0);
}

TEST_F(Agents, BusyInGroups3And7MovesOneCountInEachAndTheSystem) {
    SignIn(1, {3, 7});
    SignIn(2, {3, 7});
    Records();
    SetAgentState(live, 1, kBusy, Now());
    // Two agents are in each group, so one going busy leaves one busy and one available. Group 0
    // must show the same figures: the agent counts once in the system, not once for each of its
    // groups.
    for (int g : {0, 3, 7}) {
        EXPECT_EQ(live.groups[g].agentsBusy, 1) << g;
        EXPECT_EQ(live.groups[g].agentsAvailable, 1) << g;
    }
    EXPECT_EQ(live.groups[5].agentsBusy, 0);
    // One idle record for the agent, although it is signed in to two groups.
    EXPECT_EQ(Types(), std::vector<int32_t>{AGENT_IDLE_TIME});
}

TEST_F(Agents, LastAvailableGoingBusyAndFirstReturningCutBusyTimeRecords) {
    SignIn(1, {3});
    Records();
    Advance(10);
    SetAgentState(live, 1, kBusy, Now());
    // The only available agent has left, which starts the span without agents both for the group
    // and for the system.
    EXPECT_EQ(live.groups[3].noAgentSince, Now());
    EXPECT_EQ(live.groups[0].noAgentSince, Now());
    Records();
    Advance(40);
    DateTime back = Now();
    SetAgentState(live, 1, kAvailable, back);
    EXPECT_EQ(live.groups[3].agentFreeSince, back);
    auto recs = Records();
    // The return closes that span and cuts three records, in this order: system, group, and the
    // agent's group. Each carries the 40 seconds between going busy and coming back.
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].c.callType, SYSTEM_BUSY_TIME);
    EXPECT_EQ(recs[0].c.group, 0);
    EXPECT_EQ(recs[1].c.callType, GROUP_BUSY_TIME);
    EXPECT_EQ(recs[2].c.callType, AGENT_GROUP_BUSY_TIME);
    for (auto& r : recs) {
        EXPECT_EQ(r.c.talkTime, 40);
        EXPECT_EQ(r.c.cls, 0);
        EXPECT_EQ(r.timeStamp, back.ToTimeT());
    }
    EXPECT_EQ(recs[1].c.group, 3);
    EXPECT_EQ(recs[2].c.agentSubgroup, 1);
}

TEST_F(Agents, ASecondAvailableAgentCutsNoBusyTimeRecord) {
    SignIn(1, {3});
    SignIn(2, {3});
    // Agent 2 stays available throughout, so group 3 never runs out of agents and there is no span
    // to record.
    SetAgentState(live, 1, kBusy, Now());
    Records();
    SetAgentState(live, 1, kAvailable, Now());
    EXPECT_TRUE(Types().empty());
    EXPECT_EQ(live.groups[3].agentsAvailable, 2);
}

TEST_F(Agents, BusyRequestedTurnsWrapUpAfterAnInboundCallIntoBusy) {
    AgentRecord& a = SignIn(1, {3});
    SetAgentState(live, 1, kOnInboundCall, Now());
    a.busyRequested = 1;
    SetAgentState(live, 1, kWrapUp, Now());
    EXPECT_EQ(a.state, kBusy);
    // The busy-after-call mark set for the end of this call is consumed by the same change.
    EXPECT_EQ(a.busyAfterCall, 0);
    EXPECT_EQ(a.busyRequested, 1);
    // The wrap-up is remembered as requested even though the agent went to Busy instead.
    EXPECT_EQ(a.wrapUpRequested, 1);
    EXPECT_EQ(live.groups[3].agentsBusy, 1);
    EXPECT_EQ(live.groups[3].agentsInbound, 0);
    EXPECT_EQ(live.groups[3].agentsWrapUp, 0);
    // Still busy-requested: a change to Available is refused; Busy again only marks the
    // previous state.
    SetAgentState(live, 1, kAvailable, Now());
    EXPECT_EQ(a.state, kBusy);
    EXPECT_EQ(a.previousState, kOnInboundCall);
    SetAgentState(live, 1, kBusy, Now());
    EXPECT_EQ(a.previousState, kBusy);
    EXPECT_EQ(live.groups[3].agentsBusy, 1);

    // A busy asked for during the call (without busyRequested) applies when the call ends.
    AgentRecord& b = SignIn(2, {3});
    SetAgentState(live, 2, kOnInboundCall, Now());
    b.busyAfterCall = 1;
    SetAgentState(live, 2, kAvailable, Now());
    EXPECT_EQ(b.state, kBusy);
    EXPECT_EQ(b.busyAfterCall, 0);
    // The mark set during the call has become a standing request, which refuses Available just as
    // it did for the first agent.
    EXPECT_EQ(b.busyRequested, 1);
}

TEST_F(Agents, BusyAfterAnOutgoingCallAppliesAtItsEndButNeverToASignOut) {
    AgentRecord& a = SignIn(1, {3});
    SetAgentState(live, 1, kOnOutboundCall, Now());
    a.busyAfterCall = 1;
    SetAgentState(live, 1, kAvailable, Now());
    EXPECT_EQ(a.state, kBusy);
    EXPECT_EQ(a.busyRequested, 1);
    EXPECT_EQ(live.groups[3].agentsOutbound, 0);

    AgentRecord& b = SignIn(2, {4});
    SetAgentState(live, 2, kOnOutboundCall, Now());
    b.busyAfterCall = 1;
    // A sign-out wins over the pending busy mark; otherwise the agent would stay signed in as
    // busy.
    SetAgentState(live, 2, kSignedOut, Now());
    EXPECT_EQ(b.state, kSignedOut);
}

TEST_F(Agents, AChangeToTheCurrentStateDoesNothing) {
    AgentRecord& a = SignIn(1, {3});
    SetAgentState(live, 1, kBusy, Now());
    Records();
    // A copy, not a reference, so that the later comparison is with the figures from before the
    // repeated change.
    GroupStats before = live.groups[3];
    DateTime since = a.stateSince;
    // Moves the clock on, so that a stateSince written again would differ from the saved one.
    Advance(9);
    SetAgentState(live, 1, kBusy, Now());
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(live.groups[3].agentsBusy, before.agentsBusy);
    EXPECT_EQ(live.groups[3].agentsAvailable, before.agentsAvailable);
    EXPECT_EQ(a.stateSince, since);
}

TEST_F(Agents, RefusedChanges) {
    AgentRecord& a = *CreateAgent(live, 1, "a");
    SetAgentState(live, 1, kBusy, Now());  // a signed-out agent only signs in
    EXPECT_EQ(a.state, kSignedOut);
    // Neither 0 nor 9 is an agent in the list; the calls must simply return.
    SetAgentState(live, 0, kSigningIn, Now());
    SetAgentState(live, 9, kSigningIn, Now());
    SignIn(1, {2});
    SetAgentState(live, 1, kOnInboundCall, Now());
    SetAgentState(live, 1, kBusy, Now());  // on a call with a primary group: Available or WrapUp only
    EXPECT_EQ(a.state, kOnInboundCall);
}

TEST_F(Agents, LeavingWrapUpCutsTheWrapUpRecordForTheAnswerGroup) {
    AgentRecord& a = SignIn(1, {3, 4});
    SetAgentState(live, 1, kOnInboundCall, Now());
    // The agent is in groups 3 and 4, so the group of the wrap-up record shows that it is taken
    // from answerGroup.
    a.answerGroup = 4;
    Advance(5);
    SetAgentState(live, 1, kWrapUp, Now());
    EXPECT_EQ(a.stateChangedLocal.days, DateTime::FromTimeT(kTestStart).days);  // wrap-up keeps it
    Records();
    Advance(25);
    SetAgentState(live, 1, kAvailable, Now());
    std::vector<CallRecord> answers;
    // Other records may be cut by the same change; only the ANSWERCALL ones matter here.
    for (auto& r : Records())
        if (r.c.callType == ANSWERCALL) answers.push_back(r.c);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].group, 4);
    EXPECT_EQ(answers[0].lineId, kWrapUpLine);
    EXPECT_EQ(answers[0].agentId, 1);
    EXPECT_EQ(answers[0].agentSubgroup, 1);
    // Counted from the start of the wrap-up: the 5 seconds on the call are not part of it.
    EXPECT_EQ(answers[0].wrapUpTime, 25);
    // Cleared on leaving wrap-up, so the next call doesn't inherit group 4.
    EXPECT_EQ(a.answerGroup, 0);
    EXPECT_EQ(live.groups[3].agentsWrapUp, 0);
    EXPECT_EQ(live.groups[4].agentsAvailable, 1);
}

TEST_F(Agents, IdleTimeIsCutWhenAnAvailableAgentTakesACall) {
    SignIn(1, {3});
    Records();
    Advance(12);
    SetAgentState(live, 1, kOnOutboundCall, Now());
    auto recs = Records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].c.callType, AGENT_IDLE_TIME);
    EXPECT_EQ(recs[0].c.group, 3);
    EXPECT_EQ(recs[0].c.agentSubgroup, 1);
    EXPECT_EQ(recs[0].c.agentId, 1);
    // The idle span runs from the sign-in to the call, 12 seconds.
    EXPECT_EQ(recs[0].c.waitTime, 12);
}

TEST_F(Agents, MakeBusyAndEndBusyOverlayTheCurrentState) {
    AgentRecord& a = SignIn(1, {3});
    MakeBusy(live, a, Now());
    MakeBusy(live, a, Now());  // repeated: counted once
    EXPECT_EQ(a.state, kBusy);
    EXPECT_EQ(a.busyReason, 2);
    EXPECT_EQ(live.groups[3].agentsAvailable, 0);
    EXPECT_EQ(live.groups[3].agentsBusy, 1);
    Records();
    Advance(30);
    EndBusy(live, a, Now());
    EXPECT_EQ(a.state, kAvailable);
    EXPECT_EQ(a.previousState, kAvailable);
    EXPECT_EQ(live.groups[3].agentsBusy, 0);
    EXPECT_EQ(live.groups[3].agentsAvailable, 1);
    // The agent was the only one in the group, so ending the busy state closes the same three
    // spans as an ordinary return to Available.
    EXPECT_EQ(Types(), (std::vector<int32_t>{SYSTEM_BUSY_TIME, GROUP_BUSY_TIME, AGENT_GROUP_BUSY_TIME}));

    // With a current call that still exists the agent returns to it.
    ActiveCall* call = CreateCall(live, 9, 0, 3, "x", Now());
    // Set to the other kind first, so that the change back to kCallOnConfiguredLine below is
    // visible.
    call->callKind = kCallOnTemporaryLine;
    SetAgentState(live, 1, kOnInboundCall, Now());
    SetAgentCall(live, a, 9);
    MakeBusy(live, a, Now());
    EndBusy(live, a, Now());
    // Call 9 is found in the list, so the agent goes back to it and into the inbound count, not to
    // Available as above.
    EXPECT_EQ(a.state, kOnInboundCall);
    EXPECT_EQ(call->callKind, kCallOnConfiguredLine);
    EXPECT_EQ(live.groups[3].agentsBusy, 0);
    EXPECT_EQ(live.groups[3].agentsInbound, 1);
}

}  // namespace
}  // namespace mox
