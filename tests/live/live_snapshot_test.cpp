// The readers' copy of the live state: after any sequence of changes it equals a copy built
// from scratch, and a reader never sees half of what one holder of the lock changed.
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "live/live_snapshot.h"
#include "live_fixture.h"

namespace mox {
namespace {

struct SnapshotTest : LiveFixture {
    void Publish() {
        TimedLock lock(live.lock, wait::kLiveStateLink);
        PublishLiveSnapshot(live);
    }
    // The published copy equals one built from scratch now.
    void ExpectCopyIsCurrent() {
        TimedLock lock(live.lock, wait::kLiveStateLink);
        ASSERT_TRUE(lock);
        std::shared_ptr<const PublishedLiveState> full = BuildFullSnapshot(live);
        const PublishedLiveState& last = *live.snapshots->last;
        EXPECT_EQ(std::memcmp(last.groups, full->groups, sizeof full->groups), 0);
        ASSERT_EQ(last.agents->count, full->agents->count);
        for (size_t i = 0; i < full->agents->count; ++i) {
            SCOPED_TRACE("agent at " + std::to_string(i));
            EXPECT_EQ((*last.agents)[i], (*full->agents)[i]);
        }
    }
};

// Each step changes the live state the way the link and the change requests do; after each
// step's publish the incremental copy must equal a rebuild.
TEST_F(SnapshotTest, IncrementalCopiesEqualARebuildAfterEveryKindOfChange) {
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"agents created", [&] { for (int i = 1; i <= 70; ++i) CreateAgent(live, i, "Agent" + std::to_string(i)); }},
        {"sign-ins", [&] { for (int i = 1; i <= 70; i += 3) SignIn(i, {1 + i % 5}); }},
        {"state changes", [&] {
             SetAgentState(live, 4, kBusy, Now());
             SetAgentState(live, 40, kOnInboundCall, Now());
             SetAgentState(live, 70, kWrapUp, Now());
         }},
        {"make-busy and its end", [&] {
             MakeBusy(live, *FindAgent(live, 7), Now());
             MakeBusy(live, *FindAgent(live, 10), Now());
             EndBusy(live, *FindAgent(live, 10), Now());
         }},
        {"renamed", [&] { RenameAgent(live, 33, "Renamed"); }},
        {"re-created in place", [&] { CreateAgent(live, 40, "Again"); }},
        {"added past a full chunk", [&] { for (int i = 71; i <= 140; ++i) CreateAgent(live, i, "Late"); }},
        {"deleted", [&] { ASSERT_TRUE(DeleteAgent(live, 2)); }},
        {"group figures", [&] {
             live.groups[3].callsQueued = 9;
             SetText(live.groups[3].name, "Sales");
         }},
        {"nothing", [] {}},
    };
    for (const auto& [what, step] : steps) {
        SCOPED_TRACE(what);
        {
            TimedLock lock(live.lock, wait::kLiveStateLink);
            step();
            PublishLiveSnapshot(live);
        }
        ExpectCopyIsCurrent();
    }
}

TEST_F(SnapshotTest, AnUnpublishedChangeIsCopiedByTheNextReaderWhenTheLockIsFree) {
    CreateAgent(live, 1, "One");
    Publish();
    const PublishedLiveState* before = ReadPublishedLive(live, wait::kLiveStateLink);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->groups[5].callsQueued, 0);
    {
        TimedLock lock(live.lock, wait::kLiveStateLink);
        live.groups[5].callsQueued = 3;  // released without a publish
    }
    const PublishedLiveState* after = ReadPublishedLive(live, wait::kLiveStateLink);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->groups[5].callsQueued, 3);
    EXPECT_EQ(after->agents->count, 1u);
}

TEST_F(SnapshotTest, WhileTheLockIsHeldReadersTakeTheLastCopyAndBeforeAnyCopyTheyTimeOut) {
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        live.lock.Lock();
        held = true;
        while (!release) std::this_thread::yield();
        live.lock.Unlock();
    });
    while (!held) std::this_thread::yield();
    EXPECT_EQ(ReadPublishedLive(live, std::chrono::milliseconds(20)), nullptr);
    release = true;
    holder.join();

    Publish();
    held = release = false;
    std::thread again([&] {
        live.lock.Lock();
        live.groups[1].callsQueued = 4;  // the holder's change is not seen before it publishes
        held = true;
        while (!release) std::this_thread::yield();
        live.lock.Unlock();
    });
    while (!held) std::this_thread::yield();
    const PublishedLiveState* s = ReadPublishedLive(live, wait::kLiveStateLink);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->groups[1].callsQueued, 0);
    release = true;
    again.join();
}

// A writer moves agents between Busy and Available in passes, publishing after each; readers
// on other threads check that every copy's group counters equal what its agents show.
TEST_F(SnapshotTest, ReadersNeverSeeHalfAPass) {
    constexpr int kAgents = 200;
    {
        TimedLock lock(live.lock, wait::kLiveStateLink);
        for (int i = 1; i <= kAgents; ++i) SignIn(i, {1 + i % 7, 10 + i % 3});
        PublishLiveSnapshot(live);
    }
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        bool busy = true;
        for (int pass = 0; pass < 400; ++pass) {
            TimedLock lock(live.lock, wait::kLiveStateLink);
            // One pass moves a stretch of agents at once, as the records of one read do.
            for (int i = 1 + (pass * 37) % kAgents, n = 0; n < 60; ++n, i = i % kAgents + 1)
                SetAgentState(live, i, busy ? kBusy : kAvailable, Now());
            busy = !busy;
            PublishLiveSnapshot(live);
        }
        stop = true;
    });
    std::atomic<int> torn{0}, reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            for (int mine = 0; !stop || mine < 20; ++mine) {
                const PublishedLiveState* s = ReadPublishedLive(live, wait::kLiveStateLink);
                if (!s) continue;
                int busy[kGroupRecords] = {}, available[kGroupRecords] = {};
                s->agents->ForEach([&](const AgentView& a) {
                    for (int g = 1; g <= kGroupCount; ++g) {
                        if (!a.SignedIn(g)) continue;
                        busy[g] += a.state == kBusy;
                        available[g] += a.state == kAvailable;
                    }
                    return true;
                });
                for (int g = 1; g <= kGroupCount; ++g)
                    if (s->groups[g].agentsBusy != busy[g] || s->groups[g].agentsAvailable != available[g]) ++torn;
                ++reads;
            }
        });
    writer.join();
    for (auto& t : readers) t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 0);
    ExpectCopyIsCurrent();
}

}  // namespace
}  // namespace mox
