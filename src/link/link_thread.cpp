#include "link/link_thread.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/crash/crash_translator.h"
#include "link/events.h"
#include "link/heartbeat.h"
#include "link/link_event_log.h"
#include "link/link_requests.h"
#include "link/live_reset.h"
#include "link/record_parse.h"
#include "link/slip.h"
#include "live/live_snapshot.h"
#include "core/queue/pending_queue.h"
#include "platform/format.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

// A request the socket does not take within this time is not sent whole.
constexpr milliseconds kSendTimeout{2000};

enum class Accepted { Ok, Error, Stopped };
enum class Check { Alive, Dropped, Stopped };

struct Link {
    LinkThread& lt;
    LinkContext& ctx;
    AutoResetEvent& logoutRequest;

    LinkState& link() { return ctx.link; }
    Logs& logs() { return ctx.live.logs; }
    const Clock& clock() { return ctx.live.clock; }

    bool Send(std::string_view text) {
        std::string framed = EncodeMessage(text);
        return lt.connFd.Valid() && SendAll(lt.connFd.Get(), framed.data(), framed.size(), kSendTimeout);
    }
    bool Send(LinkRequest request) { return Send(LinkRequestText(request)); }

    // Waits for fd to become readable, for the wake event, or for the time-out. 1 readable (or
    // failed), 0 time-out, -1 woken to stop.
    int WaitReadableOrWake(int fd, milliseconds timeout) {
        pollfd p[2] = {{fd, POLLIN, 0}, {lt.wakeFd.Get(), POLLIN, 0}};
        int n = fd >= 0 ? 2 : 1;
        pollfd* first = fd >= 0 ? p : p + 1;
        int r;
        do {
            r = ::poll(first, static_cast<nfds_t>(n), static_cast<int>(timeout.count()));
        } while (r < 0 && errno == EINTR);
        if (lt.stop) return -1;
        if (r < 0) return 1;
        if (r == 0) return 0;
        if (fd >= 0 && p[0].revents) return 1;
        return 0;
    }

    void Sleep(milliseconds d) { WaitReadableOrWake(-1, d); }

    // A failed accept leaves the connection waiting in the backlog, so the next attempt
    // would fail at once: a pause keeps a lasting failure from filling the logs.
    Accepted Failed(int code) {
        lt.lastError = code;
        Sleep(milliseconds(400));
        return Accepted::Error;
    }

    Accepted Accept() {
        link().linkUp = false;
        lt.peerAtEnd = false;
        if (::listen(lt.listenFd.Get(), 1) != 0) {
            int code = WinsockCode(errno);
            AddUiLine(logs().ui, Format("listen() failed. Error = %d", code));
            LogLinkEvent(logs(), code, "LISTEN error:");
            return Failed(code);
        }
        AddUiLine(logs().ui, "Accepting ...");
        UniqueFd fd;
        uint32_t address = 0;
        // The CC may take hours to come back; the wait ends only for it or for the stop. Peers
        // outside "CC Allow" are closed and the wait goes on.
        if (lt.waitingFd.Valid()) {
            fd = std::move(lt.waitingFd);
            address = lt.waitingAddress;
        }
        while (!fd.Valid()) {
            int r = WaitReadableOrWake(lt.listenFd.Get(), milliseconds(-1));
            if (r < 0) return Accepted::Stopped;
            if (r == 0) continue;
            fd = AcceptTcp(lt.listenFd.Get(), nullptr, &address);
            if (!fd.Valid()) {
                // The peer gave up between the wake-up and the accept.
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) continue;
                int code = WinsockCode(errno);
                LogLinkEvent(logs(), code, "ACCEPT error:");
                AddUiLine(logs().ui, Format("accept() failed. Error = %d", code));
                return Failed(code);
            }
            if (!Allowed(address)) fd.Reset();
        }
        lt.peer = Ipv4Text(address);
        SetNoDelay(fd.Get());
        // Bytes of the last connection still waiting for the lock stay: they come first.
        lt.connFd = std::move(fd);

        link().linkUp = true;
        const char* text;
        if (link().rebootAtNextConnect) {
            link().rebootAtNextConnect = false;
            link().sendReboot = true;
            text = "PXU LINK UP (RE-BOOT):";
        } else if (link().numberedMode) {
            link().sendResynch = true;
            // The CC answers RM=5 with every record it has no acknowledgement for.
            OpenResendWindow(link().resend, clock().NowSeconds());
            text = "PXU LINK UP (RE-SYNCH):";
        } else {
            link().sendReboot = true;
            text = "PXU LINK UP (RE-BOOT):";
        }
        LogLinkEvent(logs(), 0, text);
        ResetHeartbeatTime(link(), clock());
        link().lastValidRecord = clock().NowSeconds();

