// The link thread: the server side of the TCP connection with the CC. It listens on CS Port,
// accepts one CC at a time, answers each connection with RM=0 or RM=5, reads and decodes the
// records, sends the acknowledgements and requests, takes a failed connection down and waits
// for the next, and at exit sends RM=6 and logs the agents out. A peer outside "CC Allow" is
// closed at once; a second peer while the CC is connected is named in the log and waits (a
// third replaces it); a peer that sends no valid record for silentPeerSeconds is closed, and
// the waiting or next peer takes the link.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/log/log_throttle.h"
#include "link/link_context.h"
#include "platform/address_list.h"
#include "platform/event.h"
#include "platform/socket.h"

namespace mox {

// One pass reads at most kPassReads times this many bytes, so that acknowledgements and
// requests still go out between the reads of a busy link.
inline constexpr size_t kLinkReadSize = 200;
inline constexpr size_t kPassReads = 64;
inline constexpr int kSilentPeerSeconds = 60;

// Below this backlog a link held back at `limit` reads the CC again: three quarters of it, so
// that the reads resume in long runs rather than one pass at a time.
constexpr size_t PendingLowWater(size_t limit) { return limit - limit / 4; }

struct LinkThread {
    LinkThread() = default;
    ~LinkThread();
    LinkThread(const LinkThread&) = delete;
    LinkThread& operator=(const LinkThread&) = delete;

    std::thread thread;
    UniqueFd listenFd;
    UniqueFd connFd;
    UniqueFd wakeFd;                   // an eventfd: ends every wait of the thread at once
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};    // the thread has returned
    std::atomic<uint16_t> port{0};     // the port actually bound (CS Port 0 picks one)
    std::vector<uint8_t> pending;      // received bytes not yet decoded (the live-state lock was busy)
    bool peerAtEnd = false;            // the CC closed its side; reads return 0 until the check agrees
    int lastError = 0;                 // WinSock code of the last failed listen or accept
    bool journalFailing = false;       // the journal could not be written at the last try
    // The most records that may wait between the link and the report files ("Pending Limit",
    // 0 for no bound); set before the start. At the bound the CC's records are left unread
    // until the backlog is below three quarters of it.
    std::atomic<size_t> pendingLimit{0};
    bool throttled = false;            // the CC is not read: the backlog reached the bound
    // Who may connect as the CC; set before the start.
    AddressList allow;
    // A connected peer that sends no valid record for this long is closed, so that it cannot
    // keep the CC out; a CC sends a heartbeat every few seconds.
    std::atomic<int> silentPeerSeconds{kSilentPeerSeconds};
    std::string peer;                  // the connected CC's address
    // A peer that connected while the CC was connected: it takes the link when that one ends.
    UniqueFd waitingFd;
    uint32_t waitingAddress = 0;
    LogThrottle refusals;              // one line a minute for each refused address
    // When the oldest acknowledgement not yet sent was queued (the records' read), for the
    // acknowledgement-latency histogram.
    std::optional<std::chrono::steady_clock::time_point> acksWaitingSince;
};

// Binds CS Port on `address` and starts the thread. A bind failure writes "Unable to
// initialize(bind) network communication. Please verify network settings and restart. Error
// Code = %d" to standard error and the server log and the link-event line "BIND error", and
// returns false: the server runs on without a link. `ctx` and `logoutRequest` must outlive
// the thread.
bool StartLinkThread(LinkThread& lt, LinkContext& ctx, AutoResetEvent& logoutRequest, uint16_t port,
                     const std::string& address = "0.0.0.0");
// Ends the thread wherever it waits (also in accept) and joins it; for a server that goes
// down without the log-out request, and for tests.
void StopLinkThread(LinkThread& lt);

}  // namespace mox
