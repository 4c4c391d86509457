#include "live/live_snapshot.h"

#include <cstring>
#include <utility>

namespace mox {

std::unique_ptr<LiveSnapshotSlot> MakeSnapshotSlot() {
    static std::atomic<uint64_t> nextId{1};
    auto slot = std::make_unique<LiveSnapshotSlot>();
    slot->id = nextId.fetch_add(1, std::memory_order_relaxed);
    return slot;
}

AgentView ViewOfAgent(const AgentRecord& a) {
    AgentView v;
    v.agentId = a.agentId;
    v.state = a.state;
    for (int g = 1; g <= kGroupCount; ++g)
        if (a.signedIn[g]) v.groups |= uint64_t{1} << g;
    v.stateChangedLocal = a.stateChangedLocal;
    std::memcpy(v.agentName, a.agentName, sizeof v.agentName);
    return v;
}

namespace {

std::shared_ptr<AgentViews> BuildViews(const LiveState& state, std::unordered_map<int32_t, size_t>* positions) {
    auto views = std::make_shared<AgentViews>();
    views->chunks.reserve((state.agents.size() + kAgentViewChunk - 1) / kAgentViewChunk);
    if (positions) {
        positions->clear();
        positions->reserve(state.agents.size());
    }
    std::shared_ptr<AgentViewChunk> chunk;
    for (const AgentRecord& a : state.agents) {
        if (!chunk || chunk->count == kAgentViewChunk) {
            chunk = std::make_shared<AgentViewChunk>();
            views->chunks.push_back(chunk);
        }
        chunk->views[chunk->count++] = ViewOfAgent(a);
        if (positions) positions->emplace(a.agentId, views->count);
        ++views->count;
    }
    return views;
}

// The last views with the marked agents brought up to date: only their chunks are copied, and
// agents not placed yet go at the end in the order they were marked (the order of the list,
// where CreateAgent appends them). nullptr when the result cannot match the list (an agent
// added or removed without its mark): the caller rebuilds then.
std::shared_ptr<AgentViews> UpdateViews(const LiveState& state, LiveSnapshotSlot& slot) {
    const AgentViews& old = *slot.last->agents;
    auto views = std::make_shared<AgentViews>(old);
    std::vector<AgentViewChunk*> own(views->chunks.size(), nullptr);  // chunks copied by this update
    for (int32_t id : slot.changed) {
        const AgentRecord* a = state.agents.Find(id);
        if (!a) continue;
        size_t pos;
        auto it = slot.positions.find(id);
        if (it != slot.positions.end()) {
            pos = it->second;
        } else {
            pos = views->count++;
            slot.positions.emplace(id, pos);
            if (pos / kAgentViewChunk == views->chunks.size()) {
                auto fresh = std::make_shared<AgentViewChunk>();
                own.push_back(fresh.get());
                views->chunks.push_back(std::move(fresh));
            }
        }
        const size_t c = pos / kAgentViewChunk;
        if (own[c] == nullptr) {
            auto copy = std::make_shared<AgentViewChunk>(*views->chunks[c]);
            own[c] = copy.get();
            views->chunks[c] = std::move(copy);
        }
        AgentViewChunk& chunk = *own[c];
        chunk.views[pos % kAgentViewChunk] = ViewOfAgent(*a);
        chunk.count = std::max(chunk.count, pos % kAgentViewChunk + 1);
    }
    if (views->count != state.agents.size()) return nullptr;
    return views;
}

}  // namespace

std::shared_ptr<const PublishedLiveState> BuildFullSnapshot(const LiveState& state) {
    auto snap = std::make_shared<PublishedLiveState>();
    std::memcpy(static_cast<void*>(snap->groups), state.groups, sizeof snap->groups);
    snap->agents = BuildViews(state, nullptr);
    return snap;
}

void NoteAgentChanged(LiveState& state, const AgentRecord& agent) {
    LiveSnapshotSlot& slot = *state.snapshots;
    if (slot.reordered) return;  // the next publish rebuilds everything anyway
    // Marks are bounded: far more marks than agents cost more to apply than a rebuild.
    if (slot.changed.size() > 2 * state.agents.size() + 64) {
        slot.changed.clear();
        slot.reordered = true;
        return;
    }
    slot.changed.push_back(agent.agentId);
}

void NoteAgentListReordered(LiveState& state) {
    LiveSnapshotSlot& slot = *state.snapshots;
    slot.reordered = true;
    slot.changed.clear();
}

void PublishLiveSnapshot(LiveState& state) {
    LiveSnapshotSlot& slot = *state.snapshots;
    auto snap = std::make_shared<PublishedLiveState>();
    std::memcpy(static_cast<void*>(snap->groups), state.groups, sizeof snap->groups);
    if (!slot.reordered && slot.last) {
        if (slot.changed.empty()) {
            snap->agents = slot.last->agents;
        } else {
            snap->agents = UpdateViews(state, slot);
        }
    }
    if (!snap->agents) snap->agents = BuildViews(state, &slot.positions);
    slot.reordered = false;
    slot.changed.clear();
    // The caller's own release of the lock comes next.
    snap->releaseMark = state.lock.Releases() + 1;
    slot.last = snap;
    std::shared_ptr<const PublishedLiveState> previous;
    {
        std::lock_guard g(slot.currentMutex);
        previous = std::exchange(slot.current, std::move(snap));
        slot.sequence.fetch_add(1, std::memory_order_release);
    }
    // `previous` is let go here, outside the mutex.
}

namespace {

struct ReaderCopy {
    uint64_t slotId = 0;
    uint64_t sequence = 0;
    std::shared_ptr<const PublishedLiveState> snap;
};
thread_local ReaderCopy tReader;

// A new copy made by the reader, when the lock can be had: at once when there is a copy to
// fall back on, within `wait` when there is none.
void RepublishIfFree(LiveState& state, bool haveCopy, std::chrono::milliseconds wait) NO_THREAD_SAFETY_ANALYSIS {
    bool held = haveCopy ? state.lock.try_lock() : state.lock.TryLockFor(wait);
    if (!held) return;
    PublishLiveSnapshot(state);
    tReader.snap = state.snapshots->last;
    tReader.sequence = state.snapshots->sequence.load(std::memory_order_relaxed);
    state.lock.unlock();
}

}  // namespace

const PublishedLiveState* ReadPublishedLive(LiveState& state, std::chrono::milliseconds wait) {
    LiveSnapshotSlot& slot = *state.snapshots;
    const uint64_t sequence = slot.sequence.load(std::memory_order_acquire);
    if (tReader.slotId != slot.id || tReader.sequence != sequence || !tReader.snap) {
        tReader.slotId = slot.id;
        tReader.sequence = sequence;
        std::lock_guard g(slot.currentMutex);
        tReader.snap = slot.current;
    }
    if (tReader.snap && tReader.snap->releaseMark == state.lock.Releases()) return tReader.snap.get();
    // Changed under the lock without a publish (or nothing published yet). When the lock is
    // busy the holder publishes on release as a rule; the last copy is whole meanwhile.
    RepublishIfFree(state, tReader.snap != nullptr, wait);
    return tReader.snap.get();
}

}  // namespace mox
