// The hand-over of display packets to the IP wallboards, and the once-a-minute handshake.
//
// The screens side (SendScreen, BlankAllWallboards) ends every packet with DeliverPacket; the
// delivery opens a connection per packet on a sender thread of its own, runs the ID/Auth
// handshake on handshake threads and logs every step. The handshake fields of all boards are
// guarded by the Authenticate Mutex (WallboardTable::authenticate, named kAuthenticateLockName);
// every read or change of them holds it, for a few field accesses at a time.
//
// Bounds: a connect gives up after the connect time-out; at most perBoardLimit packets are on
// their way to one board at once (a packet beyond that is dropped with a log line); packets to
// one board are sent in the order they were handed over; at most one handshake thread per board
// runs at a time.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <string_view>

#include "core/log/server_log.h"
#include "core/metrics/metric_types.h"
#include "platform/clock.h"
#include "wallboard/board_protocol.h"

namespace mox {

// Handshake state of one board, embedded in its WallboardRecord.
struct BoardHandshake {
    int idState = 0;         // 0 unknown (send the ID request), 1 accepted, -1 given up or refused
    int noResponse = 0;      // consecutive missing replies to the ID request
    int expectedAnswer = 0;  // index of the answer expected to the current Auth challenge
};

struct WallboardTable;

// How the last packet handed to a board fared, for the operator's console.
struct LastSend {
    std::time_t at = 0;    // local time of the outcome; 0 while no packet was handed over
    bool ok = false;
    std::string result;    // "sent", "connect failed: Connection refused", ...
};

inline constexpr int kDeliveryBoards = 16;
inline constexpr size_t kMaxPacketSize = 500;
inline constexpr std::chrono::milliseconds kAuthenticateWait{500};

// The server owns one delivery for the whole run; every test builds its own. The settings are
// set before the first packet; the rest is the delivery's own. Destroying it waits until every
// sender and handshake thread has ended (each ends within a few seconds), so it must be
// destroyed before the table and the log it works on.
struct WallboardDelivery {
    WallboardDelivery() = default;
    ~WallboardDelivery();
    WallboardDelivery(const WallboardDelivery&) = delete;
    WallboardDelivery& operator=(const WallboardDelivery&) = delete;

    // When set, each packet is handed here (after the send line is logged) instead of to a
    // sender thread: tests and tools capture the packets without sockets.
    std::function<void(int board, std::string_view address, std::string_view packet)> capture;

    ServerLog* log = nullptr;                  // the send and handshake lines; none when unset
    const Clock* clock = nullptr;              // the tags' local time; the system clock when unset
    std::function<uint16_t()> port;            // the IP wallboard port, read at each connection; 3500 when unset
    std::chrono::milliseconds connectTimeout{300};
    int perBoardLimit = 4;
    std::chrono::milliseconds replyWait{500};  // the bounded wait for a readable socket
    // The fixed waits of the exchanges (250 ms between attempts and before reading a reply,
    // 450 ms when a reading pass finds nothing); sleeps when unset. Tests make them instant.
    std::function<void(std::chrono::milliseconds)> pause;
    AuthTable authTable = kDefaultAuthTable;

    // The delivery's own state, under `mutex`.
    struct BoardQueue {
        uint64_t next = 0, serving = 0;   // packets to a board go out in ticket order
        int inFlight = 0;
        std::set<uint64_t> abandoned;     // tickets whose thread could not be started
        bool handshakeRunning = false;
        LastSend last;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::array<BoardQueue, kDeliveryBoards> boards;
    int sendNumber = 0;   // raised before each packet: 1..999, then 0
    int threads = 0;      // sender and handshake threads running
    int peakThreads = 0;

    // For the metrics page, per board: display packets sent, and those whose socket, connect
    // or send failed.
    std::array<MetricCounter, kDeliveryBoards> packetsSent;
    std::array<MetricCounter, kDeliveryBoards> packetsFailed;
    std::mt19937 random{std::random_device{}()};
};

// The sender entry. board is 1..16 (below 1 counts as 1, above 16 as 16). The caller holds
// that board's lock (WallboardTable::boardLock), so the slot's group and address may be read
// directly; the handshake fields are read under table.authenticate. Logs the send line; an
// address that is empty or "0.0.0.0" gets nothing. Never blocks on the network: the packet
// (cut at 500 bytes) is copied and sent from a sender thread.
void DeliverPacket(WallboardDelivery& delivery, WallboardTable& table, int board, std::string_view packet);

// The handshake pass of a minute change (the clock step, UI thread): for every slot whose
// display class is not 0, a new Auth challenge and, unless its address is "0.0.0.0" or empty, a
// handshake thread (none while the board's previous one still runs). Takes each board's lock in
// turn.
void HandshakePass(WallboardDelivery& delivery, WallboardTable& table);

// The outcome of the last packet to board 1..16 (a copy; nothing for another number).
LastSend LastSendOf(WallboardDelivery& delivery, int board);

// Waits until no sender or handshake thread runs (tests; the exit path).
void WaitDeliveriesIdle(WallboardDelivery& delivery);

}  // namespace mox
