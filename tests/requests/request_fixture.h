// A live state, a queue and a request context of its own for each test, and a way to put a
// request through the dispatcher as the exchange service would.
#pragma once

#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <string>
#include <vector>

#include "core/queue/call_record.h"
#include "core/queue/pending_queue.h"
#include "live/agents.h"
#include "live/live_snapshot.h"
#include "live/live_state.h"
#include "platform/text.h"
#include "requests/request_context.h"
#include "requests/request_table.h"

namespace mox::test {

using Bytes = std::vector<uint8_t>;

struct Answer {
    int result = -1;
    Bytes reply;
};

// 2026-12-18 10:37:42 UTC, a Friday: 462 seconds into the quarter hour.
inline constexpr std::time_t kNow = 1797590262;

struct RequestFixture {
    RequestFixture() : clock(kNow), logs(clock), live(clock, queue, logs), ctx(live) {
        ctx.version = "2.5.060";
        ctx.writeOut = [this](const std::string& s) { out += s; };
    }

    Answer Ask(uint32_t id, const Bytes& data = {}) {
        std::vector<uint8_t> arena;
        RequestRecord r;
        r.requestId = id;
        r.dataLength = static_cast<int32_t>(data.size());
        r.data = data.data();
        r.arena = &arena;
        Answer a;
        a.result = Dispatch(ctx, r);
        if (r.reply != nullptr) a.reply.assign(r.reply, r.reply + r.replyLength);
        EXPECT_TRUE(r.replyLength == 0 || r.reply != nullptr);
        return a;
    }

    // The records queued so far, taken out of the queue.
    std::vector<PendingRecord> Taken() {
        std::vector<PendingRecord> v;
        PendingNode* first = TakeAll(queue);
        for (PendingNode* n = first; n; n = n->next) v.push_back(n->record);
        if (first) ReleaseNodes(queue, first);
        return v;
    }

    AgentRecord& Agent(int32_t id, const char* name, int32_t state, std::initializer_list<int> groups) {
        AgentRecord& a = *CreateAgent(live, id, name);
        a.state = state;
        a.stateChangedLocal = DateTime::FromTimeT(kNow - 30);
        for (int g : groups) a.signedIn[g] = 1;
        TimedLock lock(live.lock, wait::kLiveStateLink);
        NoteAgentChanged(live, a);
        return a;
    }

    // Holds the live-state lock on another thread (the lock is not recursive) while `fn` runs.
    template <class F>
    void WhileLockHeld(F fn) {
        std::promise<void> held, done;
        std::thread holder([&] {
            live.lock.Lock();
            held.set_value();
            done.get_future().wait();
            live.lock.Unlock();
        });
        held.get_future().wait();
        fn();
        done.set_value();
        holder.join();
    }

    FakeClock clock;
    Logs logs;
    PendingQueue queue;
    LiveState live;
    RequestContext ctx;
    std::string out;  // what the requests wrote to standard output
};

// An information-change record: action, group, line group, line, agent group, agent.
struct Change {
    int32_t action, group, lineGroup, line, agentGroup, agent;
    bool operator==(const Change&) const = default;
};

inline Change ChangeOf(const PendingRecord& r) {
    EXPECT_EQ(RecordKind(r), kKindCallRecord);
    EXPECT_EQ(ReadI32(r, callrec::kCallType), INFORMATION_CHANGE);
    CallRecord c = UnpackCallRecord(r);
    return Change{c.cls, c.group, c.lineSubgroup, c.lineId, c.agentSubgroup, c.agentId};
}

inline std::ostream& operator<<(std::ostream& os, const Change& c) {
    return os << "{action " << c.action << ", group " << c.group << ", line group " << c.lineGroup << ", line "
              << c.line << ", agent group " << c.agentGroup << ", agent " << c.agent << "}";
}

}  // namespace mox::test
