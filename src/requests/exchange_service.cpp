#include "requests/exchange_service.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/time.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <new>
#include <system_error>
#include <unistd.h>

#include "core/crash/crash_translator.h"
#include "platform/format.h"
#include "requests/exchange_protocol.h"

namespace mox {

namespace {
using SteadyClock = std::chrono::steady_clock;

// Reads into the free end of the frame buffer at most this much per call; a request is small.
constexpr size_t kReadChunk = 65536;

long long Ms(std::chrono::milliseconds d) { return static_cast<long long>(d.count()); }
}  // namespace

uint8_t* AllocateReply(RequestRecord& record, size_t size) {
    if (record.arena == nullptr || size > kMaxReplyData || record.arenaOffset > record.arena->size()) return nullptr;
    // The frame header goes in front of the reply, so it is sent without a copy; the replies
    // before this one in the buffer stay.
    try {
        record.arena->resize(record.arenaOffset);
        record.arena->resize(record.arenaOffset + kFrameHeaderBytes + size, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return record.arena->data() + record.arenaOffset + kFrameHeaderBytes;
}

ExchangeService::ExchangeService(ServerLog& log, RequestHandler handler, ExchangeOptions options)
    : log_(log), handler_(std::move(handler)), options_(std::move(options)) {}

ExchangeService::~ExchangeService() { Stop(); }

bool ExchangeService::Listen() {
    const char* stage = "socket";
    listen_ = ListenTcp(options_.address, options_.port, SOMAXCONN, &stage);
    if (!listen_.Valid()) {
        int err = errno;
        listenFailure_ = Format("Request service: cannot listen on MOX Port %u (%s error %d); clients cannot reach the server",
                                static_cast<unsigned>(options_.port), stage, WinsockCode(err));
        WriteServerLog(log_, listenFailure_);
        return false;
    }
    SetNonBlocking(listen_.Get(), true);
    int p[2];
    if (::pipe2(p, O_NONBLOCK | O_CLOEXEC) != 0) {
        listenFailure_ = Format("Request service: cannot create its wake-up pipe (error %d)", WinsockCode(errno));
        WriteServerLog(log_, listenFailure_);
        listen_.Reset();
        return false;
    }
    wakeRead_.Reset(p[0]);
    wakeWrite_.Reset(p[1]);
    port_ = LocalPort(listen_.Get());
    errno = 0;
    baseNice_ = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    StartWorkers();
    WriteServerLogF(log_, "Request service listening on port %u", static_cast<unsigned>(port_));
    return true;
}

void ExchangeService::StartWorkers() {
    for (int i = 0; i < options_.workers; ++i) {
        auto w = std::make_unique<Worker>();
        w->epoll.Reset(::epoll_create1(EPOLL_CLOEXEC));
        w->wake.Reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.ptr = nullptr;  // the wake-up
        if (!w->epoll.Valid() || !w->wake.Valid() || ::epoll_ctl(w->epoll.Get(), EPOLL_CTL_ADD, w->wake.Get(), &ev) != 0) {
            WriteServerLogF(log_, "Request service: cannot set up a worker (error %d); %zu workers serve", WinsockCode(errno),
                            workers_.size());
            return;
        }
        Worker* raw = w.get();
        try {
            w->thread = std::thread([this, raw] { WorkerLoop(*raw); });
        } catch (const std::system_error& e) {
            WriteServerLogF(log_, "Request service: no thread for a worker (%s); %zu workers serve", e.what(),
                            workers_.size());
            return;
        }
        workers_.push_back(std::move(w));
    }
}

void ExchangeService::SetNice() {
    if (options_.connectionNice == 0) return;
    // Linux keeps a nice value per thread; the thread's own id names it. Set from the listening
    // thread's value, so that a thread started by a worker does not add it twice. A refusal (a
    // lower value needs a privilege) leaves the thread as it was.
    [[maybe_unused]] int r =
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), std::min(19, baseNice_ + options_.connectionNice));
}

void ExchangeService::Wake() {
    if (!wakeWrite_.Valid()) return;
    char b = 1;
    // A full pipe already holds a wake-up; the result does not matter.
    [[maybe_unused]] ssize_t n = ::write(wakeWrite_.Get(), &b, 1);
}

void ExchangeService::Run() {
    if (!listen_.Valid()) return;
    while (!stopping_.load()) {
        pollfd fds[2] = {{listen_.Get(), POLLIN, 0}, {wakeRead_.Get(), POLLIN, 0}};
        int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            WriteServerLogF(log_, "Request service: poll failed (error %d)", WinsockCode(errno));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        if (fds[1].revents) {
            char buf[64];
            while (::read(wakeRead_.Get(), buf, sizeof buf) > 0) {
            }
        }
        ReapFinished(false);
        if (stopping_.load()) break;
        if (fds[0].revents) AcceptPending();
    }
}

std::string ExchangeService::RefusalLocked(uint32_t address) {
    if (!options_.allow.Allows(address)) return "the address is not in \"MOX Allow\"";
    if (open_.load() >= options_.maxConnections)
        return Format("%d connections open (\"Request Connection Limit\")", open_.load());
    auto it = perAddress_.find(address);
    if (it != perAddress_.end() && it->second >= options_.maxPerAddress)
        return Format("%d connections open from that address (\"Request Connections Per Address\")", it->second);
    return {};
}

void ExchangeService::Release(const Connection& c) {
    std::lock_guard lk(m_);
    auto it = perAddress_.find(c.address);
    if (it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
}

void ExchangeService::Finish(Connection& c) {
    // The descriptor is closed when the connection is reaped, so Stop never shuts a reused one.
    ::shutdown(c.fd.Get(), SHUT_RDWR);
    Release(c);
    open_.fetch_sub(1);
    c.done.store(true);  // the reaper may destroy it from here on
    Wake();
}

void ExchangeService::AcceptPending() {
    const Clock& clock = options_.clock ? *options_.clock : systemClock_;
    for (;;) {
        std::string peer;
        uint32_t address = 0;
        UniqueFd fd = AcceptTcp(listen_.Get(), &peer, &address);
        if (!fd.Valid()) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            if (errno == ECONNABORTED) continue;
            // Out of descriptors or memory: say so and let the connections drain a while,
            // rather than spin on a listening socket that stays readable.
            WriteServerLogF(log_, "Request service: accept failed (error %d)", WinsockCode(errno));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return;
        }
        std::lock_guard lk(m_);
        if (stopping_.load()) return;  // Stop has already shut the connections down
        std::string refusal = RefusalLocked(address);
        if (!refusal.empty()) {
            int heldBack = 0;
            std::string who = Ipv4Text(address);
            if (refusals_.Allow(who, clock.NowSeconds(), &heldBack))
                WriteServerLogF(log_, "Request service: connection from %s refused, %s; %d more refused in the last minute",
                                who.c_str(), refusal.c_str(), heldBack);
            continue;  // closing the descriptor tells the client
        }
        SetNonBlocking(fd.Get(), false);
        SetNoDelay(fd.Get());
        Connection& c = connections_.emplace_back();
        c.fd = std::move(fd);
        c.peer = std::move(peer);
        c.address = address;
        c.mayChange = options_.adminAllow.Allows(address);
        open_.fetch_add(1);
        ++perAddress_[address];
        if (!workers_.empty()) {
            Worker& w = *workers_[nextWorker_++ % workers_.size()];
            {
                std::lock_guard wl(w.m);
                w.inbox.push_back(&c);
            }
            WakeWorker(w);
            continue;
        }
        try {
            c.thread = std::thread([this, &c] { Serve(c); });
        } catch (const std::system_error& e) {
            open_.fetch_sub(1);
            if (--perAddress_[address] <= 0) perAddress_.erase(address);
            WriteServerLogF(log_, "Request service: no thread for the connection from %s (%s); connection closed",
                            c.peer.c_str(), e.what());
            connections_.pop_back();
        }
    }
}

void ExchangeService::ReapFinished(bool all) {
    std::list<Connection> finished;
    {
        std::lock_guard lk(m_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            auto next = std::next(it);
            if (all || it->done.load()) finished.splice(finished.end(), connections_, it);
            it = next;
        }
    }
    for (Connection& c : finished)
        if (c.thread.joinable()) c.thread.join();
}

void ExchangeService::Stop() {
    if (!stopping_.exchange(true)) {
        Wake();
        for (auto& w : workers_) WakeWorker(*w);
        std::lock_guard lk(m_);
        // Wakes every connection thread out of its wait; each one ends on the closed socket.
        for (Connection& c : connections_) ::shutdown(c.fd.Get(), SHUT_RDWR);
    }
    // The workers first: they let their connections go, and may still start a thread.
    for (auto& w : workers_)
        if (w->thread.joinable()) w->thread.join();
    ReapFinished(true);
}

void ExchangeService::Serve(Connection& c) {
    InstallCrashTranslator();
    SetNice();
    try {
        ServeFrames(c);
    } catch (const std::bad_alloc&) {
        WriteServerLogF(log_, "Request service: out of memory serving %s; connection closed", c.peer.c_str());
    }
    Finish(c);
}

namespace {

// Replies gathered from requests that arrived together go out in one send, up to this much.
constexpr size_t kReplyBatch = 65536;

// Sets how long a read waits; a value of 0 would wait for ever, so the caller never asks for it.
void SetReadTimeout(int fd, std::chrono::milliseconds wait) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(wait.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

}  // namespace

ExchangeService::Frames ExchangeService::AnswerFrames(Connection& c, bool atOnceOnly, size_t& used) {
    used = 0;
    const char* peer = c.peer.c_str();
    for (;;) {
        FrameView frame;
        FrameStatus status = PeekFrame(c.in.data() + used, c.have - used, options_.maxRequestData, frame);
        if (status == FrameStatus::TooLong) {
            // Said in data bytes, the unit of the "Request Frame Limit" setting.
            WriteServerLogF(log_,
                            "Request service: %s sent a request of %u data bytes, over the limit of %u; connection closed",
                            peer, frame.announced - 4, options_.maxRequestData);
            return Frames::Close;
        }
        if (status == FrameStatus::Malformed) {
            WriteServerLogF(log_, "Request service: %s sent a malformed frame (length %u); connection closed", peer,
                            frame.announced);
            return Frames::Close;
        }
        if (status != FrameStatus::Complete) return Frames::Answered;
        if (atOnceOnly && !(options_.answersAtOnce && options_.answersAtOnce(frame.word))) return Frames::NeedsThread;
        std::vector<uint8_t>& out = c.out;
        const size_t base = out.size();
        RequestRecord record;
        record.requestId = frame.word;
        record.dataLength = static_cast<int32_t>(frame.dataLength);
        record.data = frame.data;
        record.arena = &out;
        record.arenaOffset = base;
        record.peerAddress = c.address;
        record.mayChange = c.mayChange;
        int result = handler_(record);
        // Only a buffer from AllocateReply can be sent; anything else is sent as no reply.
        size_t replyLen = 0;
        if (record.reply != nullptr && record.replyLength > 0 && out.size() >= base + kFrameHeaderBytes &&
            record.reply == out.data() + base + kFrameHeaderBytes &&
            static_cast<size_t>(record.replyLength) <= out.size() - base - kFrameHeaderBytes)
            replyLen = static_cast<size_t>(record.replyLength);
        out.resize(base + kFrameHeaderBytes + replyLen);
        PutU32(out.data() + base, static_cast<uint32_t>(4 + replyLen));
        PutU32(out.data() + base + 4, static_cast<uint32_t>(result));
        used += frame.frameBytes;
        if (out.size() >= kReplyBatch) return Frames::Answered;
    }
}

// One read and one send per request at most: the read blocks with the time-out set on the
// socket (so no poll goes before it), and every whole request in the buffer is answered before
// their replies are sent together. What a worker left (bytes received, replies not sent) comes
// first.
void ExchangeService::ServeFrames(Connection& c) {
    const int fd = c.fd.Get();
    std::vector<uint8_t>& in = c.in;
    std::vector<uint8_t>& out = c.out;  // replies not yet sent
    size_t& have = c.have;
    if (have == 0) c.frameStart = SteadyClock::now();
    auto& frameStart = c.frameStart;
    std::chrono::milliseconds readTimeout{0};  // the one set on the socket; 0 none yet
    // Between requests the wait is cut in two when there is an idle call: its delay, the call,
    // then the rest of the idle time-out.
    const bool noteIdle = options_.onIdle && options_.idleNoteAfter < options_.idleTimeout;
    bool idleNoted = false;

    const char* peer = c.peer.c_str();
    while (!stopping_.load(std::memory_order_relaxed)) {
        size_t used = 0;  // bytes of the buffer's whole frames answered so far
        const bool close = AnswerFrames(c, false, used) == Frames::Close;
        if (!out.empty()) {
            if (!SendAll(fd, out.data(), out.size(), options_.stallTimeout)) {
                if (errno == ETIMEDOUT)
                    WriteServerLogF(log_, "Request service: %s did not take its reply within %lld ms; connection closed",
                                    peer, Ms(options_.stallTimeout));
                break;
            }
            out.clear();
        }
        if (close) break;
        if (used > 0) {
            Consume(c, used, SteadyClock::now());
            // A whole frame may still be waiting when the batch was full.
            FrameView next;
            if (PeekFrame(in.data(), have, options_.maxRequestData, next) != FrameStatus::Incomplete) continue;
        }

        // Incomplete: wait for more bytes, up to the idle time-out between requests or what is
        // left of the stall time-out inside a begun frame.
        std::chrono::milliseconds wait;
        if (have == 0) {
            wait = !noteIdle ? options_.idleTimeout
                   : idleNoted ? options_.idleTimeout - options_.idleNoteAfter
                               : options_.idleNoteAfter;
        } else {
            auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - frameStart);
            wait = std::max(std::chrono::milliseconds(0), options_.stallTimeout - spent);
        }
        bool timedOut = wait.count() <= 0;
        ssize_t n = -1;
        if (!timedOut) {
            if (wait != readTimeout) {
                SetReadTimeout(fd, wait);
                readTimeout = wait;
            }
            size_t room = 0;
            uint8_t* into = ReadRoom(c, room);
            n = ::recv(fd, into, room, 0);
            if (n < 0 && errno == EINTR) continue;
            timedOut = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        if (timedOut && have == 0 && noteIdle && !idleNoted) {
            options_.onIdle();
            idleNoted = true;
            continue;
        }
        if (timedOut) {
            if (have == 0)
                WriteServerLogF(log_, "Request service: %s idle for %lld ms; connection closed", peer,
                                Ms(options_.idleTimeout));
            else
                WriteServerLogF(log_,
                                "Request service: %s sent %zu bytes of a frame and stalled for %lld ms; connection closed",
                                peer, have, Ms(options_.stallTimeout));
            break;
        }
        if (n <= 0) {
            NoteClosedInsideFrame(c);
            break;
        }
        if (have == 0) frameStart = SteadyClock::now();
        idleNoted = false;
        have += static_cast<size_t>(n);
    }
}

// ---- The workers ----

void ExchangeService::WakeWorker(Worker& w) {
    uint64_t one = 1;
    // A full counter already holds a wake-up; the result does not matter.
    [[maybe_unused]] ssize_t n = ::write(w.wake.Get(), &one, sizeof one);
}

uint8_t* ExchangeService::ReadRoom(Connection& c, size_t& room) const {
    const size_t capacity = kFrameHeaderBytes + options_.maxRequestData;
    if (c.in.empty()) c.in.resize(std::min(capacity, kReadChunk));
    if (c.in.size() == c.have) c.in.resize(std::min(capacity, std::max(c.in.size() * 2, c.have + 1)));
    room = std::min(c.in.size() - c.have, kReadChunk);
    return c.in.data() + c.have;
}

void ExchangeService::Consume(Connection& c, size_t used, SteadyClock::time_point now) {
    c.have -= used;
    if (c.have > 0) {
        std::memmove(c.in.data(), c.in.data() + used, c.have);
        c.frameStart = now;
    }
}

void ExchangeService::NoteClosedInsideFrame(const Connection& c) {
    if (c.have > 0 && !stopping_.load())
        WriteServerLogF(log_, "Request service: %s closed the connection inside a frame (%zu bytes of it received)",
                        c.peer.c_str(), c.have);
}

void ExchangeService::WorkerClose(Worker& w, Connection& c) {
    WorkerLetGo(w, c);
    Finish(c);
}

void ExchangeService::WorkerLetGo(Worker& w, Connection& c) {
    ::epoll_ctl(w.epoll.Get(), EPOLL_CTL_DEL, c.fd.Get(), nullptr);
    auto it = std::find(w.conns.begin(), w.conns.end(), &c);
    if (it != w.conns.end()) {
        *it = w.conns.back();
        w.conns.pop_back();
    }
}

void ExchangeService::MoveToThread(Worker& w, Connection& c) {
    WorkerLetGo(w, c);
    if (stopping_.load()) {
        Finish(c);
        return;
    }
    // Under m_, as at accept: the reaper never sees the thread half assigned.
    std::unique_lock lk(m_);
    try {
        c.thread = std::thread([this, &c] { Serve(c); });
    } catch (const std::system_error& e) {
        lk.unlock();
        WriteServerLogF(log_, "Request service: no thread for the connection from %s (%s); connection closed",
                        c.peer.c_str(), e.what());
        Finish(c);
    }
}

bool ExchangeService::WorkerRead(Worker& w, Connection& c, SteadyClock::time_point now) {
    const int fd = c.fd.Get();
    auto close = [&] {
        WorkerClose(w, c);
        return false;
    };
    size_t room = 0;
    uint8_t* into = ReadRoom(c, room);
    ssize_t n = ::recv(fd, into, room, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    if (n <= 0) {
        NoteClosedInsideFrame(c);
        return close();
    }
    if (c.have == 0) c.frameStart = now;
    c.have += static_cast<size_t>(n);
    for (;;) {
        size_t used = 0;
        const Frames f = AnswerFrames(c, true, used);
        if (used > 0) Consume(c, used, now);
        if (!c.out.empty()) {
            ssize_t sent = ::send(fd, c.out.data(), c.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return close();
            if (sent > 0) c.out.erase(c.out.begin(), c.out.begin() + sent);
        }
        if (f == Frames::Close) return close();
        // A reply the client does not take at once, a request that may wait: the connection's
        // own thread goes on from here, with the stall time-out of the blocking path.
        if (!c.out.empty() || f == Frames::NeedsThread) {
            MoveToThread(w, c);
            return false;
        }
        if (c.have == 0) {
            c.waitStart = now;
            c.idleNoted = false;
            return true;
        }
        FrameView next;
        if (PeekFrame(c.in.data(), c.have, options_.maxRequestData, next) == FrameStatus::Incomplete) {
            // A frame that arrives in pieces: the thread times its stall from its first byte.
            MoveToThread(w, c);
            return false;
        }
        // Another whole frame: the batch was full.
    }
}

void ExchangeService::WorkerLoop(Worker& w) {
    InstallCrashTranslator();
    SetNice();
    const bool noteIdle = options_.onIdle && options_.idleNoteAfter < options_.idleTimeout;
    // The earliest idle note or idle time-out of the worker's connections (or earlier: a
    // request moves a connection's own later, and the next look finds nothing due).
    auto nextLook = SteadyClock::time_point::max();
    epoll_event events[64];
    while (!stopping_.load(std::memory_order_relaxed)) {
        int timeout = -1;
        if (nextLook != SteadyClock::time_point::max()) {
            const long long left =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextLook - SteadyClock::now()).count() + 1;
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 60000));
        }
        const int n = ::epoll_wait(w.epoll.Get(), events, 64, timeout);
        if (n < 0) {
            if (errno == EINTR) continue;
            WriteServerLogF(log_, "Request service: a worker's wait failed (error %d)", WinsockCode(errno));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        const auto now = SteadyClock::now();
        for (int k = 0; k < n; ++k) {
            auto* c = static_cast<Connection*>(events[k].data.ptr);
            if (c != nullptr) {
                try {
                    WorkerRead(w, *c, now);
                } catch (const std::bad_alloc&) {
                    WriteServerLogF(log_, "Request service: out of memory serving %s; connection closed", c->peer.c_str());
                    WorkerClose(w, *c);
                }
                continue;
            }
            uint64_t v;
            [[maybe_unused]] ssize_t r = ::read(w.wake.Get(), &v, sizeof v);
            std::vector<Connection*> fresh;
            {
                std::lock_guard lk(w.m);
                fresh.swap(w.inbox);
            }
            for (Connection* f : fresh) {
                epoll_event ev{};
                ev.events = EPOLLIN;
                ev.data.ptr = f;
                w.conns.push_back(f);
                f->waitStart = now;
                if (::epoll_ctl(w.epoll.Get(), EPOLL_CTL_ADD, f->fd.Get(), &ev) != 0) {
                    // Not watched here: its own thread serves it.
                    MoveToThread(w, *f);
                    continue;
                }
                nextLook = std::min(nextLook, now + (noteIdle ? options_.idleNoteAfter : options_.idleTimeout));
            }
        }
        if (now < nextLook) continue;
        nextLook = SteadyClock::time_point::max();
        for (size_t i = 0; i < w.conns.size();) {
            Connection& c = *w.conns[i];
            const auto idle = now - c.waitStart;
            if (noteIdle && !c.idleNoted && idle >= options_.idleNoteAfter) {
                options_.onIdle();
                c.idleNoted = true;
            }
            if (idle >= options_.idleTimeout) {
                WriteServerLogF(log_, "Request service: %s idle for %lld ms; connection closed", c.peer.c_str(),
                                Ms(options_.idleTimeout));
                WorkerClose(w, c);  // puts the last connection at i
                continue;
            }
            nextLook = std::min(nextLook, c.waitStart + (noteIdle && !c.idleNoted ? options_.idleNoteAfter : options_.idleTimeout));
            ++i;
        }
    }
    // Stop: the connections still here end with the service.
    {
        std::lock_guard lk(w.m);
        w.conns.insert(w.conns.end(), w.inbox.begin(), w.inbox.end());
        w.inbox.clear();
    }
    for (Connection* c : w.conns) Finish(*c);
    w.conns.clear();
}

}  // namespace mox
