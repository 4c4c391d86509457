/*
 * Checks the records that EmitCallRecord and its companions put in the pending queue: which types
 * are cut or refused, how waiting, talk and wrap-up times are derived, and which clock stamps
 * them. Most tests set the times on an agent, call or group by hand, emit, and then read the queue
 * back through Records(), which gives both the decoded fields and the raw bytes. The sign-in and
 * hour tests also go through the minute report and the drain, and the last test compares cached
 * time stamps with uncached ones.
 */
#include <cstring>

#include "live/emission/call_records.h"
#include "core/queue/drain.h"
#include "live/live_fixture.h"

namespace mox {
namespace {

// Both pointers refer to records in the live state's lists, which own them; they stay null until a
// test creates the agent and the call.
struct CallRecords : LiveFixture {
    AgentRecord* agent = nullptr;
    ActiveCall* call = nullptr;

    // Agent 5 answered call 9 on configured line 12 of group 3: queued at 10:00:00, answered
    // 20 s later, and now it is 10:01:20.
    void AnsweredCall() {
        CreateLine(live, 12, "L12", 3, true);
        agent = CreateAgent(live, 5, "Agent005");
        call = CreateCall(live, 9, 12, 3, "0123456789012345678901234", Now());
        call->connected = 1;
        // These times are taken before the clock moves, so they count from the queueing: answered
        // at 10:00:20, cleared at 10:00:50.
        call->answeredAt = Now().PlusSeconds(20);
        call->clearedAt = Now().PlusSeconds(50);
        Advance(80);
    }
};

// The expected 55 bytes, written independently of the record packer.
std::vector<uint8_t> Image(int32_t kind, int32_t timeStamp, std::initializer_list<int32_t> fields) {
    std::vector<uint8_t> b;
    auto put = [&](int32_t v) {
        // Lowest byte first, whatever the byte order of the machine. The cast to unsigned comes
        // before the shift so that a negative value gives its plain bit pattern.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    put(kind);
    put(timeStamp);
    for (int32_t f : fields) put(f);
    // Kind, time stamp and eleven fields take 13 times 4, or 52 bytes; the rest are zero. With an
    // empty field list everything after the first 8 bytes is zero.
    b.resize(kPendingRecordSize, 0);
    return b;
}

std::vector<uint8_t> Bytes(const PendingRecord& r) { return std::vector<uint8_t>(r.bytes, r.bytes + kPendingRecordSize); }

TEST_F(CallRecords, AnswerCallOfEachPartyByteForByte) {
    AnsweredCall();
    // Only the WrapUpParty case uses this: its wrap-up time is the 15 seconds from here to now.
    agent->previousStateSince = Now().PlusSeconds(-15);
    // The stamp is the moment of emission, 80 seconds after the call was queued.
    const int32_t ts = static_cast<int32_t>(kTestStart + 80);
    // For the parties with a call, the wait is 20 seconds, from queueing to answer, and the talk
    // 60, from answer to now. The party decides which agent and line fields are filled; 1000
    // stands in the agent field for NoAgentParty and in the line field for NoLineParty.
    struct Case {
        Party party;
        std::vector<uint8_t> image;
    };
    //                                 type cls grp lsub line asub agent wait talk extra wrap
    const Case cases[] = {
        {AgentParty, Image(0, ts, {1, 1, 3, 0, 0, 1, 5, 20, 60, 0, 0})},
        {NoAgentParty, Image(0, ts, {1, 1, 3, 1, 12, 0, 1000, 20, 60, 0, 0})},
        {LineParty, Image(0, ts, {1, 1, 3, 1, 12, 0, 0, 20, 60, 0, 0})},
        {NoLineParty, Image(0, ts, {1, 1, 3, 1, 1000, 0, 0, 20, 60, 0, 0})},
        {WrapUpParty, Image(0, ts, {1, 1, 3, 0, 2000, 1, 5, 0, 0, 0, 15})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.party);
        // A wrap-up record is cut without a call, so its wait and talk are zero.
        ASSERT_TRUE(EmitCallRecord(live, ANSWERCALL, 1, 3, agent, k.party == WrapUpParty ? nullptr : call, Now(),
                                   k.party));
        auto recs = Records();
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(Bytes(recs[0].raw), k.image);
    }
}

TEST_F(CallRecords, AnswerCallTimesFollowTheTransferStage) {
    AnsweredCall();
    call->transferStage = 3;  // completed transfer: no wait, talk since the transfer was cleared
    EmitCallRecord(live, ANSWERCALL, 0, 3, agent, call, Now(), AgentParty);
    call->transferStage = 2;
    EmitCallRecord(live, OVERFLOWCALL, 0, 3, agent, call, Now(), NoAgentParty);
    auto recs = Records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].c.waitTime, 0);
    // Now is second 80 and the call was cleared at second 50, which leaves 30.
    EXPECT_EQ(recs[0].c.talkTime, 30);
    // OVERFLOWCALL talks from the answer only in stage 1, and has no line fields for NoAgentParty.
    EXPECT_EQ(recs[1].c.callType, OVERFLOWCALL);
    // Unlike the completed transfer above, stage 2 keeps the 20 seconds of waiting.
    EXPECT_EQ(recs[1].c.waitTime, 20);
    EXPECT_EQ(recs[1].c.talkTime, 30);
    EXPECT_EQ(recs[1].c.lineSubgroup, 0);
    EXPECT_EQ(recs[1].c.agentId, 1000);

