/*
 * Runs the line, call and group operations against one live state on a fake clock and checks the
 * counters and records they leave. Record 0 holds the system-wide figures, so it has to move
 * together with the numbered groups. Lines are created before the calls that name them, because a
 * call's kind is settled at creation from the line and group it is given. The steps inside a test
 * build on each other, so their order matters.
 */
#include "live/groups.h"
#include "live_fixture.h"

namespace mox {
namespace {

using LinesAndCalls = LiveFixture;

TEST_F(LinesAndCalls, GroupRecordsStartNumberedAndSystemNamed) {
    EXPECT_EQ(GroupName(live, 0), "System");
    // Records run from 0 to 50, so 51 is one past the end and gives an empty name.
    EXPECT_EQ(GroupName(live, 51), "");
    EXPECT_EQ(live.groups[50].number, 50);
    EXPECT_EQ(TextOf(live.groups[7].oldestCallLineName), "Nil");
}

TEST_F(LinesAndCalls, LinesTotalCountsLineGroupsAndCallsQueuedFromOtherGroups) {
    CreateLine(live, 1, "L1", 2, true);
    CreateLine(live, 2, "L2", 2, true);
    CreateLine(live, 3, "L3", 5, true);
    EXPECT_EQ(live.groups[2].linesTotal, 2);
    EXPECT_EQ(live.groups[5].linesTotal, 1);
    EXPECT_EQ(live.groups[0].linesTotal, 3);
    ActiveCall* call = CreateCall(live, 4, 3, 2, "caller", Now());
    EXPECT_EQ(call->callKind, kCallOnConfiguredLine);
    EXPECT_EQ(CountGroupLines(live, 2), 3);  // line 3 of group 5 is queued in group 2
    EXPECT_EQ(CountGroupLines(live, 5), 1);
    // Re-creating a line that moved recounts both groups.
    CreateLine(live, 3, "L3", 2, true);
    EXPECT_EQ(live.groups[5].linesTotal, 0);
    EXPECT_EQ(live.groups[0].linesTotal, 3);
}

TEST_F(LinesAndCalls, ALineMovedWhileItCarriesACallKeepsItsGroupUntilIdle) {
    LineRecord* line = CreateLine(live, 1, "L1", 2, true);
    SetLineState(live, 1, kLineConnected, Now());
    // The new name is taken at once, but the group waits in pendingLineGroup while the line is
    // connected.
    MoveLine(live, 1, 9, "Renamed");
    EXPECT_EQ(line->lineGroup, 2);
    EXPECT_EQ(line->pendingLineGroup, 9);
    EXPECT_EQ(TextOf(line->lineName), "Renamed");
    EXPECT_FALSE(DeleteLine(live, 1));  // not idle
    Advance(7);
    // Going idle applies the pending group and clears it to 0. The 7 seconds become the span of
    // the Connected state that just ended.
    SetLineState(live, 1, kLineIdle, Now());
    EXPECT_EQ(line->lineGroup, 9);
    EXPECT_EQ(line->pendingLineGroup, 0);
    EXPECT_EQ(line->previousLineState, kLineConnected);
    EXPECT_EQ(WholeSeconds(line->previousLineStateSpan), 7);
    EXPECT_EQ(live.groups[2].linesTotal, 0);
    EXPECT_EQ(live.groups[9].linesTotal, 1);
    MoveLine(live, 1, 51, std::string(20, 'n'));  // neither group nor name taken
    EXPECT_EQ(line->lineGroup, 9);
    EXPECT_EQ(TextOf(line->lineName), "Renamed");
    MoveLine(live, 1, 4, "");
    EXPECT_EQ(line->lineGroup, 4);
    EXPECT_TRUE(DeleteLine(live, 1));
    EXPECT_EQ(live.groups[4].linesTotal, 0);
}

TEST_F(LinesAndCalls, ReleaseCallLineCountsTheLineOutByItsState) {
    struct Case {
        int32_t lineState;
        // How far each counter falls from its starting 1, in group 0 and in group 2 alike.
        int queuedDrop, incomingDrop, outgoingDrop, inUseDrop;
    };
    // A queued or presented line counts as queued, incoming and in use. Once connected it is no
    // longer queued, an outgoing line never counted as incoming, and an idle one has nothing to
    // give back.
    for (Case k : {Case{kLineQueued, 1, 1, 0, 1}, Case{kLinePresented, 1, 1, 0, 1}, Case{kLineConnected, 0, 1, 0, 1},
                   Case{kLineOutgoing, 0, 0, 1, 1}, Case{kLineIdle, 0, 0, 0, 0}}) {
        SCOPED_TRACE(k.lineState);
        for (int g : {0, 2}) {
            live.groups[g].callsQueued = live.groups[g].callsIncoming = live.groups[g].callsOutgoing = 1;
            live.groups[g].linesInUse = 1;
        }
        LineRecord* line = CreateLine(live, 1, "L1", 2, true);
        ActiveCall* call = CreateCall(live, 7, 1, 2, "", Now());
        line->lineCallId = 7;
        SetLineState(live, 1, k.lineState, Now());
        ReleaseCallLine(live, *line, *call);
        for (int g : {0, 2}) {
            EXPECT_EQ(live.groups[g].callsQueued, 1 - k.queuedDrop);
            EXPECT_EQ(live.groups[g].callsIncoming, 1 - k.incomingDrop);
            EXPECT_EQ(live.groups[g].callsOutgoing, 1 - k.outgoingDrop);
            EXPECT_EQ(live.groups[g].linesInUse, 1 - k.inUseDrop);
        }
        EXPECT_EQ(line->lineState, kLineIdle);
        EXPECT_EQ(line->lineCallId, 0);
        DeleteCall(live, 7);
    }
    // Counters never go below 0; a temporary line goes away; a call counted in another
    // group is counted out of that group.
    live.groups[0] = GroupStats{};
    live.groups[6] = GroupStats{};
    live.groups[6].linesTotal = 1;
    // The final false makes the line temporary, which decides the call's kind and lets the release
    // remove the line.
    LineRecord* temp = CreateLine(live, 2, "Ex_Trans", 2, false);
    ActiveCall* call = CreateCall(live, 8, 2, 6, "", Now());
    EXPECT_EQ(call->callKind, kCallOnTemporaryLine);
    // The line belongs to group 2 but the call is queued in group 6, so it is group 6 whose
    // linesTotal goes from 1 to 0.
    call->countedInOtherGroup = 1;
    SetLineState(live, 2, kLineQueued, Now());
    ReleaseCallLine(live, *temp, *call);
    EXPECT_EQ(FindLine(live, 2), nullptr);
    EXPECT_EQ(live.groups[6].linesTotal, 0);
    EXPECT_EQ(live.groups[0].callsQueued, 0);
}

TEST_F(LinesAndCalls, CallsAreCreatedQueuedAndFoundInCreationOrder) {
    CreateLine(live, 1, "L1", 2, true);
    live.groups[2].staffed = 1;
    ActiveCall* a = CreateCall(live, 5, 1, 2, std::string(40, 'c'), Now());
    EXPECT_EQ(a->callState, kCallQueued);
    EXPECT_EQ(a->transferStage, 1);
    EXPECT_EQ(a->staffedAtQueue, 1);
    EXPECT_EQ(TextOf(a->callerText).size(), 30u);
    EXPECT_EQ(CreateCall(live, 6, 99, 2, "", Now())->callKind, kCallLineUnknown);
    EXPECT_EQ(CreateCall(live, 7, 1, 0, "", Now())->callKind, kCallLineUnknown);
    EXPECT_EQ(CreateCall(live, 8, 0, 2, "", Now())->callKind, kCallNoLine);
    EXPECT_EQ(FindCallByLine(live, 1), 5);
    EXPECT_EQ(FindCallByLine(live, 3), -1);
    a->overflowGroups[4] = 1;
    SetCallAgent(live, *a, 3);
    // The pointer `a` stays usable and call 5 keeps its place at the front, but its overflow marks
    // are cleared.
    CreateCall(live, 5, 0, 0, "", Now());  // re-initialised in place
    EXPECT_EQ(live.calls.front().callId, 5);
    EXPECT_EQ(a->overflowGroups[4], 0);
    EXPECT_EQ(a->callKind, kCallNoLine);
    SetCallAgent(live, *a, 3);
    SetCallAgent(live, live.calls.back(), 3);
    // The search leaves out call 5 itself, so agent 3's other call, 8, is the answer.
    EXPECT_EQ(FindOtherCallOfAgent(live, 3, 5)->callId, 8);
    Advance(4);
    SetCallState(live, 5, kCallAnswered, Now());
    EXPECT_EQ(a->previousCallState, kCallQueued);
    EXPECT_EQ(WholeSeconds(a->previousCallStateSpan), 4);
    DeleteCall(live, 5);
    EXPECT_FALSE(CallExists(live, 5));
    EXPECT_EQ(live.calls.size(), 3u);
}

}  // namespace
}  // namespace mox
