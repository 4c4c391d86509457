// A consistent copy of the live figures that readers take without waiting for the live-state
// lock. Whoever changes the live state publishes a new copy before letting the lock go (the
// link thread after each pass); a reader takes the latest copy, which is never half a pass.
//
// Publishing stays cheap with many agents: the group records are copied whole (51 small
// records), the agents' listed fields are kept in chunks that are shared between copies, and
// only the chunks of agents marked changed since the last copy are copied again. Every change
// to an agent's name, state, state time or groups, and every agent added, is marked with
// NoteAgentChanged; a removal or a cleared list with NoteAgentListReordered.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "live/live_state.h"
#include "platform/thread_annotations.h"

namespace mox {

// What the agent lists show of one agent.
struct AgentView {
    int32_t agentId = 0;
    int32_t state = kSignedOut;
    uint64_t groups = 0;           // bit g: signed in to group g (1..50)
    DateTime stateChangedLocal;
    char agentName[sizeof(AgentRecord::agentName)] = {};

    bool SignedIn(int32_t g) const { return (groups >> g) & 1u; }
    bool operator==(const AgentView&) const = default;
};

inline constexpr size_t kAgentViewChunk = 32;

struct AgentViewChunk {
    std::array<AgentView, kAgentViewChunk> views;
    size_t count = 0;
};

// The agents in list order, in chunks of kAgentViewChunk.
struct AgentViews {
    std::vector<std::shared_ptr<const AgentViewChunk>> chunks;
    size_t count = 0;

    const AgentView& operator[](size_t i) const { return chunks[i / kAgentViewChunk]->views[i % kAgentViewChunk]; }
    // Calls f(view) for each agent in list order until f returns false.
    template <class F>
    void ForEach(F f) const {
        for (const auto& c : chunks)
            for (size_t i = 0; i < c->count; ++i)
                if (!f(c->views[i])) return;
    }
};

struct PublishedLiveState {
    GroupStats groups[kGroupRecords];
    std::shared_ptr<const AgentViews> agents;
    // The live-state lock's release count once its publisher lets the lock go
    // (NamedMutex::Releases): a higher count means the state may have changed since.
    uint64_t releaseMark = 0;
    // Readers using this copy; the publisher writes only into a copy no reader uses. On a
    // cache line of its own: readers write it, and the figures beside it are only read.
    alignas(64) std::atomic<uint32_t> pins{0};
};

// The published copy and what the next publish needs, one per LiveState; shared with the
// readers' per-thread caches, so that a reader thread that outlives its LiveState lets its
// copy go safely.
struct LiveSnapshotSlot {
    // The published copy. Readers pin it and touch no reference count or lock the
    // publisher uses; the copies live as long as the slot. Every request reads it, so it has a
    // cache line to itself: the publisher's fields below change with every agent marked, and
    // beside it they would cost the link a cache miss for each mark while readers are busy.
    alignas(64) std::atomic<PublishedLiveState*> current{nullptr};

    // The publisher's, under the live-state lock.
    alignas(64) const PublishedLiveState* last = nullptr;  // the copy published last
    std::vector<std::unique_ptr<PublishedLiveState>> copies;  // about one per reader thread
    size_t nextCopy = 0;                 // where the search for a free copy begins
    std::vector<int32_t> changed;        // agent numbers, in the order they were marked
    bool reordered = true;               // the next publish rebuilds the agent views
    std::unordered_map<int32_t, size_t> positions;  // agent number to its place in the views
};

std::shared_ptr<LiveSnapshotSlot> MakeSnapshotSlot();

// The view of an agent record.
AgentView ViewOfAgent(const AgentRecord& agent);
// A copy of the whole live state, built without reference to earlier copies.
// Caller holds the live-state lock.
std::shared_ptr<const PublishedLiveState> BuildFullSnapshot(const LiveState& state) REQUIRES(state.lock);

// Marks an agent whose listed fields changed, or that was added at the end of the list.
// Caller holds the live-state lock.
void NoteAgentChanged(LiveState& state, const AgentRecord& agent) REQUIRES(state.lock);
// Marks the agent list as changed in its order (an agent removed, the list cleared).
// Caller holds the live-state lock.
void NoteAgentListReordered(LiveState& state) REQUIRES(state.lock);

// Publishes a copy of the live state as it is now, for the readers. Caller holds the
// live-state lock and releases it next (the copy counts that release as its own).
void PublishLiveSnapshot(LiveState& state) REQUIRES(state.lock);

// The latest copy, on this thread valid until its next call (the thread keeps it pinned); when a thread changed the live
// state under the lock without publishing, a new copy is made if the lock is free, otherwise
// the last published one is answered. Before anything was published, waits up to `wait` for
// the lock to make the first copy; nullptr when that times out.
const PublishedLiveState* ReadPublishedLive(LiveState& state, std::chrono::milliseconds wait);
// Lets go of the copy this thread keeps pinned between reads (a thread that reads seldom
// would otherwise keep an old copy, and the agent views it holds, alive).
void ReleasePublishedLive();

}  // namespace mox
