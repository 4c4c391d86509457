// Replies that many clients ask for at once (the figures of all groups, all agents) are built
// under the live-state lock. When the lock is free a request builds its own; when it is taken
// (the link is busy), the requests waiting for it share one build: one of them waits for the
// lock and copies the figures, and every request that arrived before the copy began takes that
// result, while later ones wait for the next build. The lock is then taken once per round of
// waiting clients instead of once per client, which keeps it free for the link.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/locks.h"
#include "requests/exchange_service.h"

namespace mox {

struct SharedReply {
    std::mutex m;
    std::condition_variable cv;
    uint64_t arrived = 0;     // requests that found the lock taken, each one's number its ticket
    uint64_t covered = 0;     // the last build serves every ticket up to this one
    bool building = false;
    int lastResult = 1;
    std::vector<uint8_t> bytes;  // the last build's reply
};

// Answers `rec` with a reply of `size` bytes: written by `fill` into the zeroed buffer while
// `lock` is held, or copied from a build of another request that began after this one
// arrived. 1 (no reply) when the lock cannot be had within `wait`.
int AnswerShared(SharedReply& shared, RequestRecord& rec, size_t size, NamedMutex& lock,
                 std::chrono::milliseconds wait, const std::function<void(uint8_t*)>& fill);

}  // namespace mox
