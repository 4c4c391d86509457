#include "requests/shared_reply.h"

#include <cstring>

#include "requests/request_context.h"

namespace mox {

int AnswerShared(SharedReply& shared, RequestRecord& rec, size_t size, NamedMutex& lock,
                 std::chrono::milliseconds wait, const std::function<void(uint8_t*)>& fill) {
    uint8_t* out = SetReply(rec, size);
    if (out == nullptr) return 1;
    if (lock.try_lock()) {
        fill(out);
        lock.unlock();
        return 0;
    }

    std::unique_lock lk(shared.m);
    const uint64_t ticket = ++shared.arrived;
    for (;;) {
        if (shared.covered >= ticket) {
            if (shared.lastResult != 0) return ClearReply(rec);
            std::memcpy(out, shared.bytes.data(), size);
            return 0;
        }
        if (!shared.building) break;
        shared.cv.wait(lk);
    }
    shared.building = true;
    // A build that cannot take the lock covers only the requests that were there when it began.
    uint64_t cover = shared.arrived;
    lk.unlock();
    int result = 1;
    {
        TimedLock held(lock, wait);
        if (held) {
            {
                // Every request numbered up to here arrived before the copy begins.
                std::lock_guard g(shared.m);
                cover = shared.arrived;
            }
            fill(out);
            result = 0;
        }
    }
    lk.lock();
    shared.building = false;
    shared.covered = cover;
    shared.lastResult = result;
    if (result == 0) shared.bytes.assign(out, out + size);
    lk.unlock();
    shared.cv.notify_all();
    return result == 0 ? 0 : ClearReply(rec);
}

}  // namespace mox
