// Concurrent requests for the same reply share one copy of the figures: one request builds the
// reply under the live-state lock, and every request that arrived before the copy began takes
// its result; those that arrive later wait for the next build. Under load the live-state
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

// Answers `rec` with a reply of `size` bytes: built by `build`, or copied from a build whose
// copy began after this request arrived. `build` takes the lock it needs, calls `copyBegins`
// once it holds it, fills the zeroed buffer and answers 0 or 1; it is called with no lock of
// `shared` held.
using SharedBuild = std::function<int(uint8_t* out, const std::function<void()>& copyBegins)>;
int AnswerShared(SharedReply& shared, RequestRecord& rec, size_t size, const SharedBuild& build);

}  // namespace mox
