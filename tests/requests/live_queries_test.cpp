// The live-data queries, reply bytes checked against a live state built here.
#include <atomic>
#include <functional>
#include <thread>

#include "live/agents.h"
#include "request_fixture.h"
#include "support/child_process.h"

namespace mox {
namespace {

using test::Bytes;

// Lays a text into a fixed-width field filled with zeros. Characters past the width are dropped
// and a text as long as the field gets no NUL, so callers pass names already cut: "ABCDEFGH" in 9
// bytes keeps one zero at the end.
Bytes Text(const char* s, size_t width) {
    Bytes b(width, 0);
    for (size_t i = 0; s[i] && i < width; ++i) b[i] = static_cast<uint8_t>(s[i]);
    return b;
}
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
// Low byte first, so 258 goes out as 02 01 00 00.
void Append32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
Bytes Slice(const Bytes& b, size_t at, size_t n) { return Bytes(b.begin() + at, b.begin() + at + n); }

// Group 2 with a value in every field the entry carries, several too wide for their byte.
void FillGroup2(test::RequestFixture& f) {
    GroupStats& g = f.live.groups[2];
    SetText(g.name, "ABCDEFGHIJKL");
    g.agentsSignedIn = 7;
    // This count and the next are reported as one sum: 200 + 100 = 300, of which the reply keeps
    // the low byte, 44.
    g.agentsWrapUp = 200;
    g.agentsInbound = 100;
    g.agentsAvailable = 3;
    g.agentsOutbound = 4;
    g.agentsBusy = 5;
    g.callsQueued = 6;
    g.waitingOverAlarm = 2;
    g.callsOutgoing = 8;
    g.callsIncoming = 9;
    g.abandonedQuarter = 0x01020304;
    g.inCallQuarter = 258;
    g.lateQuarter = 11;
    g.lateQuarterAlt = 12;
    g.staffed = 1;
    g.oldestCallLine = 7;
    SetText(g.oldestCallLineName, "Trunk0007xyz");
    g.oldestCallQueuedAt = DateTime::FromTimeT(test::kNow - 75);
    g.linesTotal = 300;
}

// The 52 bytes of one entry: name at 0, twelve one-byte values from 9, four 32-bit values from 21,
// the staffed byte at 37, the wait at 38, the line name at 42 and the line count at 51. The late
// count is a parameter because request 49 reports lateQuarter (11) and request 51 lateQuarterAlt
// (12).
Bytes ExpectedGroup2(uint8_t late) {
    Bytes e = Text("ABCDEFGH", 9);
    // In order: group number 2, signed in 7, the wrap-up and inbound sum 300 - 256 = 44, available
    // 3, outbound 4, two zero bytes, busy 5, queued 6, over alarm 2, outgoing 8, incoming 9.
    for (uint8_t v : {2, 7, 44, 3, 4, 0, 0, 5, 6, 2, 8, 9}) e.push_back(v);
    Append32(e, 0x01020304);
    Append32(e, 258);
    Append32(e, late);
    Append32(e, 462);  // 10:37:42 is 7 minutes 42 seconds into its quarter
    e.push_back(1);
    Append32(e, 75);
    Append(e, Text("Trunk000", 9));
    e.push_back(44);
    return e;
}

TEST(GroupFigures, OneGroupByteForByteWithTheNameCutToEight) {
    test::RequestFixture f;
    FillGroup2(f);
    test::Answer a = f.Ask(49, {2});
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(a.reply, ExpectedGroup2(11));
}

TEST(GroupFigures, GroupZeroIsTheSystemAndGroup51IsRefused) {
    test::RequestFixture f;
    f.live.groups[0].oldestCallLine = 0;  // no call waiting: no wait, no line name
    test::Answer a = f.Ask(49, {0});
    ASSERT_EQ(a.result, 0);
    Bytes e = Text("System", 9);
    e.resize(33, 0);
    Append32(e, 462);
    e.resize(52, 0);
    EXPECT_EQ(a.reply, e);
    EXPECT_EQ(f.Ask(49, {51}).result, 1);
    EXPECT_EQ(f.Ask(49, {255}).result, 1);
}

TEST(GroupFigures, AllGroupsCarryTheAlternativeLateCount) {
    test::RequestFixture f;
    FillGroup2(f);
    SetText(f.live.groups[50].name, "Last");
    f.live.groups[50].number = 50;
    test::Answer a = f.Ask(51);
    ASSERT_EQ(a.result, 0);
    // Byte 0 holds the number of groups and group g starts at 1 + (g - 1) * 52, so the whole reply
    // is 1 + 50 * 52 = 2601 bytes.
    ASSERT_EQ(a.reply.size(), 2601u);
    EXPECT_EQ(a.reply[0], 50);
    EXPECT_EQ(Slice(a.reply, 1 + 52, 52), ExpectedGroup2(12));
    EXPECT_EQ(a.reply[1 + 9], 1);  // entry 0 is group 1
    EXPECT_EQ(Slice(a.reply, 1 + 49 * 52, 9), Text("Last", 9));
    EXPECT_EQ(a.reply[1 + 49 * 52 + 9], 50);
}

// One 14-byte entry: flags, a 9-byte name and the seconds since the state changed. The top two
// flag bits carry the state and the rest the group: 0xC2 is wrap-up (0xC0) in group 2.
Bytes AgentEntry(uint8_t flags, const char* name, uint32_t seconds) {
    Bytes e{flags};
    Append(e, Text(name, 9));
    Append32(e, seconds);
    return e;
}

TEST(AgentLists, OneGroupListsItsSignedInAgentsOnly) {
    test::RequestFixture f;
    f.Agent(101, "Alice", kAvailable, {2});
    f.Agent(102, "Bob", kSignedOut, {2});
    f.Agent(103, "Christopher", kWrapUp, {2, 3});
    f.Agent(104, "Dora", kBusy, {3});
    test::Answer a = f.Ask(50, {2});
    ASSERT_EQ(a.result, 0);
    // The reply keeps its full size of 1 + 400 * 14 = 5601 bytes however few agents are listed;
    // byte 0 tells how many entries count.
    ASSERT_EQ(a.reply.size(), 5601u);
    EXPECT_EQ(a.reply[0], 2);
    Bytes e = AgentEntry(0x02, "Alice", 30);
    // Christopher is also in group 3, but the flags name the group asked for. Bob is signed out
    // and Dora is in group 3 only, so neither takes an entry and Christopher follows Alice
    // directly.
    Append(e, AgentEntry(0xC2, "Christop", 30));
    EXPECT_EQ(Slice(a.reply, 1, 28), e);
    EXPECT_EQ(f.Ask(50, {0}).result, 1);
    EXPECT_EQ(f.Ask(50, {51}).result, 1);
}

TEST(AgentLists, AllAgentsCarryTheirOneGroupOrNone) {
    test::RequestFixture f;
    f.Agent(1, "Multi", kBusy, {3, 7});
    f.Agent(2, "Five", kOnOutboundCall, {5});
    f.Agent(3, "Nowhere", kAvailable, {});
    f.Agent(4, "Signing", kSigningIn, {5});
    f.Agent(5, "Gone", kSignedOut, {});
    f.Agent(6, "Talking", kOnInboundCall, {9}).stateChangedLocal = DateTime::FromTimeT(test::kNow - 3600);
    test::Answer a = f.Ask(52);
    ASSERT_EQ(a.result, 0);
    ASSERT_EQ(a.reply[0], 4);
    // Here the low bits name a group only for an agent in exactly one: 0x85 is outbound in group 5
    // and 0xC9 inbound in group 9. Multi, in two groups, gets 0 there, while Nowhere, in none,
    // gets 1.
    Bytes e = AgentEntry(0x40, "Multi", 30);
    Append(e, AgentEntry(0x85, "Five", 30));
    Append(e, AgentEntry(0x01, "Nowhere", 30));
    Append(e, AgentEntry(0xC9, "Talking", 3600));
    EXPECT_EQ(Slice(a.reply, 1, 56), e);
}

TEST(AgentLists, AtMost255Entries) {
    test::RequestFixture f;
    // Three hundred agents exceed what the one-byte count can hold, so both lists report 255
    // although the reply has room for 400 entries.
    for (int i = 1; i <= 300; ++i) f.Agent(i, "A", kAvailable, {4});
    for (uint32_t id : {50u, 52u}) {
        test::Answer a = f.Ask(id, {4});
        ASSERT_EQ(a.result, 0);
        EXPECT_EQ(a.reply.size(), 5601u);
        EXPECT_EQ(a.reply[0], 255);
    }
}

TEST(GeneralStatus, ClockAndStaffedGroups) {
    test::RequestFixture f;
    f.live.groups[3].staffed = 1;
    f.live.groups[50].staffed = 1;
    Bytes req(22, 0);
    // The first request byte comes back as the first reply byte for 7, but as 0 for 51, which is
    // one above the highest group number.
    req[0] = 7;
    test::Answer a = f.Ask(53, req);
    ASSERT_EQ(a.result, 0);
    Bytes e{7};
    for (uint32_t v : {2026u, 12u, 18u, 10u, 37u, 42u}) Append32(e, v);
    e.resize(93, 0);
    // The six clock parts end at byte 24. Staffed flags are indexed by group number from byte 33,
    // so group 3 sets byte 36 and group 50 sets byte 83.
    e[33 + 3] = 1;
    e[33 + 50] = 1;
    e[90] = 1;
    e[91] = 2;
    EXPECT_EQ(a.reply, e);
    req[0] = 51;
    EXPECT_EQ(f.Ask(53, req).reply[0], 0);
}

TEST(InitializationStatus, VersionTextWithItsNul) {
    test::RequestFixture f;
    test::Answer a = f.Ask(61);
    ASSERT_EQ(a.result, 0);
    std::string text = "OK Version 2.5.060\n";
    Bytes e(text.begin(), text.end());
    e.push_back(0);
    EXPECT_EQ(a.reply, e);
    f.ctx.version.clear();
    a = f.Ask(61);
    // The count 20 takes in the literal's own terminating NUL after its 19 characters, because the
    // reply must carry it too.
    EXPECT_EQ(std::string(a.reply.begin(), a.reply.end()), std::string("OK Version Unknown\n", 20));
}

// The link's side of the configuration transfer, as the request sees it.
struct TransferFixture : test::RequestFixture {
    TransferFixture() {
        ctx.isLinkUp = [this] { return linkUp; };
        // The link empties the list and flags the request (link/list_requests.cpp); here it
        // only notes the request and whether the live-state lock was held for it.
        ctx.askForList = [this](CcList l) {
            bool held = false;
            // The probe runs on a thread of its own because the lock is not recursive and the
            // calling thread may be the one holding it. A successful try_lock means nobody held
            // it, and it must be released again or later requests would block. The join makes the
            // result ready before it is read.
            std::thread([&] {
                held = !live.lock.try_lock();
                if (!held) live.lock.unlock();
            }).join();
            raised.push_back(l);
            lockHeld.push_back(held);
            return linkUp;
        };
    }
    void Entry(int32_t type, int32_t id, const char* name, int32_t extra) {
        ConfigEntry e;
        e.entryType = type;
        e.entryId = id;
        SetText(e.entryName, name);
        e.entryExtra = extra;
        live.configEntries.push_back(e);
    }
    bool linkUp = true;
    std::vector<CcList> raised;
    std::vector<bool> lockHeld;
};

Bytes ConfigReply(uint32_t type, uint32_t id, const char* name, uint32_t extra) {
    Bytes e;
    Append32(e, type);
    Append32(e, id);
    Append(e, Text(name, 20));
    Append32(e, extra);
    return e;
}

TEST(ConfigTransfer, RefusedWhileTheLinkIsDown) {
    TransferFixture f;
    f.linkUp = false;
    for (uint32_t id : {73u, 74u, 75u, 76u}) EXPECT_EQ(f.Ask(id).result, 1) << id;
    // Refusal must come before the link is asked: askForList would have recorded the call even
    // with the link down.
    EXPECT_TRUE(f.raised.empty());
}

TEST(ConfigTransfer, AskingGoesToTheLinkUnderTheLock) {
    TransferFixture f;
    EXPECT_EQ(f.Ask(73).result, 0);
    EXPECT_EQ(f.Ask(74).result, 0);
    EXPECT_EQ(f.Ask(75).result, 0);
    EXPECT_EQ(f.raised, (std::vector<CcList>{CcList::Agents, CcList::Lines, CcList::Queues}));
    EXPECT_EQ(f.lockHeld, (std::vector<bool>{true, true, true}));
}

TEST(ConfigTransfer, EntriesOneByOneThenNothingAfterTheEnd) {
    TransferFixture f;
    EXPECT_EQ(f.Ask(76).reply, ConfigReply(3, 0, " ", 0));
    f.Entry(kEntryLine, 301, "Trunk301", 4);
    f.Entry(kEntryLine, 302, "ABCDEFGHIJKLMNOPQRS", 5);
    EXPECT_EQ(f.Ask(76).reply, ConfigReply(1, 301, "Trunk301", 4));
    EXPECT_EQ(f.Ask(76).reply, ConfigReply(1, 302, "ABCDEFGHIJKLMNOPQRS", 5));
    EXPECT_EQ(f.Ask(76).reply, ConfigReply(3, 0, " ", 0));  // the rest has not come yet
    f.Entry(kEntryEnd, 0, "", 0);
    EXPECT_EQ(f.Ask(76).reply, ConfigReply(4, 0, "", 0));
    EXPECT_TRUE(f.live.configEntries.empty());
    test::Answer after = f.Ask(76);
    EXPECT_EQ(after.result, 0);
    EXPECT_EQ(after.reply, ConfigReply(3, 0, " ", 0));
}

TEST(ConfigTransfer, ARequestFailedEntryEndsTheListToo) {
    TransferFixture f;
    f.Entry(kEntryNotSent, 0, "", 0);
    f.Entry(kEntryAgent, 1, "Stale", 1);
    EXPECT_EQ(f.Ask(76).reply, ConfigReply(5, 0, "", 0));
    EXPECT_EQ(f.Ask(76).reply, ConfigReply(3, 0, " ", 0));
}

TEST(LockTimeouts, FiguresComeFromTheLastCopyWhileTheTransferAnswersNothingYet) {
    TransferFixture f;
    f.Entry(kEntryAgent, 1, "Waiting", 1);
    test::Answer transfer, figures, agents;
    f.WhileLockHeld([&] {
        // Nothing published yet: the first copy waits for the lock and fails on its time-out.
        figures = f.Ask(49, {1});
    });
    EXPECT_EQ(figures.result, 1);
    EXPECT_TRUE(figures.reply.empty());

    f.Agent(1, "Alice", kAvailable, {1});
    ASSERT_EQ(f.Ask(52).result, 0);  // a copy is made
    f.WhileLockHeld([&] {
        transfer = f.Ask(76);  // waits 250 ms
        figures = f.Ask(49, {1});
        agents = f.Ask(50, {1});
    });
    // A transfer that cannot get the lock answers as if the list were empty instead of failing,
    // and leaves its entry undelivered so that a later request can still fetch it. Figures and
    // agents succeed under the same held lock because a copy has been made by now.
    EXPECT_EQ(transfer.result, 0);
    EXPECT_EQ(transfer.reply, ConfigReply(3, 0, " ", 0));
    EXPECT_EQ(f.live.configEntries[0].delivered, 0);
    EXPECT_EQ(figures.result, 0);
    EXPECT_EQ(figures.reply.size(), 52u);
    EXPECT_EQ(agents.result, 0);
    EXPECT_EQ(agents.reply[0], 1);
}

}  // namespace
}  // namespace mox

