// The sender entry and the sender threads: one connection per display packet, two attempts
// 250 ms apart, nothing read back.
#include "wallboard/delivery.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "platform/socket.h"
#include "platform/format.h"
#include "platform/text.h"
#include "wallboard/delivery_threads.h"
#include "wallboard/wallboard_model.h"

namespace mox {

WallboardDelivery::~WallboardDelivery() { WaitDeliveriesIdle(*this); }

void WaitDeliveriesIdle(WallboardDelivery& d) {
    std::unique_lock lk(d.mutex);
    // Sender tickets wait on the same condition variable, so a wake-up may concern something else;
    // the predicate decides.
    d.changed.wait(lk, [&] { return d.threads == 0; });
}

namespace delivery {

void Log(WallboardDelivery& d, const std::string& line) {
    if (d.log) WriteServerLog(*d.log, line);
}

void Pause(WallboardDelivery& d, std::chrono::milliseconds ms) {
    if (d.pause)
        d.pause(ms);
    else
        std::this_thread::sleep_for(ms);
}

uint16_t Port(WallboardDelivery& d) { return d.port ? d.port() : kDefaultBoardPort; }

void LogSocketError(WallboardDelivery& d, const char* prefix, const char* step, const std::string& address,
                    int err) {
    const char* text = err != 0 ? std::strerror(err) : "No Error message";
    Log(d, Format("%s: %s IP Wallboard %s: %s", prefix, step, address.c_str(), text));
    errno = 0;
}

// The socket stays in fd for the caller to use and close, even after a failed connect. With the
// default time-out, a board that never answers costs 300 + 250 + 300 = 850 ms when sockets are
// created at once.
ConnectOutcome Connect(WallboardDelivery& d, const std::string& address, UniqueFd& fd) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) Pause(d, std::chrono::milliseconds(250));
        fd = NewTcpSocket();
        if (fd.Valid()) break;
    }
    if (!fd.Valid()) return {ConnectOutcome::kSocketFailed, errno};
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
            Pause(d, std::chrono::milliseconds(250));
            // A socket whose connect failed cannot connect again: the retry takes a new one.
            fd = NewTcpSocket();
            // Reported as a connect failure although the socket failed, because a connect has
            // already been tried by then.
            if (!fd.Valid()) return {ConnectOutcome::kConnectFailed, errno};
        }
        if (ConnectSocket(fd.Get(), address, Port(d), d.connectTimeout)) return {ConnectOutcome::kConnected, 0};
    }
    return {ConnectOutcome::kConnectFailed, errno};
}