        bool restore = !(link().firstConnection || link().numberedMode);
        link().firstConnection = false;
        // The report store is read before the lock is taken, so the UI thread that reads it
        // never waits for a lock this thread holds.
        CounterTotals totals;
        bool haveTotals = restore && ctx.totals && ctx.totals(clock().NowSeconds(), totals);
        {
            TimedLock lock(ctx.live.lock, wait::kLiveStateReset);
            if (lock) {
                if (haveTotals) RestoreCounters(ctx.live, totals);
                RecomputeServiceLevels(ctx.live);
            }
        }
        AddUiLine(logs().ui, "Connection Established.");
        return Accepted::Ok;
    }

    // Whether a peer at `address` may be the CC; a refusal is logged at most once a minute for
    // each address.
    bool Allowed(uint32_t address) {
        if (lt.allow.Allows(address)) return true;
        std::string who = Ipv4Text(address);
        int heldBack = 0;
        if (lt.refusals.Allow(who, clock().NowSeconds(), &heldBack))
            Note(Format("CC link: connection from %s refused, the address is not in \"CC Allow\"; "
                        "%d more refused in the last minute",
                        who.c_str(), heldBack));
        return false;
    }

    void Note(const std::string& text) {
        AddUiLine(logs().ui, text);
        WriteServerLog(logs().server, text);
    }

    // A peer that connects while the CC is connected is named in the log and kept waiting: it
    // takes the link when the connected one ends (a CC that reconnects before the server saw
    // its old connection drop is not turned away). A later one replaces it. The CC keeps its
    // link meanwhile.
    void TakeWaitingPeers() {
        for (;;) {
            pollfd p{lt.listenFd.Get(), POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) return;
            uint32_t address = 0;
            UniqueFd fd = AcceptTcp(lt.listenFd.Get(), nullptr, &address);
            if (!fd.Valid()) return;
            if (!Allowed(address)) continue;
            std::string who = Ipv4Text(address);
            int heldBack = 0;
            if (lt.refusals.Allow(who, clock().NowSeconds(), &heldBack))
                Note(Format("CC link: a second connection from %s while the CC at %s is connected; it waits for "
                            "that link to end (%d more in the last minute)",
                            who.c_str(), lt.peer.c_str(), heldBack));
            lt.waitingFd = std::move(fd);
            lt.waitingAddress = address;
        }
    }

    // A peer that has sent no valid record for the silent time is closed, and the next one
    // is accepted. False when the thread is to end.
    Check CloseSilentPeer() {
        if (lt.throttled) NoteWaitingBytes();
        const int limit = lt.silentPeerSeconds.load();
        const std::time_t silent = clock().NowSeconds() - link().lastValidRecord.load();
        if (!link().linkUp || !lt.connFd.Valid() || silent < limit) return Check::Alive;
        Note(Format("CC link: %s sent no valid record for %lld seconds; connection closed so that the CC can connect",
                    lt.peer.c_str(), static_cast<long long>(silent)));
        return Reconnect();
    }

    // The dropped-connection check on a read's result (a byte count, 0 for a closed peer, -1
    // for an error).
    Check CheckDropped(ssize_t result, int err) {
        if (result >= 1) return Check::Alive;
        int reason = result < 0 ? WinsockCode(err) : 0;
        if (Send(LinkRequest::Poll)) return Check::Alive;
        AddUiLine(logs().ui, Format("Socket connection dropped. Reason = %d", reason));
        LogLinkEvent(logs(), reason, "PXU LINK DOWN:");
        return Reconnect();
    }

    // Takes the connection down and waits for the next one.
    Check Reconnect() {
        link().linkUp = false;
        lt.connFd.Reset();
        DropFragment();
        if (!link().numberedMode) ResetLiveState(ctx);
        if (Accept() == Accepted::Stopped) return Check::Stopped;
        return Check::Dropped;
    }

    // The CC sends whole records again after a reconnection, so what the dropped connection
    // left of a record is dropped with it, never joined to the next connection's bytes. Whole
    // records it delivered are decoded first (the lock is waited for: they must not be lost).
    void DropFragment() {
        while (!lt.pending.empty() && !lt.stop) DecodePending();
        if (link().deframer.count == 0 && !link().deframer.escPending) return;
        std::string text = Format("A record cut short by the dropped connection is dropped (%zu bytes)",
                                  link().deframer.count + (link().deframer.escPending ? 1 : 0));
        AddUiLine(logs().ui, text);
        WriteServerLog(logs().server, text);
        ClearDeframer(link().deframer);
    }

    // Decodes the bytes waiting under the live-state lock; when the lock is busy they wait for
    // the next pass.
    void DecodePending() {
        TimedLock lock(ctx.live.lock, wait::kLiveStateLink);
        if (!lock) return;
        if (!lt.pending.empty()) {
            DecodeBytes(link(), lt.pending.data(), lt.pending.size(), logs(), clock(),
                        // DecodeBytes runs the sink here, within this function's lock.
                        [this](const LinkEvent& e) NO_THREAD_SAFETY_ANALYSIS { DispatchEvent(ctx, e); });
            lt.pending.clear();
        }
        RefreshWaitingCalls(ctx.live);
        // The readers' copy of the pass, never half of it.
        PublishLiveSnapshot(ctx.live);
        lock.Release();
        FlushDataLog(link().dataLog);
    }

    void SendRequest(std::atomic<bool>& flag, LinkRequest request, const char* line) {
        if (!flag || !link().linkUp) return;
        if (Send(request)) {
            AddUiLine(logs().ui, line);
        } else {
            TimedLock lock(ctx.live.lock, wait::kLiveStateLink);
            if (lock) {
                ConfigEntry failed;
                failed.entryType = kEntryNotSent;
                ctx.live.configEntries.push_back(failed);
            }
        }
        flag = false;
    }

    void SendOpening(std::atomic<bool>& flag, LinkRequest request, const char* line) {
        if (!flag) return;
        if (Send(request)) {
            AddUiLine(logs().ui, line);
            ResetHeartbeatTime(link(), clock());
            link().linkUp = true;
            flag = false;
        } else {
            link().linkUp = false;
        }
    }

    // Writes and flushes the journal: one flush for every record the last pass queued. While
    // it cannot be written the link neither acknowledges nor reads, so the CC keeps its records
    // (and sends them again should the server go down meanwhile).
    bool JournalReady() {
        std::string error;
        if (SyncQueueJournal(ctx.live.queue, &error)) {
            if (lt.journalFailing) {
                lt.journalFailing = false;
                AddUiLine(logs().ui, "The journal can be written again: the CC's records are acknowledged.");
                WriteServerLog(logs().server, "Journal written again; acknowledgements resume.");
            }
            return true;
        }
        if (!lt.journalFailing) {
            lt.journalFailing = true;
            std::string text = "The journal cannot be written (" + error +
                               "): the CC's records are not acknowledged until it can.";
            AddUiLine(logs().ui, text);
            WriteServerLog(logs().server, text);
        }
        return false;
    }

    // Whether the CC is left unread: the backlog between the link and the report files has
    // reached the pending limit and has not yet fallen below the low-water mark. TCP holds what
    // the CC sends meanwhile in its buffers, and nothing unread is acknowledged.
    bool HeldBack() {
        const size_t limit = lt.pendingLimit.load(std::memory_order_relaxed);
        if (limit == 0 && !lt.throttled) return false;
        const size_t backlog = QueueBacklog(ctx.live.queue);
        if (!lt.throttled && backlog >= limit) {
            lt.throttled = true;
            Note(Format("Pending Limit reached: %zu records wait; the CC is not read until fewer than %zu wait", backlog,
                        PendingLowWater(limit)));
        } else if (lt.throttled && (limit == 0 || backlog < PendingLowWater(limit))) {
            lt.throttled = false;
            Note(Format("Backlog down to %zu records: the CC is read again", backlog));
        }
        return lt.throttled;
    }

    // While the link is held back, bytes waiting on the socket show that the CC is there and
    // sending: its heartbeats are among them, unread. It is neither probed nor closed as silent
    // for the reports' sake.
    void NoteWaitingBytes() {
        const int fd = lt.connFd.Get();
        if (fd < 0 || !link().linkUp) return;
        uint8_t byte;
        if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return;
        link().lastValidRecord = clock().NowSeconds();
        NoteHeartbeat(link(), clock());
    }

    void SendAcks() {
        std::deque<int32_t> numbers;
        if (!TakeAcks(link().acks, numbers, wait::kAckSend) || numbers.empty()) return;
        // One send carries them all; the CC receives the same bytes as from one send each.
        std::string out;
        out.reserve(numbers.size() * 16);
        // Each is "RM=7,<number>", the number in decimal.
        char text[32];
        const size_t head = std::strlen(LinkRequestText(LinkRequest::Ack));
        std::memcpy(text, LinkRequestText(LinkRequest::Ack), head);
        text[head] = ',';
        for (int32_t n : numbers) {
            const auto end = std::to_chars(text + head + 1, text + sizeof text, n).ptr;
            AppendEncodedMessage(out, std::string_view(text, static_cast<size_t>(end - text)));
        }
        if (lt.connFd.Valid() && SendAll(lt.connFd.Get(), out.data(), out.size(), kSendTimeout)) {
            link().recordsAcknowledged.Add(numbers.size());
            if (lt.acksWaitingSince) {
                const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - *lt.acksWaitingSince;
                link().ackLatency.Observe(waited.count(), numbers.size());
            }
        }
        lt.acksWaitingSince.reset();
    }

    // One pass; false when the thread is to end.
    bool Pass() {
        if (logoutRequest.TryWait()) {
            ctx.agentsLoggedOut.Reset();
            if (link().linkUp) {
                // What was read is in the journal: the CC hears so before the close-down, and
                // need not send it again.
                if (JournalReady()) SendAcks();
                link().linkUp = false;
                if (link().numberedMode && Send(LinkRequest::CloseDown)) {
                    AddUiLine(logs().ui, "RequestMessages[ RM_CLOSE_DOWN ] sent to the CC");
                    LogLinkEvent(logs(), 0, "RM_CLOSE_DOWN SENT:");
                }
            }
            ResetLiveState(ctx);
            Sleep(milliseconds(200));
            return false;
        }
        TakeWaitingPeers();
        if (Check c = CloseSilentPeer(); c != Check::Alive) {
            if (c == Check::Stopped) return false;
            ResetHeartbeatTime(link(), clock());
            return true;
        }
        // The records of the last pass are on the disk before the CC hears they arrived.
        if (link().linkUp && JournalReady()) SendAcks();
        SendOpening(link().sendReboot, LinkRequest::Reboot, "RequestMessages[ RM_REBOOT ] sent to the CC");
        SendOpening(link().sendResynch, LinkRequest::ReSynch, "RequestMessages[ RM_RE_SYNCH ] sent to the CC");
        if (link().poll && link().linkUp) {
            Send(LinkRequest::Poll);
            TimedLock hb(link().heartbeatMutex, wait::kHeartbeatPoll);
            if (hb) link().poll = false;
        }
        if (link().probe && link().linkUp) {
            Check c = CheckDropped(-1, 0);
            if (c == Check::Stopped) return false;
            if (c == Check::Dropped) {
                link().linkUp = false;
                link().probe = false;
                ResetHeartbeatTime(link(), clock());
                return true;
            }
            // One probe per watchdog period: passes come faster than the watchdog clears it.
            link().probe = false;
        }
        SendRequest(link().sendAgentList, LinkRequest::AgentConfigInfo,
                    "RequestMessages[ RM_AGENT_CONFIG_INFO ] sent to the CC");
        SendRequest(link().sendLineList, LinkRequest::LineConfigInfo,
                    "RequestMessages[ RM_LINE_CONFIG_INFO ] sent to the CC");
        SendRequest(link().sendQueueList, LinkRequest::QueueConfigInfo,
                    "RequestMessages[ RM_QUEUE_CONFIG_INFO ] sent to the CC");

        int fd = lt.connFd.Get();
        // A connection that ended or a socket that a failed accept left invalid counts as
        // readable: the read fails, and the check takes the link down and accepts again.
        if (lt.journalFailing) {
            // Nothing more is taken in while nothing can be acknowledged.
            Sleep(milliseconds(400));
            return !lt.stop;
        }
        if (HeldBack()) {
            // What was read before the bound is still decoded; the socket waits. The drain's
            // progress is looked at every 50 ms.
            DecodePending();
            Sleep(milliseconds(50));
            return !lt.stop;
        }
        int ready = lt.peerAtEnd || fd < 0 ? 1 : WaitReadableOrWake(fd, milliseconds(50));
        if (ready < 0) return false;
        if (ready > 0) {
            uint8_t peek[kLinkReadSize];
            ssize_t n = fd >= 0 ? ::recv(fd, peek, sizeof peek, MSG_PEEK | MSG_DONTWAIT) : -1;
            int err = fd >= 0 ? errno : EBADF;
            bool nothingYet = n < 0 && (err == EAGAIN || err == EWOULDBLOCK || err == EINTR);
            if (!nothingYet) {
                lt.peerAtEnd = n == 0;
                Check c = CheckDropped(n, err);
                if (c == Check::Stopped) return false;
                if (c == Check::Dropped) {
                    link().linkUp = false;
                    return true;
                }
                link().linkUp = true;
            }
            if (n > 0 && !ReadWaiting()) return lt.stop ? false : true;
        }
        DecodePending();
        if (!lt.acksWaitingSince && PendingAcks(link().acks) > 0) lt.acksWaitingSince = std::chrono::steady_clock::now();

        // The wait ends as soon as the CC sends more, or at once when the records just read
        // queued acknowledgements; a CC that closed its side would keep the socket readable,
        // so then the wait runs its full time.
        if (!link().linkUp || PendingAcks(link().acks) == 0) {
            int r = WaitReadableOrWake(lt.peerAtEnd ? -1 : lt.connFd.Get(), milliseconds(400));
            if (r < 0) return false;
        }
        return true;
    }

    // Reads what is waiting, up to the bound of a pass: one read while the CC keeps up with the
    // link, a second only when the first filled what was asked. False when the connection
    // dropped meanwhile (the check has accepted a new one).
    bool ReadWaiting() {
        constexpr size_t kBound = kPassReads * kLinkReadSize;
        while (lt.pending.size() < kBound) {
            uint8_t buf[kBound];
            const size_t want = kBound - lt.pending.size();
            ssize_t n = ::recv(lt.connFd.Get(), buf, want, MSG_DONTWAIT);
            const int err = errno;
            if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK)) break;
            if (n < 0 && err == EINTR) continue;
            if (n == 0) {
                // The CC closed its side; the next pass's check decides.
                lt.peerAtEnd = true;
                break;
            }
            if (n < 0) {
                Check c = CheckDropped(n, err);
                if (c != Check::Alive) {
                    link().linkUp = false;
                    return false;
                }
                break;
            }
            lt.pending.insert(lt.pending.end(), buf, buf + n);
            if (static_cast<size_t>(n) < want) break;
        }
        link().linkUp = true;
        return true;
    }

    void Run() {
        InstallCrashTranslator();
        Accepted a = Accept();
        if (a == Accepted::Error) {
            int code = lt.lastError;
            std::string text = Format(
                "Unable to setup(accept) network communication. Please verify network settings and restart. Error Code = %d",
                code);
            std::fprintf(stderr, "%s\n", text.c_str());
            WriteServerLog(logs().server, text);
            LogLinkEvent(logs(), code, "ACCEPT error");
        }
        if (a == Accepted::Ok)
            while (!lt.stop && Pass()) {
            }
        lt.connFd.Reset();
        lt.ended = true;
    }
};

}  // namespace