namespace mox {
namespace {

// A writer changes all 50 groups in one hold of the lock and publishes, as the link does after
// a pass: every reply shows one whole pass, never an older one than had been published when the
// request was sent.
TEST(LiveCopies, RepliesShowWholePassesNeverOlderThanTheirArrival) {
    test::RequestFixture f;
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        // Values stop at 200 so that they fit the one-byte busy field and compare without
        // wrapping.
        for (int v = 1; v <= 200 && !stop; ++v) {
            {
                TimedLock lock(f.live.lock, wait::kLiveStateLink);
                for (int g = 1; g <= 50; ++g) f.live.groups[g].agentsBusy = v;
                PublishLiveSnapshot(f.live);
            }
            // Raised only after the pass is published and the lock released, so a client that
            // reads v here may demand at least v in its reply.
            written = v;
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> clients;
    std::atomic<int> bad{0};
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&] {
            int last = 0;
            for (int i = 0; i < 300; ++i) {
                // Read before the request is sent: read afterwards, it could already be ahead of a
                // correct reply.
                int before = written.load();
                test::Answer a = f.Ask(51);
                if (a.result != 0) {
                    ++bad;
                    continue;
                }
                // Offset 16 of an entry is the busy count. Group 1 supplies the value that the
                // other 49 groups must repeat.
                int v = a.reply[1 + 16];
                for (int g = 1; g < 50; ++g)
                    if (a.reply[1 + static_cast<size_t>(g) * 52 + 16] != v) ++bad;  // torn
                if (v < before || v < last) ++bad;  // older than what had been published on arrival
                last = v;
            }
        });
    }
    for (auto& t : clients) t.join();
    stop = true;
    writer.join();
    EXPECT_EQ(bad.load(), 0);
    test::Answer a = f.Ask(51);
    EXPECT_EQ(a.reply[1 + 16], static_cast<uint8_t>(written.load()));
}

