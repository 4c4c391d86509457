// The acknowledgements waiting to be sent to the CC, oldest first, under the
// "Acknowledgement Mutex".
#pragma once

#include <cstdint>
#include <deque>

#include "core/log/logs.h"
#include "platform/locks.h"

namespace mox {

struct AckList {
    NamedMutex mutex{kAckLockName};
    std::deque<int32_t> numbers;  // guarded by mutex
};

// Appends one event number (waits for the mutex; 250 ms is the design's wait, after which the
// append still waits, as the list must never change without it). Writes "ACK_ERR: Cannot add
// acknowledgement to ack list: %ld" to the server log when the list cannot take it.
void AppendAck(AckList& acks, int32_t number, Logs& logs);
// Empties the list (the live-state reset).
void ClearAcks(AckList& acks);
// Moves every waiting number, oldest first, onto `out` and empties the list; false (and the
// list untouched) when the mutex cannot be had within `wait`.
bool TakeAcks(AckList& acks, std::deque<int32_t>& out, std::chrono::milliseconds wait);
// The number of waiting acknowledgements.
size_t PendingAcks(AckList& acks);

}  // namespace mox
