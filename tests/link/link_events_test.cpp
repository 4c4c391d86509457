// The dispatcher, the heartbeat, the list entries, the re-synchronisation request and the reset.
#include <gtest/gtest.h>

#include "link/live_reset.h"
#include "link_harness.h"
#include "live/agents.h"
#include "live/calls.h"
#include "live/lines.h"

namespace mox {
namespace {

// gtest builds a new fixture for each test, so agents, lines and acknowledgements never carry
// over. Event and Feed take the live lock themselves.
struct LinkEvents : ::testing::Test {
    test::LinkHarness h;
};

// The whole UI log is compared, which also proves that type 11 adds no line to it.
TEST_F(LinkEvents, TypesWithoutAHandlerAreLogged) {
    h.Event(25, "");
    h.Event(11, "1,2,3,4");
    EXPECT_EQ(h.fx.UiLines(), std::vector<std::string>{"Unknown event type from CC: 25"});
}

// The text must match as a whole, whatever its case: "cchb2" switches the mode on, "CCHB22" does
// not. The mode is put back to false before each case, so one match can't hide a later miss, and
// the last case leaves it false for event 45 to switch on.
TEST_F(LinkEvents, HeartbeatNotesTheTimeAndCchb2SwitchesNumberedModeOn) {
    struct Case {
        const char* text;
        bool numbered;
    } cases[] = {{"CCHB2", true}, {"cchb2", true}, {"CCHB", false}, {"CCHB22", false}};
    for (const auto& c : cases) {
        h.link.numberedMode = false;
        h.clock.SetSeconds(test::kJune2002 + 30);
        h.Event(40, c.text);
        EXPECT_EQ(h.link.numberedMode.load(), c.numbered) << c.text;
        EXPECT_EQ(h.link.lastHeartbeatDays.load(), DateTime::FromTimeT(test::kJune2002 + 30).days);
    }
    h.Event(45, "");
    EXPECT_TRUE(h.link.numberedMode);
}

// Agent 5 is already signed in and gets renamed, agent 6 is created by its entry. Names end up
// seven characters long: "AgentSmith" first has its "Agent" shortened to "Agnt", then is cut to
// "AgntSmi". Agent 251 gives neither an agent nor an entry, so the three entries are 5, 6 and the
// end mark.
TEST_F(LinkEvents, AgentListEntriesRenameOrCreateAgentsAndFillTheTransferList) {
    h.Event(1, "5,1,1,2005");  // creates Agent005
    h.Event(41, "5,AgentSmith");
    h.Event(41, "6,Jones Maria");
    h.Event(41, "251,Too far");
    h.Event(41, "0,END");
    EXPECT_STREQ(FindAgent(h.live, 5)->agentName, "AgntSmi");
    EXPECT_STREQ(FindAgent(h.live, 6)->agentName, "Jones M");
    EXPECT_EQ(FindAgent(h.live, 251), nullptr);
    auto& e = h.live.configEntries;
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].entryType, kEntryAgent);
    EXPECT_EQ(e[0].entryId, 5);
    EXPECT_STREQ(e[0].entryName, "AgntSmi");
    EXPECT_EQ(e[0].entryExtra, 1);
    EXPECT_EQ(e[2].entryType, kEntryEnd);
    EXPECT_EQ(e[2].entryId, 0);
}

TEST_F(LinkEvents, TheEndOfTheLineListDeletesEveryOtherIdleLine) {
    {
        // The braces release the lock before the next Event, which takes the same one.
        TimedLock lock(h.live.lock, wait::kLiveStateLink);
        for (int id : {5, 7, 8}) CreateLine(h.live, id, "Old", 2, true);
        SetLineState(h.live, 8, kLineQueued, LocalNow(h.live));
    }
    h.Event(42, "5,Reception Desk,3");
    h.Event(42, "6,Sales,4");
    h.Event(42, "9,Bad,51");
    h.Event(42, "0,END,0");
    EXPECT_EQ(FindLine(h.live, 7), nullptr);
    ASSERT_NE(FindLine(h.live, 8), nullptr);  // busy: kept
    ASSERT_NE(FindLine(h.live, 5), nullptr);
    EXPECT_STREQ(FindLine(h.live, 5)->lineName, "Receptio");
    EXPECT_EQ(FindLine(h.live, 5)->lineGroup, 3);
    ASSERT_NE(FindLine(h.live, 6), nullptr);
    EXPECT_EQ(FindLine(h.live, 6)->configured, 1);
    EXPECT_EQ(FindLine(h.live, 9), nullptr);
    EXPECT_EQ(h.live.groups[3].linesTotal, 1);
    ASSERT_EQ(h.live.configEntries.size(), 3u);
    EXPECT_EQ(h.live.configEntries[1].entryExtra, 4);
    EXPECT_EQ(h.live.configEntries[2].entryType, kEntryEnd);
}

// The name is cut to seven characters, and group 51 adds no entry, which leaves group 4 and the
// end mark.
TEST_F(LinkEvents, QueueListEntriesNameTheGroups) {
    h.Event(43, "4,Customer Service");
    h.Event(43, "51,Nowhere");
    h.Event(43, "0,END");
    EXPECT_STREQ(h.live.groups[4].name, "Custome");
    ASSERT_EQ(h.live.configEntries.size(), 2u);
    EXPECT_EQ(h.live.configEntries[0].entryType, kEntryQueue);
}

