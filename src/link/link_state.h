// The link-wide values: created at program start, kept across reconnections. The record side
// is the link thread's own; the flags are single words that other threads set or read.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

#include "link/ack_list.h"
#include "link/data_log.h"
#include "link/resend_window.h"
#include "link/slip.h"
#include "platform/cc_clock.h"
#include "platform/datetime.h"
#include "platform/locks.h"

namespace mox {

struct LinkState {
    explicit LinkState(CcClock& cc) : ccClock(cc) {}
    LinkState(const LinkState&) = delete;
    LinkState& operator=(const LinkState&) = delete;

    // Record side (link thread).
    Deframer deframer;
    std::atomic<bool> numberedMode{false};  // on while the CC numbers its records
    int32_t lastEventNumber = -1;           // highest event number accepted so far
    ResendWindow resend;                    // the numbers a CC may send again after RM=5
    std::atomic<uint64_t> recordsReceived{0};  // every record parsed, for the console's rate
    // The CC's clock, kept with the live state; the record parse moves its offset.
    CcClock& ccClock;
    DataLog dataLog;
    AckList acks;

    // Supervision.
    std::atomic<bool> linkUp{false};
    std::atomic<bool> rebootAtNextConnect{true};
    std::atomic<bool> sendReboot{false};
    std::atomic<bool> sendResynch{false};
    std::atomic<bool> poll{false};
    std::atomic<bool> probe{false};
    std::atomic<bool> sendAgentList{false};
    std::atomic<bool> sendLineList{false};
    std::atomic<bool> sendQueueList{false};
    std::atomic<bool> firstConnection{true};  // the live counters were restored at start-up

    NamedMutex heartbeatMutex{kHeartbeatLockName};
    // Local time of the last heartbeat, accept or watchdog reset, as DateTime days.
    std::atomic<double> lastHeartbeatDays{0.0};
    // When the connected peer last sent a record that parsed (any type), or was accepted;
    // seconds since 1970. A peer silent for too long is no working CC.
    std::atomic<std::time_t> lastValidRecord{0};
};

inline bool IsLinkUp(const LinkState& link) { return link.linkUp.load(); }

// Clears what the start-up sets afresh: the record buffer, every request flag, reboot at next
// connect set, last event number -1, numbered mode off.
void ResetLinkForStart(LinkState& link);

}  // namespace mox