    // ANSWERCALL needs a connected call; OVERFLOWCALL is cut without one.
    call->connected = 0;
    EXPECT_FALSE(EmitCallRecord(live, ANSWERCALL, 0, 3, agent, call, Now(), AgentParty));
    EXPECT_TRUE(EmitCallRecord(live, OVERFLOWCALL, 0, 3, agent, call, Now(), AgentParty));
}

TEST_F(CallRecords, NothingIsCutForStaleReferencesOrAnInvalidTime) {
    AnsweredCall();
    // Neither of these was ever in the live lists, which is how a reference to a deleted record
    // looks to the emitter.
    AgentRecord stray;
    ActiveCall gone;
    EXPECT_FALSE(EmitCallRecord(live, SIGNIN_AGENT, 0, 3, &stray, nullptr, Now(), AgentParty));
    EXPECT_FALSE(EmitCallRecord(live, ANSWERCALL, 0, 3, agent, &gone, Now(), AgentParty));
    EXPECT_FALSE(EmitCallRecord(live, SIGNIN_AGENT, 0, 3, agent, nullptr, DateTime::Invalid(), AgentParty));
    EXPECT_FALSE(EmitCallRecord(live, 16, 0, 3, agent, nullptr, Now(), AgentParty));
    EXPECT_FALSE(EmitCallRecord(live, INFORMATION_CHANGE, 0, 3, agent, nullptr, Now(), AgentParty));
    EXPECT_TRUE(Records().empty());
    auto lines = UiLogLines(logs.ui, 0, nullptr);
    // Only the two types it can't emit leave a line in the log. The stale references and the
    // invalid time are refused without one.
    EXPECT_EQ(lines, (std::vector<std::string>{"Unknown CallRecordType: 16", "Unknown CallRecordType: 39"}));
}

TEST_F(CallRecords, AnOutgoingCallOfOneSecondProducesNothing) {
    agent = CreateAgent(live, 5, "a");
    call = CreateCall(live, 9, 0, 0, "none", Now());
    // One second is still too short for an outgoing call; the next second, making two, is enough.
    Advance(1);
    EXPECT_FALSE(EmitCallRecord(live, OUTCALL, 0, 4, agent, call, Now(), AgentParty));
    Advance(1);
    EXPECT_TRUE(EmitCallRecord(live, OUTCALL, 0, 4, agent, call, Now(), AgentParty));
    auto recs = Records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].c.talkTime, 2);
    EXPECT_EQ(recs[0].c.agentSubgroup, 1);
    EXPECT_EQ(recs[0].c.lineId, 0);
}

TEST_F(CallRecords, AbandonedCallsNameTheirConfiguredLineAndTheCaller) {
    AnsweredCall();
    EmitCallRecord(live, ABANDONCALL, 2, 3, nullptr, call, Now(), AgentParty);
    // This type doesn't give an ordinary call record but one of kind kKindCallerRecord, with its
    // own layout, so it is read below by its offsets.
    EmitCallRecord(live, kEmitAbandonedCall, 0, 3, nullptr, call, Now(), AgentParty);
    call->callKind = kCallOnTemporaryLine;
    EmitCallRecord(live, NIGHTCALL, 3, 3, nullptr, call, Now(), AgentParty);
    auto recs = Records();
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].c.lineSubgroup, 1);
    EXPECT_EQ(recs[0].c.lineId, 12);
    EXPECT_EQ(recs[0].c.waitTime, 80);
    EXPECT_EQ(recs[0].c.cls, 2);
    EXPECT_EQ(recs[2].c.lineId, 1000);

    const PendingRecord& clid = recs[1].raw;
    EXPECT_EQ(RecordKind(clid), kKindCallerRecord);
    EXPECT_EQ(RecordTimeStamp(clid), kTestStart);  // queued at
    EXPECT_EQ(ReadI32(clid, caller::kGroup), 3);
    EXPECT_EQ(clid.bytes[caller::kLineGroup], 1);
    EXPECT_EQ(ReadI32(clid, caller::kLine), 12);
    // The 25 digits are cut to 19. Building the string stops at the first zero byte, so this also
    // shows that the field is terminated.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(clid.bytes + caller::kPhone)), "0123456789012345678");
    EXPECT_EQ(ReadI16(clid, caller::kWaited), 80);
}

