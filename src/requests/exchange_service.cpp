#include "requests/exchange_service.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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
    WriteServerLogF(log_, "Request service listening on port %u", static_cast<unsigned>(port_));
    return true;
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
    if (stopping_.exchange(true)) {
        ReapFinished(true);
        return;
    }
    Wake();
    {
        std::lock_guard lk(m_);
        // Wakes every connection thread out of its wait; each one ends on the closed socket.
        for (Connection& c : connections_) ::shutdown(c.fd.Get(), SHUT_RDWR);
    }
    ReapFinished(true);
}

void ExchangeService::Serve(Connection& c) {
    InstallCrashTranslator();
    if (options_.connectionNice != 0) {
        // Linux keeps a nice value per thread; the thread's own id names it. A refusal (a
        // lower value needs a privilege) leaves the thread as it was.
        const int now = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        [[maybe_unused]] int r = ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), now + options_.connectionNice);
    }
    try {
        ServeFrames(c);
    } catch (const std::bad_alloc&) {
        WriteServerLogF(log_, "Request service: out of memory serving %s; connection closed", c.peer.c_str());
    }
    // The descriptor is closed when the thread is reaped, so Stop never shuts a reused one.
    ::shutdown(c.fd.Get(), SHUT_RDWR);
    Release(c);
    open_.fetch_sub(1);
    c.done.store(true);
    Wake();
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

// One read and one send per request at most: the read blocks with the time-out set on the
// socket (so no poll goes before it), and every whole request in the buffer is answered before
// their replies are sent together.
void ExchangeService::ServeFrames(Connection& c) {
    const int fd = c.fd.Get();
    const size_t capacity = kFrameHeaderBytes + options_.maxRequestData;
    std::vector<uint8_t> in(std::min(capacity, kReadChunk));
    std::vector<uint8_t> out;  // replies not yet sent
    size_t have = 0;
    auto frameStart = SteadyClock::now();
    std::chrono::milliseconds readTimeout{0};  // the one set on the socket; 0 none yet

    const char* peer = c.peer.c_str();
    while (!stopping_.load(std::memory_order_relaxed)) {
        size_t used = 0;  // bytes of the buffer's whole frames answered so far
        bool close = false;
        for (;;) {
            FrameView frame;
            FrameStatus status = PeekFrame(in.data() + used, have - used, options_.maxRequestData, frame);
            if (status == FrameStatus::TooLong) {
                // Said in data bytes, the unit of the "Request Frame Limit" setting.
                WriteServerLogF(log_,
                                "Request service: %s sent a request of %u data bytes, over the limit of %u; connection closed",
                                peer, frame.announced - 4, options_.maxRequestData);
                close = true;
                break;
            }
            if (status == FrameStatus::Malformed) {
                WriteServerLogF(log_, "Request service: %s sent a malformed frame (length %u); connection closed", peer,
                                frame.announced);
                close = true;
                break;
            }
            if (status != FrameStatus::Complete) break;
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
            if (out.size() >= kReplyBatch) break;
        }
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
            have -= used;
            if (have > 0) {
                std::memmove(in.data(), in.data() + used, have);
                frameStart = SteadyClock::now();
            }
            // A whole frame may still be waiting when the batch was full.
            FrameView next;
            if (PeekFrame(in.data(), have, options_.maxRequestData, next) != FrameStatus::Incomplete) continue;
        }

        // Incomplete: wait for more bytes, up to the idle time-out between requests or what is
        // left of the stall time-out inside a begun frame.
        std::chrono::milliseconds wait;
        if (have == 0) {
            wait = options_.idleTimeout;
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
            if (in.size() == have) in.resize(std::min(capacity, std::max(in.size() * 2, have + 1)));
            size_t room = std::min(in.size() - have, kReadChunk);
            n = ::recv(fd, in.data() + have, room, 0);
            if (n < 0 && errno == EINTR) continue;
            timedOut = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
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
            if (have > 0 && !stopping_.load())
                WriteServerLogF(log_, "Request service: %s closed the connection inside a frame (%zu bytes of it received)",
                                peer, have);
            break;
        }
        if (have == 0) frameStart = SteadyClock::now();
        have += static_cast<size_t>(n);
    }
}

}  // namespace mox