// The replies from copies kept up to date change by change equal those from a copy built from
// scratch, for a table of states reached through the live-state operations and the requests.
TEST(LiveCopies, RepliesFromUpdatedCopiesEqualRepliesFromARebuild) {
    test::RequestFixture f;
    auto locked = [&](auto fn) {
        TimedLock lock(f.live.lock, wait::kLiveStateLink);
        fn();
        PublishLiveSnapshot(f.live);
    };
    const DateTime t = DateTime::FromTimeT(test::kNow - 90);
    // The steps run in order on one fixture, each building on the state left by those before it.
    const std::vector<std::pair<const char*, std::function<void()>>> states = {
        {"empty", [] {}},
        {"agents in several groups", [&] {
             locked([&] {
                 for (int i = 1; i <= 40; ++i) {
                     AgentRecord* a = CreateAgent(f.live, i, "Agent" + std::to_string(i));
                     // Gives a mix of one and two groups: agent 5 gets groups 2 and 6, while agent
                     // 36 gets group 1 from both terms and so belongs to one group.
                     a->signedIn[1 + i % 4] = a->signedIn[1 + i % 9] = 1;
                     SetAgentState(f.live, i, kSigningIn, t);
                 }
             });
         }},
        {"states moved", [&] {
             locked([&] {
                 SetAgentState(f.live, 3, kBusy, t);
                 SetAgentState(f.live, 8, kOnOutboundCall, t);
                 SetAgentState(f.live, 9, kOnInboundCall, t);
                 SetAgentState(f.live, 9, kWrapUp, t);
                 f.live.groups[2].callsQueued = 5;
                 f.live.groups[2].oldestCallLine = 7;
                 f.live.groups[2].oldestCallQueuedAt = t;
             });
         }},
        {"over 255 agents", [&] {
             locked([&] {
                 for (int i = 100; i < 400; ++i) {
                     CreateAgent(f.live, i, "More");
                     SetAgentState(f.live, i, kSigningIn, t);
                 }
             });
         }},
        {"renamed and deleted by requests", [&] {
             Bytes edit(25, 0);
             for (size_t i = 0; i < 5; ++i) edit[2 + i] = static_cast<uint8_t>("Erika"[i]);
             edit[11] = '5';
             EXPECT_EQ(f.Ask(44, edit).result, 0);
             locked([&] { SetAgentState(f.live, 6, kSignedOut, t); });
             EXPECT_EQ(f.Ask(48, Bytes{0, 0, '6', 0, 0, 0}).result, 0);
         }},
    };
    for (const auto& [what, reach] : states) {
        SCOPED_TRACE(what);
        reach();
        std::vector<test::Answer> updated, rebuilt;
        auto askAll = [&](std::vector<test::Answer>& out) {
            out = {f.Ask(51), f.Ask(52), f.Ask(50, {2}), f.Ask(50, {5}), f.Ask(49, {0}), f.Ask(49, {2})};
        };
        askAll(updated);
        // Marks the agent list as reordered so that publishing builds the copy anew. The clock is
        // a fake that this test does not move, so elapsed times cannot differ between the two
        // rounds.
        locked([&] { NoteAgentListReordered(f.live); });
        askAll(rebuilt);
        for (size_t i = 0; i < updated.size(); ++i) {
            EXPECT_EQ(updated[i].result, 0) << i;
            EXPECT_EQ(updated[i].reply, rebuilt[i].reply) << i;
        }
    }
}

}  // namespace
}  // namespace mox
