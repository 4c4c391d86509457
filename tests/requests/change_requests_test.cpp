// The change requests: what each changes in the live state, the information changes it
// queues, and that a refused one changes and queues nothing.
#include <algorithm>

#include "live/agents.h"
#include "live/lines.h"
#include "request_fixture.h"

namespace mox {
namespace {

using test::Bytes;
using test::Change;

// Sends change requests through a RequestFixture and compares the result code, the live records
// and the queued changes with what is expected. The small builders lay out request bodies byte by
// byte, f.Ask passes them on under a request number, and Changes unpacks what was queued. Taking
// the queue empties it, so each check sees only what was queued since the previous one, and the
// order of requests and checks within a test matters.
Bytes GroupText(uint8_t group, const std::string& name, size_t minLength) {
    // The two extra bytes are the group number in front and a zero that ends the name, even when
    // the name is longer than minLength allows.
    Bytes b(std::max(minLength, name.size() + 2), 0);
    b[0] = group;
    std::copy(name.begin(), name.end(), b.begin() + 1);
    return b;
}

// The line number goes low byte first, so 0x1234 becomes 0x34, 0x12. Byte 1 holds a filler that
// must show up in neither the group nor the number. The final resize fixes the body at 13 bytes,
// which leaves nine for the name; a longer one is cut and has no ending zero.
Bytes LineBody(uint8_t group, uint16_t line, const std::string& name) {
    Bytes b(std::max<size_t>(13, name.size() + 4), 0);
    b[0] = group;
    b[1] = 0xEE;
    b[2] = static_cast<uint8_t>(line);
    b[3] = static_cast<uint8_t>(line >> 8);
    std::copy(name.begin(), name.end(), b.begin() + 4);
    b.resize(13, 0);
    return b;
}

// The agent number travels as text at offset `at`, after a name that starts at byte 2. With the
// default offset a name must stay within nine characters or the number overwrites its tail. The
// delete request has the number itself at byte 2, so its callers pass an empty name.
Bytes AgentBody(const std::string& name, const std::string& number, size_t at = 11) {
    Bytes b(at == 11 ? 25 : 6, 0);
    std::copy(name.begin(), name.end(), b.begin() + 2);
    if (b.size() < at + number.size() + 1) b.resize(at + number.size() + 1, 0);
    std::copy(number.begin(), number.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
}

std::vector<Change> Changes(test::RequestFixture& f) {
    std::vector<Change> v;
    for (const PendingRecord& r : f.Taken()) v.push_back(test::ChangeOf(r));
    return v;
}

TEST(ActivateGroup, NamesGroups1To50AndQueuesTheChangeWhateverTheNumber) {
    test::RequestFixture f;
    EXPECT_EQ(f.Ask(2, GroupText(5, "Sales", 18)).result, 0);
    EXPECT_EQ(TextOf(f.live.groups[5].name), "Sales");
    EXPECT_EQ(f.Ask(2, GroupText(0, "Renamed", 18)).result, 0);
    EXPECT_EQ(TextOf(f.live.groups[0].name), "System");
    EXPECT_EQ(f.Ask(2, GroupText(60, "Nowhere", 18)).result, 0);
    // Group 0 keeps its name and group 60 has no name to set, yet both requests succeed and are
    // queued like the first.
    EXPECT_EQ(Changes(f), (std::vector<Change>{{1, 5, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {1, 60, 0, 0, 0, 0}}));
}

TEST(EditGroupName, CutTo29AndRefusedAbove50) {
    test::RequestFixture f;
    EXPECT_EQ(f.Ask(41, GroupText(0, std::string(40, 'x'), 19)).result, 0);
    // Unlike request 2, this one does rename group 0.
    EXPECT_EQ(TextOf(f.live.groups[0].name), std::string(29, 'x'));
    EXPECT_EQ(f.Ask(41, GroupText(51, "Nope", 19)).result, 1);
    EXPECT_EQ(Changes(f), (std::vector<Change>{{1, 0, 0, 0, 0, 0}}));
}

TEST(SetGroupThreshold, SetsBothThresholdsAndRefusesGroup51) {
    test::RequestFixture f;
    Bytes b(27, 0);
    b[0] = 4;
    b[9] = 45;
    b[19] = 0x2C;
    // Low byte first: 0x2C + 0x01 * 256 = 44 + 256 = 300.
    b[20] = 0x01;  // 300
    EXPECT_EQ(f.Ask(37, b).result, 0);
    EXPECT_EQ(f.live.groups[4].alarmThreshold, 45);
    EXPECT_EQ(f.live.groups[4].serviceThreshold, 300);
    b[0] = 51;
    EXPECT_EQ(f.Ask(37, b).result, 1);
    EXPECT_EQ(f.out, " **** Function Failed ***\n");
    // The queue is read only here, so this also shows that the accepted threshold change queued
    // nothing.
    EXPECT_TRUE(f.Taken().empty());
}

TEST(SetGroupModeAndAcceptedIds, AnswerWithoutChanging) {
    test::RequestFixture f;
    EXPECT_EQ(f.Ask(42, GroupText(50, "", 26)).result, 0);
    EXPECT_EQ(f.Ask(42, GroupText(51, "", 26)).result, 1);
    EXPECT_EQ(f.Ask(18).result, 0);
    EXPECT_EQ(f.Ask(19).result, 0);
    EXPECT_EQ(f.Ask(72, Bytes(6)).result, 0);
    EXPECT_EQ(f.Ask(72, Bytes(5)).result, 1);
}

TEST(Lines, AddEditDeleteWithTheirInformationChanges) {
    test::RequestFixture f;
    EXPECT_EQ(f.Ask(14, LineBody(3, 0x1234, "Trunk A")).result, 0);
    LineRecord* l = FindLine(f.live, 0x1234);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->lineGroup, 3);
    EXPECT_EQ(l->configured, 1);
    EXPECT_EQ(TextOf(l->lineName), "Trunk A");
    EXPECT_EQ(f.live.groups[3].linesTotal, 1);
    EXPECT_EQ(Changes(f), (std::vector<Change>{{1, 3, 1, 0x1234, 0, 0}}));

    // An edit moves the line with its new name; the old group hears of no removal.
    EXPECT_EQ(f.Ask(15, LineBody(4, 0x1234, "Trunk B")).result, 0);
    // Looked up again because the edit may have replaced the record, which would leave the earlier
    // pointer dangling.
    l = FindLine(f.live, 0x1234);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->lineGroup, 4);
    EXPECT_EQ(TextOf(l->lineName), "Trunk B");
    EXPECT_EQ(f.live.groups[3].linesTotal, 0);
    EXPECT_EQ(f.live.groups[4].linesTotal, 1);
    EXPECT_EQ(Changes(f), (std::vector<Change>{{1, 4, 1, 0x1234, 0, 0}}));

    EXPECT_EQ(f.Ask(16, {0x34, 0x12}).result, 0);
    EXPECT_EQ(FindLine(f.live, 0x1234), nullptr);
    // Deleting one line queues two changes, with 1 and 2 in the second place, although the line
    // was in group 4.
    EXPECT_EQ(Changes(f), (std::vector<Change>{{0, 1, 1, 0x1234, 0, 0}, {0, 2, 1, 0x1234, 0, 0}}));
}

TEST(Lines, RefusalsQueueNothing) {
    test::RequestFixture f;
    EXPECT_EQ(f.Ask(16, {9, 0}).result, 1);              // no such line
    EXPECT_EQ(f.Ask(15, LineBody(2, 9, "X")).result, 1);  // no such line to edit
    EXPECT_EQ(f.Ask(14, LineBody(0, 9, "X")).result, 1);  // no group 0 for a line
    EXPECT_EQ(f.Ask(14, LineBody(51, 9, "X")).result, 1);
    // The line is set up directly in the live state, bypassing the requests, so it leaves nothing
    // in the queue that the last checks would find.
    CreateLine(f.live, 10, "Busy", 2, true)->lineState = kLineConnected;
    EXPECT_EQ(f.Ask(16, {10, 0}).result, 1);             // a line in use stays
    EXPECT_EQ(f.Ask(15, LineBody(3, 10, "Y")).result, 1);
    EXPECT_EQ(f.Ask(14, LineBody(3, 10, "Y")).result, 1);  // nor is it re-initialised under its call
    EXPECT_EQ(FindLine(f.live, 10)->lineState, kLineConnected);
    EXPECT_EQ(FindLine(f.live, 10)->lineGroup, 2);
    EXPECT_TRUE(f.Taken().empty());
    EXPECT_TRUE(f.live.lines.size() == 1);
}

TEST(Agents, AddRenameDelete) {
    test::RequestFixture f;
    EXPECT_EQ(f.Ask(43, AgentBody("Bob", "1234")).result, 0);
    AgentRecord* a = FindAgent(f.live, 1234);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(TextOf(a->agentName), "Bob");
    EXPECT_EQ(a->state, kSignedOut);
    // Text that does not start with a digit reads as number 0, which is refused.
    EXPECT_EQ(f.Ask(43, AgentBody("NoNumber", "x1")).result, 1);  // agent 0 does not exist
    // Added again while signed in: the agent keeps its state and groups, and takes the name.
    a->state = kAvailable;
    a->signedIn[4] = 1;
    EXPECT_EQ(f.Ask(43, AgentBody("Bobby", "1234")).result, 0);
    EXPECT_EQ(a->state, kAvailable);
    EXPECT_EQ(a->signedIn[4], 1);
    EXPECT_EQ(TextOf(a->agentName), "Bobby");
    a->state = kSignedOut;
    a->signedIn[4] = 0;
    EXPECT_EQ(f.live.agents.size(), 1u);

    // Only the leading digits count, so "1234abc" still finds agent 1234.
    EXPECT_EQ(f.Ask(44, AgentBody("Robert", "1234abc")).result, 0);
    EXPECT_EQ(TextOf(a->agentName), "Robert");
    // This is the first look at the queue, so it also covers both adds above, the second made
    // while the agent was signed in to group 4.
    EXPECT_TRUE(f.Taken().empty());  // signed in nowhere: no change to report
    a->signedIn[1] = a->signedIn[2] = a->signedIn[3] = 1;
    EXPECT_EQ(f.Ask(44, AgentBody("Rob", "1234")).result, 0);
    // Signed in to groups 1, 2 and 3, the agent's rename is queued for groups 1 and 2.
    EXPECT_EQ(Changes(f), (std::vector<Change>{{1, 1, 1, 1234, 0, 0}, {1, 2, 1, 1234, 0, 0}}));
    EXPECT_EQ(f.Ask(44, AgentBody("Ghost", "999")).result, 0);  // unknown agent: success, nothing queued
    EXPECT_TRUE(f.Taken().empty());

    a->state = kAvailable;
    EXPECT_EQ(f.Ask(48, AgentBody("", "1234", 2)).result, 1);  // still signed in
    a->state = kSignedOut;
    EXPECT_EQ(f.Ask(48, AgentBody("", "1234", 2)).result, 0);
    EXPECT_EQ(FindAgent(f.live, 1234), nullptr);
    // The first delete removed the record, so the same request now finds no agent. The pointer `a`
    // must not be used from there on.
    EXPECT_EQ(f.Ask(48, AgentBody("", "1234", 2)).result, 1);
}

TEST(ClientRecords, QueuedAsTheyCame) {
    test::RequestFixture f;
    PendingRecord reset = PackPeakTotalReset(PeakTotalReset{7, 1, 2}, 1797590000);
    for (uint32_t id : {46u, 47u, 59u}) {
        Bytes b(reset.bytes, reset.bytes + kPendingRecordSize);
        b.push_back(0xAA);  // bytes beyond the record are not part of it
        EXPECT_EQ(f.Ask(id, b).result, 0);
    }
    std::vector<PendingRecord> got = f.Taken();
    ASSERT_EQ(got.size(), 3u);
    for (const PendingRecord& r : got) EXPECT_EQ(std::memcmp(r.bytes, reset.bytes, kPendingRecordSize), 0);
}

TEST(EnableLogFile, OnNamesTheLogAndRecordsItOnTheUiSideOffClosesIt) {
    test::RequestFixture f;
    std::vector<std::string> calls;
    f.ctx.openDataLog = [&] {
        calls.push_back("open");
        return std::string("1218103742.log");
    };
    f.ctx.closeDataLog = [&] { calls.push_back("close"); };
    f.ctx.recordDataLogName = [&](const std::string& n) { calls.push_back("record " + n); };
    test::Answer on = f.Ask(7, {1});
    EXPECT_EQ(on.result, 0);
    // The reply is a fixed 20 bytes: the 14 characters of the name followed by six zeros.
    Bytes e(20, 0);
    std::string name = "1218103742.log";
    std::copy(name.begin(), name.end(), e.begin());
    EXPECT_EQ(on.reply, e);
    test::Answer off = f.Ask(7, {0});
    EXPECT_EQ(off.result, 0);
    EXPECT_EQ(off.reply, Bytes(20, 0));
    // The name can be recorded only after opening, since openDataLog supplies it. Switching off
    // records nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"open", "record 1218103742.log", "close"}));
}

TEST(EnableLogFile, FailsWithoutTheLinksLog) {
    test::RequestFixture f;
    // None of the data log callbacks is set here, so the request has nothing to open.
    EXPECT_EQ(f.Ask(7, {1}).result, 1);
}

TEST(WallboardRequests, FailUntilTheWallboardsTakeThem) {
    test::RequestFixture f;
    EXPECT_EQ(f.Ask(25, {1, 2}).result, 1);
    std::vector<uint32_t> seen;
    f.ctx.wallboardRequest = [&](RequestRecord& r) {
        seen.push_back(r.requestId);
        return 0;
    };
    EXPECT_EQ(f.Ask(25, {1, 2}).result, 0);
    EXPECT_EQ(f.Ask(24, Bytes(78)).result, 1);  // too short for the board settings
    EXPECT_EQ(f.Ask(35, Bytes(18)).result, 0);
    // Request 24 is absent: its length was refused before the callback ran.
    EXPECT_EQ(seen, (std::vector<uint32_t>{25, 35}));
}

TEST(LockTimeouts, AChangeThatCannotTakeTheLockChangesNothing) {
    test::RequestFixture f;
    test::Answer a;
    // The group and length are valid, so only the held lock can make this request fail.
    f.WhileLockHeld([&] { a = f.Ask(41, GroupText(3, "Late", 19)); });
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(TextOf(f.live.groups[3].name), "");
    EXPECT_TRUE(f.Taken().empty());
}

}  // namespace
}  // namespace mox