TEST_F(LinkEvents, ResynchRequestLeavesOnlyItsOwnAcknowledgement) {
    int restores = 0;
    // Stands in for the stored totals: its one row is for group 2 with 10 incoming calls, the
    // value expected in inCallHour below.
    h.ctx.totals = [&](std::time_t, CounterTotals& t) {
        ++restores;
        t.hour.push_back({2, 10, 1, 8, 1, 3});
        return true;
    };
    // The literal is split after \xC0 because a hex escape takes in all hex digits that follow,
    // and would swallow the "12" of the next record.
    h.Feed("1,10,01/06/2002,12:00:00,7,3,1,2007\xC0" "12,11,01/06/2002,12:00:00,7,2\xC0");
    h.Feed("44,12,01/06/2002,12:00:00,A,B\xC0");
    // The numbers 10 and 11 of the earlier records were dropped along with the state.
    EXPECT_EQ(h.Acks(), std::deque<int32_t>{12});
    EXPECT_EQ(FindAgent(h.live, 7)->state, kSignedOut);
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(h.live.groups[2].inCallHour, 10);
    EXPECT_TRUE(h.link.numberedMode);
    EXPECT_TRUE(h.fx.UiHas("NO_ERROR: No error for last action."));
    EXPECT_NE(h.fx.ServerLogText().find("PXU RE-SYNCH REQUEST: 12 A B (NO_ERROR) 0: No error for last action."),
              std::string::npos);
}

// With no agent the reset leaves the waiting acknowledgements alone, as the last test shows, so 12
// is there twice; in the test above, where agent 7 exists, it is there once.
TEST_F(LinkEvents, ResynchRequestWithNoAgentAtAllQueuesItsNumberTwice) {
    h.Feed("44,12,01/06/2002,12:00:00,A,B\xC0");
    EXPECT_EQ(h.Acks(), (std::deque<int32_t>{12, 12}));
    h.link.numberedMode = false;
    h.Feed("44,01/06/2002,12:00:00,A,B\xC0");  // no number: -1 is acknowledged
    EXPECT_EQ(h.Acks(), std::deque<int32_t>{-1});
}

// Agent 7 is in groups 3 and 4 and agent 8 in group 3, which makes three group sign-outs but two
// last sign-outs. Group 3 keeps its name, threshold, previous hour and line total, while the
// current hour's count returns to 0.
TEST_F(LinkEvents, ResetSignsEveryAgentOutOfEveryGroupAndDropsTheCalls) {
    h.Event(1, "7,3,1,2007");
    h.Event(1, "7,4,1,2007");
    h.Event(1, "8,3,1,2008");
    h.Event(43, "3,Sales");
    {
        TimedLock lock(h.live.lock, wait::kLiveStateLink);
        CreateLine(h.live, 5, "L5", 3, true);
        SetLineState(h.live, 5, kLineQueued, LocalNow(h.live));
        CreateCall(h.live, 9, 5, 3, "0161", LocalNow(h.live));
        h.live.groups[3].alarmThreshold = 20;
        h.live.groups[3].inCallPrevHour = 6;
        h.live.groups[3].inCallHour = 4;
    }
    AppendAck(h.link.acks, 33, h.fx.logs);
    // Empties the queue of the sign-in records, so that the counts below cover the reset alone.
    h.TakeRecords();
    ASSERT_TRUE(ResetLiveState(h.ctx));
    auto r = h.TakeRecords();
    EXPECT_EQ(test::LinkHarness::Count(r, SIGOUT_AGENT), 3);
    EXPECT_EQ(test::LinkHarness::Count(r, AGENT_LAST_SIGN_OUT), 2);
    for (const auto& a : h.live.agents) EXPECT_EQ(a.state, kSignedOut);
    EXPECT_TRUE(h.live.calls.empty());
    EXPECT_EQ(FindLine(h.live, 5)->lineState, kLineIdle);
    EXPECT_TRUE(h.Acks().empty());
    GroupStats& g = h.live.groups[3];
    EXPECT_STREQ(g.name, "Sales");
    EXPECT_EQ(g.alarmThreshold, 20);
    EXPECT_EQ(g.inCallPrevHour, 6);
    EXPECT_EQ(g.inCallHour, 0);
    EXPECT_EQ(g.linesTotal, 1);
    EXPECT_EQ(h.live.groups[0].agentsSignedIn, 0);
    EXPECT_TRUE(h.loggedOut.TryWait());
}

// Acknowledgement 33 survives here, unlike in the reset with agents, yet the signal is still given
// for whoever waits on it.
TEST_F(LinkEvents, ResetWithNoAgentOnlySignals) {
    AppendAck(h.link.acks, 33, h.fx.logs);
    ASSERT_TRUE(ResetLiveState(h.ctx));
    EXPECT_TRUE(h.loggedOut.TryWait());
    EXPECT_EQ(h.Acks(), std::deque<int32_t>{33});
}

}  // namespace
}  // namespace mox
