/*
 * Holds numbers waiting to be sent, with the list's mutex held around each access to the deque.
 * Appending, clearing and counting wait as long as it takes; TakeAcks gives up when its wait runs
 * out.
 */
#include "link/ack_list.h"

#include <new>

namespace mox {
namespace {
void LockAlways(NamedMutex& m, std::chrono::milliseconds first) ACQUIRE(m) NO_THREAD_SAFETY_ANALYSIS {
    // Returns with the mutex held on either path, so the caller must unlock it.
    if (!m.TryLockFor(first)) m.Lock();
}
}  // namespace

void AppendAck(AckList& acks, int32_t number, Logs& logs) {
    LockAlways(acks.mutex, wait::kAckAppend);
    bool added = true;
    try {
        acks.numbers.push_back(number);
    } catch (const std::bad_alloc&) {
        added = false;
    }
    acks.mutex.Unlock();
    if (!added) WriteServerLogF(logs.server, "ACK_ERR: Cannot add acknowledgement to ack list: %ld", static_cast<long>(number));
}

void ClearAcks(AckList& acks) {
    LockAlways(acks.mutex, wait::kAckAppend);
    acks.numbers.clear();
    acks.mutex.Unlock();
}

bool TakeAcks(AckList& acks, std::deque<int32_t>& out, std::chrono::milliseconds wait) {
    TimedLock lk(acks.mutex, wait);
    if (!lk) return false;
    // The swap copies no numbers; otherwise the new ones go behind those already in out.
    if (out.empty())
        out.swap(acks.numbers);
    else {
        out.insert(out.end(), acks.numbers.begin(), acks.numbers.end());
        acks.numbers.clear();
    }
    return true;
}

size_t PendingAcks(AckList& acks) {
    LockAlways(acks.mutex, wait::kAckAppend);
    size_t n = acks.numbers.size();
    acks.mutex.Unlock();
    return n;
}

}  // namespace mox
