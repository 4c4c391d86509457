#include "live/live_snapshot.h"

#include <algorithm>
#include <memory>
#include <cstring>

namespace mox {

std::shared_ptr<LiveSnapshotSlot> MakeSnapshotSlot() { return std::make_shared<LiveSnapshotSlot>(); }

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
        const AgentRecord* a = state.agents.First<&AgentRecord::agentId>(id);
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

namespace {

// A copy that is neither published nor pinned by a reader, or a new one. A reader pins a copy
// before it checks that the copy is still the published one, and the publisher checks the
// pins after it published another: one of them sees the other (both sequentially consistent).
PublishedLiveState* FreeCopy(LiveSnapshotSlot& slot) {
    const PublishedLiveState* current = slot.current.load(std::memory_order_seq_cst);
    const size_t n = slot.copies.size();
    for (size_t k = 0; k < n; ++k) {
        size_t i = (slot.nextCopy + k) % n;
        PublishedLiveState* c = slot.copies[i].get();
        if (c != current && c->pins.load(std::memory_order_seq_cst) == 0) {
            slot.nextCopy = (i + 1) % n;
            return c;
        }
    }
    slot.copies.push_back(std::make_unique<PublishedLiveState>());
    return slot.copies.back().get();
}

}  // namespace

void PublishLiveSnapshot(LiveState& state) {
    LiveSnapshotSlot& slot = *state.snapshots;
    PublishedLiveState* snap = FreeCopy(slot);
    std::memcpy(static_cast<void*>(snap->groups), state.groups, sizeof snap->groups);
    std::shared_ptr<const AgentViews> agents;
    if (!slot.reordered && slot.last) {
        if (slot.changed.empty()) {
            agents = slot.last->agents;
        } else {
            agents = UpdateViews(state, slot);
        }
    }
    if (!agents) agents = BuildViews(state, &slot.positions);
    // The copy's old views are let go here, on the publisher's thread.
    snap->agents = std::move(agents);
    slot.reordered = false;
    slot.changed.clear();
    // The caller's own release of the lock comes next.
    snap->releaseMark = state.lock.Releases() + 1;
    slot.last = snap;
    slot.current.store(snap, std::memory_order_seq_cst);
}

namespace {

// The copy this thread has pinned, and the slot it belongs to (kept alive by the reference).
struct ReaderCopy {
    std::shared_ptr<LiveSnapshotSlot> slot;
    PublishedLiveState* pinned = nullptr;

    void Unpin() {
        if (pinned) pinned->pins.fetch_sub(1, std::memory_order_release);
        pinned = nullptr;
    }
    // Pins the published copy; nullptr when nothing is published.
    void PinCurrent() {
        for (;;) {
            PublishedLiveState* c = slot->current.load(std::memory_order_seq_cst);
            if (c == pinned || c == nullptr) return;
            c->pins.fetch_add(1, std::memory_order_seq_cst);
            if (slot->current.load(std::memory_order_seq_cst) == c) {
                Unpin();
                pinned = c;
                return;
            }
            c->pins.fetch_sub(1, std::memory_order_release);
        }
    }
    ~ReaderCopy() { Unpin(); }
};
thread_local ReaderCopy tReader;

// A new copy made by the reader, when the lock can be had: at once when there is a copy to
// fall back on, within `wait` when there is none.
void RepublishIfFree(LiveState& state, bool haveCopy, std::chrono::milliseconds wait) NO_THREAD_SAFETY_ANALYSIS {
    bool held = haveCopy ? state.lock.try_lock() : state.lock.TryLockFor(wait);
    if (!held) return;
    PublishLiveSnapshot(state);
    tReader.PinCurrent();
    state.lock.unlock();
}

}  // namespace

const PublishedLiveState* ReadPublishedLive(LiveState& state, std::chrono::milliseconds wait) {
    if (tReader.slot.get() != state.snapshots.get()) {
        tReader.Unpin();
        tReader.slot = state.snapshots;
    }
    tReader.PinCurrent();
    const PublishedLiveState* snap = tReader.pinned;
    // Current while the lock has not been released since the publish; until the publisher's own
    // release the count is still one short of the mark.
    if (snap && state.lock.Releases() <= snap->releaseMark) return snap;
    // Changed under the lock without a publish (or nothing published yet). When the lock is
    // busy the holder publishes on release as a rule; the last copy is whole meanwhile.
    RepublishIfFree(state, snap != nullptr, wait);
    return tReader.pinned;
}

}  // namespace mox