TEST_F(CallRecords, SignInTimeReachesTheReportsMinuteByMinute) {
    clock.SetSeconds(kTestStart + 30);  // signs in at 10:00:30
    agent = CreateAgent(live, 5, "a");
    // Signed in by writing the fields directly, so that no sign-in records get into the queue
    // ahead of the ones counted below.
    agent->state = kAvailable;
    agent->signedIn[3] = 1;
    agent->groupSignInTime[3] = agent->groupStateTime[3] = Now();
    clock.SetSeconds(kTestStart + 60);
    // Each report covers the time since the previous one and moves the start on, so the sign-out
    // adds only the remainder.
    ASSERT_TRUE(ReportSignInMinutes(live));
    clock.SetSeconds(kTestStart + 120);
    ASSERT_TRUE(ReportSignInMinutes(live));
    clock.SetSeconds(kTestStart + 130);  // signs out at 10:02:10
    EmitCallRecord(live, AGENT_SIGNIN_TIME, 0, 3, agent, nullptr, Now(), AgentParty);
    auto recs = Records();
    ASSERT_EQ(recs.size(), 3u);
    for (auto& r : recs) {
        EXPECT_EQ(r.c.callType, AGENT_SIGNIN_TIME);
        EXPECT_EQ(r.c.group, 3);
        EXPECT_EQ(r.c.agentSubgroup, 1);
        EXPECT_EQ(r.c.agentId, 5);
    }
    // 10:00:30 to 10:01:00, then a full minute, then 10 seconds up to 10:02:10: together the 100
    // seconds signed in, none counted twice.
    EXPECT_EQ(recs[0].c.talkTime, 30);
    EXPECT_EQ(recs[1].c.talkTime, 60);
    EXPECT_EQ(recs[2].c.talkTime, 10);

    // Without a per-minute report the sign-out counts from the sign-in to the CC's now.
    agent->groupSignInTime[3] = agent->groupStateTime[3] = Now();
    clock.SetSeconds(kTestStart + 175);
    EmitCallRecord(live, AGENT_SIGNIN_TIME, 0, 3, agent, nullptr, Now(), AgentParty);
    // From second 130, where the start was just set, to second 175.
    EXPECT_EQ(Records().at(0).c.talkTime, 45);
}

TEST_F(CallRecords, TheCallerRecordOfAnAbandonedCallIsOnTheCcClock) {
    AnsweredCall();  // queued at local 10:00:00
    // Puts the CC clock three days ahead of the local one.
    SetCcClockOffset(live.ccClock, Now().PlusSeconds(3 * 86400), Now());
    EmitCallRecord(live, kEmitAbandonedCall, 0, 3, nullptr, call, Now(), AgentParty);
    auto recs = Records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(RecordTimeStamp(recs[0].raw), kTestStart + 3 * 86400);
    // The wait is a difference between two local times, so the offset must not enter into it.
    EXPECT_EQ(ReadI16(recs[0].raw, caller::kWaited), 80);
}

TEST_F(CallRecords, TheHourRecordIsStampedOnTheCcClockAndDrainsAsHelpCall) {
    SetCcClockOffset(live.ccClock, Now().PlusSeconds(120), Now());
    EnqueueHourRecord(live);
    // Takes the node straight off the queue to see the raw record, before Drain turns it into a
    // log line.
    PendingNode* n = TakeAll(queue);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(Bytes(n->record), Image(0, static_cast<int32_t>(kTestStart + 120), {}));
    // Put back before the node is released, because the record is read from that node.
    Enqueue(queue, n->record);
    ReleaseNodes(queue, n);

    DrainHandlers handlers;
    handlers.accountCall = [](const PendingRecord&, int32_t) { return Status::Ok; };
    Drain(queue, logs.ui, handlers);
    // The stamp shows the CC clock, 10:00:00 plus 120 seconds. An all-zero type field is logged as
    // HELP_CALL, and the handler's Ok as Success.
    EXPECT_EQ(UiLogLines(logs.ui, 0, nullptr).back(), "May-31-02 10:02:00 - Call Info( HELP_CALL ) > Success");
}