// Work must not touch anything that may end before the thread does, since the thread is detached
// and only the count tracks it.
bool Spawn(WallboardDelivery& d, std::function<void()> work) {
    {
        // Counted before the thread exists; otherwise WaitDeliveriesIdle could see 0 while a
        // thread is just starting.
        std::lock_guard lk(d.mutex);
        ++d.threads;
        d.peakThreads = std::max(d.peakThreads, d.threads);
    }
    try {
        std::thread([&d, work = std::move(work)] {
            work();
            // Notified under the lock: once the count reaches 0 the delivery may be destroyed,
            // and this thread touches nothing of it after the lock is released.
            std::lock_guard lk(d.mutex);
            --d.threads;
            d.changed.notify_all();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        // No thread will run the decrement above, so the count is taken back here.
        std::lock_guard lk(d.mutex);
        --d.threads;
        d.changed.notify_all();
        return false;
    }
}

}  // namespace delivery

namespace {

using namespace delivery;

// Owns copies of the address and packet, because the sender thread outlives the DeliverPacket call
// whose view it came from.
struct SendJob {
    int bd = 0;              // board number - 1
    uint64_t ticket = 0;     // the packet's place among the board's packets
    int sendNumber = 0;
    std::string address;
    std::string packet;
};

char IdLetter(int idState) {
    switch (idState) {
        case -1: return 'P';
        case 0: return 'U';
        case 1: return 'A';
        default: return 'S';
    }
}

// The packet's place is given up: the board's next packet may go.
void FinishTicket(WallboardDelivery& d, int bd, uint64_t ticket) {
    std::lock_guard lk(d.mutex);
    auto& q = d.boards[static_cast<size_t>(bd)];
    // A sender thread arrives here with its own ticket being served. The other branch is for a
    // packet whose thread never started while earlier ones are still out: its ticket is remembered
    // and skipped later. With 5 finishing and 6 and 7 abandoned, serving moves to 8.
    if (q.serving == ticket) {
        ++q.serving;
        while (q.abandoned.erase(q.serving) > 0) ++q.serving;
    } else {
        q.abandoned.insert(ticket);
    }
    --q.inFlight;
    // All waiters are woken, as each waits for a different ticket and waking just one could miss
    // the thread whose turn it is.
    d.changed.notify_all();
}

// Takes the delivery's mutex itself, so it must be called without holding it.
void NoteLastSend(WallboardDelivery& d, int bd, bool ok, std::string result) {
    const std::time_t now = d.clock ? d.clock->NowSeconds() : std::time(nullptr);
    std::lock_guard lk(d.mutex);
    d.boards[static_cast<size_t>(bd)].last = LastSend{now, ok, std::move(result)};
}

std::string ErrorText(const char* what, int err) {
    return std::string(what) + ": " + (err != 0 ? std::strerror(err) : "no error text");
}

void SendOnePacket(WallboardDelivery& d, const SendJob& job) {
    std::tm tm = LocalTm((d.clock ? d.clock->NowSeconds() : std::time(nullptr)));
    // The tag ties together one packet's log lines: number 7 at 14:05:09 gives "0E0509.007", the
    // time in hexadecimal and the number in decimal.
    std::string tag = Format("%02X%02X%02X.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, job.sendNumber);
    const char* ip = job.address.c_str();
    Log(d, Format("Spawning %s for %s", tag.c_str(), ip));
    {
        std::unique_lock lk(d.mutex);
        auto& q = d.boards[static_cast<size_t>(job.bd)];
        // Waiting before the connection is opened keeps the board's packets in order even if their
        // threads start in another order, and gives the board one display connection at a time.
        d.changed.wait(lk, [&] { return q.serving == job.ticket; });
    }
    UniqueFd fd;
    ConnectOutcome c = Connect(d, job.address, fd);
    if (c.result == ConnectOutcome::kSocketFailed) {
        NoteLastSend(d, job.bd, false, ErrorText("no socket", c.error));
        d.packetsFailed[static_cast<size_t>(job.bd)].Add();
        LogSocketError(d, "MSG", "INVALID_SOCKET", job.address, c.error);
        Log(d, Format("socket() INVALID_SOCKET Closing %s for %s", tag.c_str(), ip));
        return;
    }
    if (c.result == ConnectOutcome::kConnectFailed) {
        NoteLastSend(d, job.bd, false, ErrorText("connect failed", c.error));
        d.packetsFailed[static_cast<size_t>(job.bd)].Add();
        LogSocketError(d, "MSG", "SOCKET_ERROR", job.address, c.error);
        // Closed here rather than at the end of the scope, so the socket is gone before the
        // closing line is logged.
        fd.Reset();
        Log(d, Format("connect() SOCKET_ERROR Closing %s for %s", tag.c_str(), ip));
        return;
    }
    // Sending gets four times the connect time-out, 1200 ms by default.
    if (SendAll(fd.Get(), job.packet.data(), job.packet.size(), d.connectTimeout * 4)) {
        NoteLastSend(d, job.bd, true, "sent");
        d.packetsSent[static_cast<size_t>(job.bd)].Add();
        Log(d, Format("send() SUCCESS on %s :: %s", tag.c_str(), ip));
    } else {
        d.packetsFailed[static_cast<size_t>(job.bd)].Add();
        // Saved before the calls below, which may change errno.
        const int err = errno;
        NoteLastSend(d, job.bd, false, ErrorText("send failed", err));
        LogSocketError(d, "MSG", "SOCKET_ERROR", job.address, err);
        Log(d, Format("send() SOCKET_ERROR on %s :: %s", tag.c_str(), ip));
    }
    fd.Reset();
    Log(d, Format("Closing %s for %s", tag.c_str(), ip));
}

}  // namespace

void DeliverPacket(WallboardDelivery& d, WallboardTable& table, int board, std::string_view packet) {
    int bd = std::clamp(board, 1, kWallboardSlots) - 1;
    const WallboardRecord& slot = table.slots[static_cast<size_t>(bd)];
    int sendNumber;
    {
        std::lock_guard lk(d.mutex);
        // Runs 1..999, then 0, then 1 again. A number is used up even by a packet that is later
        // dropped or has no address.
        d.sendNumber = d.sendNumber >= 999 ? 0 : d.sendNumber + 1;
        sendNumber = d.sendNumber;
    }
    int idState = 2, noResponse = 0;   // shown as "S" should the mutex not come within its wait
    {
        // The lock is held just for the two reads; if it cannot be had in time the packet still
        // goes out, as these values serve only the log line.
        TimedLock auth(table.authenticate, kAuthenticateWait);
        if (auth) {
            idState = slot.handshake.idState;
            noResponse = slot.handshake.noResponse;
        }
    }
    std::string address(TextOf(slot.address));
    const char letter[2] = {IdLetter(idState), 0};
    Log(d, Format("Bd:%02d Sk:%02d IP:%-15s Sw:%s Vd:%s Fs:%0d", bd, slot.group, address.c_str(), letter, "V",
                  noResponse));
    // Leaves before an outcome is recorded, so LastSendOf keeps telling about the previous packet.
    if (address.empty() || address == "0.0.0.0") return;
    packet = packet.substr(0, kMaxPacketSize);
    // Runs on the caller's thread with the packet already cut. The outcome is noted as sent, but
    // the metric counters stay untouched.
    if (d.capture) {
        d.capture(bd + 1, address, packet);
        NoteLastSend(d, bd, true, "sent");
        return;
    }
    SendJob job{bd, 0, sendNumber, address, std::string(packet)};
    int full = 0;   // the packets on their way when this one is one too many
    {
        std::lock_guard lk(d.mutex);
        auto& q = d.boards[static_cast<size_t>(bd)];
        if (q.inFlight >= d.perBoardLimit) {
            full = q.inFlight;
        } else {
            // Ticket and in-flight count change under one lock, so the order of tickets is the
            // order of hand-over. From here on FinishTicket must run exactly once for this packet.
            job.ticket = q.next++;
            ++q.inFlight;
        }
    }
    // Handled after the block above because NoteLastSend locks the same mutex.
    if (full > 0) {
        NoteLastSend(d, bd, false, Format("dropped: %d packets on their way", full));
        Log(d, Format("Bd:%02d IP:%s: %d packets on their way, packet dropped", bd, address.c_str(), full));
        return;
    }
    // Kept apart because job is moved into the thread's work below, and a failed start still needs
    // its ticket.
    uint64_t ticket = job.ticket;
    bool started = Spawn(d, [&d, job = std::move(job)] {
        // Every return from SendOnePacket leads to FinishTicket, so a failed connect does not hold
        // up the packets behind it.
        SendOnePacket(d, job);
        FinishTicket(d, job.bd, job.ticket);
    });
    if (!started) {
        NoteLastSend(d, bd, false, "dropped: no thread for the packet");
        Log(d, Format("Bd:%02d IP:%s: no thread for the packet, packet dropped", bd, address.c_str()));
        // Without this the unused ticket would block all later packets to the board and keep one
        // of its places occupied.
        FinishTicket(d, bd, ticket);
    }
}

LastSend LastSendOf(WallboardDelivery& d, int board) {
    if (board < 1 || board > kDeliveryBoards) return {};
    std::lock_guard lk(d.mutex);
    return d.boards[static_cast<size_t>(board - 1)].last;
}

}  // namespace mox
