// Concurrent requests for the same reply share one copy of the figures: while one request
// builds the reply under the live-state lock, the ones that arrive meanwhile wait for the next
// build and take its result, whose copy begins after they arrived. Under load the live-state
// lock is then taken once per round of clients instead of once per client, which keeps it free
// for the link.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "requests/exchange_service.h"

namespace mox {

struct SharedReply {
    std::mutex m;
    std::condition_variable cv;
    uint64_t arrived = 0;     // requests so far, each one's number its ticket
    uint64_t covered = 0;     // the last build serves every ticket up to this one
    bool building = false;
    int lastResult = 1;
    std::vector<uint8_t> bytes;  // the last build's reply
};

// Answers `rec` with a reply of `size` bytes: built by `build` (which takes the lock it needs,
// fills the zeroed buffer and answers 0 or 1), or copied from a build that began after this
// request arrived. `build` is called with no lock of `shared` held.
int AnswerShared(SharedReply& shared, RequestRecord& rec, size_t size, const std::function<int(uint8_t*)>& build);

}  // namespace mox