TEST_F(CallRecords, LineBusyTimesComeFromTheGroupRecord) {
    live.groups[3].allLinesBusySince = Now();
    live.groups[3].lineFreeSince = Now().PlusSeconds(75);
    live.groups[0].allLinesBusySince = Now();
    live.groups[0].lineFreeSince = Now().PlusSeconds(5);
    // The span is the difference between the two times in the group record, not between one of
    // them and the time passed in: 75 seconds here although the clock has not moved.
    EmitLineFreeRecords(live, 3, Now());
    EmitLineFreeRecords(live, 0, Now());
    auto recs = Records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].c.callType, GROUP_BUSY_TIME);
    // Class 1 marks the busy time of lines; the same record types cut for agents carry class 0.
    EXPECT_EQ(recs[0].c.cls, 1);
    EXPECT_EQ(recs[0].c.talkTime, 75);
    EXPECT_EQ(recs[1].c.callType, SYSTEM_BUSY_TIME);
    EXPECT_EQ(recs[1].c.group, 0);
    EXPECT_EQ(recs[1].c.talkTime, 5);
}

TEST_F(CallRecords, AgentOnlyTypesCarryTheirSpans) {
    agent = CreateAgent(live, 5, "a");
    agent->previousStateSince = Now();
    agent->stateSince = Now().PlusSeconds(33);
    Advance(50);
    EmitCallRecord(live, AGENT_BUSY_TIME_ONLY, 0, 3, agent, nullptr, Now(), AgentParty);
    EmitCallRecord(live, AGENT_IDLE_TIME, 0, 3, agent, nullptr, Now(), AgentParty);
    EmitCallRecord(live, AGENT_FIRST_SIGN_IN, 0, 3, agent, nullptr, Now(), AgentParty);
    EmitCallRecord(live, SIGOUT_AGENT, 0, 3, agent, nullptr, Now(), AgentParty);
    auto recs = Records();
    ASSERT_EQ(recs.size(), 4u);
    // Busy time runs between the two state times, 33 seconds. Idle time below runs from the
    // earlier one to now, 50 seconds.
    EXPECT_EQ(recs[0].c.talkTime, 33);
    EXPECT_EQ(recs[0].c.agentSubgroup, 1);
    EXPECT_EQ(recs[1].c.waitTime, 50);
    EXPECT_EQ(recs[1].c.group, 3);
    EXPECT_EQ(recs[1].c.agentSubgroup, 1);
    // The first sign-in is recorded for group 0 even though group 3 was passed, while the sign-out
    // keeps its group.
    EXPECT_EQ(recs[2].c.group, 0);
    EXPECT_EQ(recs[2].c.agentId, 5);
    EXPECT_EQ(recs[3].c.group, 3);
    EXPECT_EQ(recs[3].c.agentSubgroup, 1);
}

}  // namespace
}  // namespace mox

namespace mox {
namespace {

// The time stamps through the live state's caches are the C library's, whichever hours the
// record times and the local now fall in, one after the other and in a zone that changes its
// offset.
TEST_F(CallRecords, CachedTimeStampsAreTheLibrarysOwn) {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // The C library takes up the changed TZ only when tzset is called.
    tzset();
    // 2026-03-29 00:30 UTC: the change to summer time is half an hour away.
    clock.SetSeconds(1774744200);
    // Half an hour before the change, the moment of the change, half an hour after it, and 200
    // days on, which is still summer time.
    const std::time_t nows[] = {1774744200, 1774746000, 1774747800, 1774744200 + 86400 * 200};
    for (std::time_t now : nows) {
        clock.SetSeconds(now);
        // The offsets put the record time on either side of the change and of the hour, so a
        // cached offset used for the wrong hour would show. Thirty days back from the March times
        // is winter time.
        for (int offset : {0, -3600, 7200, -86400 * 30, 59, 1800}) {
            DateTime t = DateTime::FromTimeT(now + offset);
            EXPECT_EQ(RecordTimeStampOf(live, t), RecordTimeStampOf(t, clock)) << now << " " << offset;
        }
        // An empty time must give the same result on both paths as well.
        EXPECT_EQ(RecordTimeStampOf(live, DateTime{}), RecordTimeStampOf(DateTime{}, clock));
    }
    // The zone belongs to the whole process, so it is set to UTC for whatever runs next.
    setenv("TZ", "UTC", 1);
    tzset();
}

}  // namespace
}  // namespace mox