LinkThread::~LinkThread() { StopLinkThread(*this); }

bool StartLinkThread(LinkThread& lt, LinkContext& ctx, AutoResetEvent& logoutRequest, uint16_t port,
                     const std::string& address) {
    const char* stage = nullptr;
    lt.listenFd = ListenTcp(address, port, 1, &stage);
    if (!lt.listenFd.Valid()) {
        int code = WinsockCode(errno);
        std::string text = Format(
            "Unable to initialize(bind) network communication. Please verify network settings and restart. Error Code = %d",
            code);
        std::fprintf(stderr, "%s\n", text.c_str());
        WriteServerLog(ctx.live.logs.server, text);
        LogLinkEvent(ctx.live.logs, code, "BIND error");
        return false;
    }
    lt.port = LocalPort(lt.listenFd.Get());
    // The wait for the CC and the check for a second peer never block in accept.
    SetNonBlocking(lt.listenFd.Get(), true);
    lt.wakeFd = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    lt.stop = false;
    lt.ended = false;
    lt.thread = std::thread([&lt, &ctx, &logoutRequest] { Link{lt, ctx, logoutRequest}.Run(); });
    return true;
}

void StopLinkThread(LinkThread& lt) {
    if (!lt.thread.joinable()) return;
    lt.stop = true;
    uint64_t one = 1;
    if (lt.wakeFd.Valid()) (void)!::write(lt.wakeFd.Get(), &one, sizeof one);
    lt.thread.join();
    lt.waitingFd.Reset();
    lt.listenFd.Reset();
}

}  // namespace mox
