// The handshake pass of a minute change and its threads: the ID request until a board is
// identified, then an Auth request with a fresh challenge each minute.
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "platform/format.h"
#include "platform/text.h"
#include "wallboard/delivery.h"
#include "wallboard/delivery_threads.h"
#include "wallboard/wallboard_model.h"

namespace mox {
namespace {

using namespace delivery;

// kNoReply also covers a reply that began but was still incomplete after the last pass.
enum class ReplyRead { kComplete, kNoReply, kBad };

// Reads a reply in up to `passes` reading passes: each pass takes what is waiting (at most 1024
// bytes) or, with nothing waiting, waits 450 ms; between passes a bounded wait for more.
// The text keeps at most 1023 characters.
ReplyRead ReadReply(WallboardDelivery& d, int fd, int passes, std::string& text) {
    text.clear();
    WaitReadable(fd, d.replyWait);
    char buf[1024];
    for (int pass = 0; pass < passes; ++pass) {
        // The peek counts the waiting bytes without taking them. A closed connection (0) and an
        // error (-1) count as nothing waiting, so they use up passes rather than end the read.
        ssize_t waiting = ::recv(fd, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT);
        if (waiting <= 0) {
            Pause(d, std::chrono::milliseconds(450));
        } else {
            ssize_t n = ::recv(fd, buf, static_cast<size_t>(waiting), MSG_DONTWAIT);
            // Bytes beyond the limit are still taken from the socket but dropped, so the text
            // never outgrows kReplyLimit and the subtraction cannot go below zero.
            if (n > 0) text.append(buf, std::min(static_cast<size_t>(n), kReplyLimit - text.size()));
            if (ReplyLength(text) == -2) return ReplyRead::kBad;
        }
        WaitReadable(fd, d.replyWait);
        // Tested after an empty pass too, as the reply may have become complete earlier or not at
        // all.
        if (CompleteReply(text)) return ReplyRead::kComplete;
    }
    return ReplyRead::kNoReply;
}

// Holds copies of the address and the request, so the thread can work without the board lock.
struct HandshakeJob {
    int slot = 0;
    std::string address;
    AuthRequest auth{};
};

// Runs one exchange on its own connection, chosen by idState: 0 sends the ID request, -1 does
// nothing, and other values send the Auth request. The authenticate lock is held for short reads
// and updates of the state, never during the network calls. When that lock cannot be had the
// function gives up and leaves the state as it was.
void RunHandshake(WallboardDelivery& d, WallboardTable& table, const HandshakeJob& job) {
    BoardHandshake& hs = table.slots[static_cast<size_t>(job.slot)].handshake;
    const char* ip = job.address.c_str();
    int idState;
    {
        TimedLock auth(table.authenticate, kAuthenticateWait);
        if (!auth) return;
        idState = hs.idState;
    }
    // -1 is reached by a refused ID reply or by three silences, and nothing in this function leads
    // out of it.
    if (idState == -1) return;
    UniqueFd fd;
    ConnectOutcome c = Connect(d, job.address, fd);
    if (c.result != ConnectOutcome::kConnected) {
        LogSocketError(d, "VAL",
                       c.result == ConnectOutcome::kSocketFailed ? "INVALID_SOCKET (socket)" : "SOCKET_ERROR (connect)",
                       job.address, c.error);
        return;
    }
    std::string reply;
    if (idState == 0) {
        if (!SendAll(fd.Get(), kIdRequest.data(), kIdRequest.size(), d.connectTimeout * 4)) {
            LogSocketError(d, "VAL", "SOCKET_ERROR (send ID)", job.address, errno);
            Pause(d, std::chrono::milliseconds(250));
            return;
        }
        Pause(d, std::chrono::milliseconds(250));
        ReplyRead r = ReadReply(d, fd.Get(), 4, reply);
        // The connection is closed before the wait for the lock and the logging, so it is not kept
        // open for them.
        fd.Reset();
        if (r == ReplyRead::kBad) {
            Log(d, Format("%s <- RQ1: Bad Reply", ip));
            return;
        }
        int count = 0;
        {
            TimedLock auth(table.authenticate, kAuthenticateWait);
            if (!auth) return;
            if (r == ReplyRead::kComplete) {
                hs.idState = AcceptIdReply(*CompleteReply(reply)) ? 1 : -1;
                hs.noResponse = 0;
                return;
            }
            // The third silence in a row gives the board up and clears the counter, so the logged
            // counts run 1, 2, 0.
            if (++hs.noResponse >= 3) {
                hs.idState = -1;
                hs.noResponse = 0;
            }
            count = hs.noResponse;
        }
        Log(d, Format("%s <- RQ1: No Response [%d]", ip, count));
        return;
    }
    if (!SendAll(fd.Get(), job.auth.data(), job.auth.size(), d.connectTimeout * 4)) {
        LogSocketError(d, "VAL", "SOCKET_ERROR (send Auth)", job.address, errno);
        return;
    }
    Pause(d, std::chrono::milliseconds(250));
    ReplyRead r = ReadReply(d, fd.Get(), 3, reply);
    fd.Reset();
    if (r == ReplyRead::kBad) {
        Log(d, Format("%s <- RQ2: Bad Reply", ip));
        return;
    }
    // Silence here does not raise noResponse, so an identified board is not given up for missing
    // an Auth reply.
    if (r == ReplyRead::kNoReply) {
        Log(d, Format("%s <- RQ2: No Response [%d]", ip, 1));
        return;
    }
    bool right;
    {
        TimedLock auth(table.authenticate, kAuthenticateWait);
        if (!auth) return;
        hs.noResponse = 0;
        // The expected index was stored by HandshakePass when it drew the challenge, under this
        // same lock.
        right = AuthAnswerRight(AuthReplyAnswer(*CompleteReply(reply)), hs.expectedAnswer, d.authTable);
    }
    // The check does not stop the board's packets; a wrong answer is there for the operator.
    if (!right) Log(d, Format("%s <- RQ2: Wrong Answer", ip));
}

}  // namespace

void HandshakePass(WallboardDelivery& d, WallboardTable& table) {
    for (int slot = 0; slot < kWallboardSlots; ++slot) {
        HandshakeJob job{slot, {}, {}};
        {
            // Everything needed from the record is gathered under the board lock, which is
            // released before a thread is started. The generator's mutex and the authenticate lock
            // are taken inside it, so code that needs them together must keep that order.
            std::lock_guard board(table.boardLock[static_cast<size_t>(slot)]);
            WallboardRecord& rec = table.slots[static_cast<size_t>(slot)];
            if (rec.displayClass == kClassInactive) continue;
            std::array<uint32_t, kChallengeSize> draw{};
            {
                // The random generator is shared through d, so all draws for one challenge are
                // made under its mutex.
                std::lock_guard lk(d.mutex);
                for (auto& v : draw) v = static_cast<uint32_t>(d.random());
            }
            AuthChallenge challenge = ChallengeFrom(draw);
            job.auth = BuildAuthRequest(challenge);
            job.address = std::string(TextOf(rec.address));
            TimedLock auth(table.authenticate, kAuthenticateWait);
            if (auth) rec.handshake.expectedAnswer = ExpectedAnswerIndex(challenge);
        }
        if (job.address.empty() || job.address == "0.0.0.0") continue;
        {
            std::lock_guard lk(d.mutex);
            auto& q = d.boards[static_cast<size_t>(slot)];
            // One handshake per slot at a time: if the thread of an earlier pass is still busy,
            // this pass skips the board.
            if (q.handshakeRunning) continue;
            q.handshakeRunning = true;
        }
        // Must run once for each flag set above, at the end of the thread or here when none could
        // be started; otherwise the slot would be skipped in all later passes.
        auto finish = [&d, slot] {
            std::lock_guard lk(d.mutex);
            d.boards[static_cast<size_t>(slot)].handshakeRunning = false;
        };
        // The job is captured by value because the loop variable ends with this round. The
        // captures d and table are references and must outlive the thread.
        if (!Spawn(d, [&d, &table, job, finish] {
                RunHandshake(d, table, job);
                finish();
            }))
            finish();
    }
}

}  // namespace mox
