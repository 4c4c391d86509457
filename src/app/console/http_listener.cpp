/*
 * One thread accepts connections and queues them in waiting_; a fixed set of workers takes them
 * from there, each serving one connection until it ends. Served plus waiting connections, counted
 * under m_, decide whether a new one is queued or refused. cpp-httplib's process_request handles
 * the requests, reading and writing through ConnectionStream. Stop sets stopping_, then signals
 * wakeFd_ to end socket waits and cv_ to end waits for work, and joins the threads before it
 * closes what is left.
 */
#include "app/console/http_listener.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mox {

namespace {

using std::chrono::milliseconds;

// Waits until `fd` is ready for `events` or `wake` is signalled. 1 ready, 0 time-out,
// -1 error or stop.
int WaitFor(int fd, short events, int wake, milliseconds timeout) {
    pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    int r;
    do {
        r = ::poll(p, 2, static_cast<int>(timeout.count()));
    } while (r < 0 && errno == EINTR);
    // `wake` is tested first, so a stop wins over data that is ready. Nothing here reads the
    // eventfd, so one write keeps it readable and ends later waits too. poll skips a `wake` of -1.
    if (r < 0 || (p[1].revents & POLLIN)) return -1;
    if (r == 0) return 0;
    return (p[0].revents & (events | POLLERR | POLLHUP)) ? 1 : 0;
}

// One accepted connection as cpp-httplib reads and writes it: buffered reads, and every wait
// bounded by its time-out and ended by the listener's stop.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int fd, int wake, const std::string& ip, int port, const HttpLimits& limits)
        : fd_(fd), wake_(wake), ip_(ip), port_(port), limits_(limits) {}

    bool is_readable() const override {
        return have_ < got_ || WaitFor(fd_, POLLIN, wake_, limits_.readTimeout) == 1;
    }
    // Writes are not ended by the stop: a response under way is written out (within the write
    // time-out) before the connection closes.
    bool is_writable() const override { return WaitFor(fd_, POLLOUT, -1, limits_.writeTimeout) == 1; }

    ssize_t read(char* ptr, size_t size) override {
        if (have_ == got_) {
            if (WaitFor(fd_, POLLIN, wake_, limits_.readTimeout) != 1) return -1;
            ssize_t n;
            do {
                n = ::recv(fd_, buf_, sizeof buf_, 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) return n;
            have_ = 0;
            got_ = static_cast<size_t>(n);
        }
        // With 300 bytes received and 100 of them taken, a read of 4096 returns the other 200 at
        // once; the socket is asked again only when the buffer is empty.
        size_t n = std::min(size, got_ - have_);
        std::memcpy(ptr, buf_ + have_, n);
        have_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        size_t done = 0;
        while (done < size) {
            if (WaitFor(fd_, POLLOUT, -1, limits_.writeTimeout) != 1) return -1;
            // MSG_DONTWAIT sends what fits instead of blocking for the rest, and the loop waits
            // for room again, with a fresh time-out each time. MSG_NOSIGNAL makes a closed peer an
            // error return, not a SIGPIPE.
            ssize_t n = ::send(fd_, ptr + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return -1;
            done += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = ip_;
        port = port_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        char buf[INET_ADDRSTRLEN] = {};
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
            inet_ntop(AF_INET, &sa.sin_addr, buf, sizeof buf);
        ip = buf;
        port = ntohs(sa.sin_port);
    }
    socket_t socket() const override { return fd_; }

    // A request has begun arriving within the keep-alive time.
    bool AwaitRequest() const { return have_ < got_ || WaitFor(fd_, POLLIN, wake_, limits_.keepAliveTimeout) == 1; }

private:
    int fd_;
    int wake_;
    std::string ip_;
    int port_;
    const HttpLimits& limits_;
    char buf_[4096];
    // The unread bytes are buf_[have_, got_). poll cannot see them, so the readiness checks
    // compare these two before they wait on the socket.
    size_t have_ = 0, got_ = 0;
};

}  // namespace

bool HttpListener::Start(const std::string& address, uint16_t port, const HttpLimits& limits, std::string* error) {
    limits_ = limits;
    const char* stage = "bind";
    listenFd_ = ListenTcp(address, port, 64, &stage);
    if (!listenFd_.Valid()) {
        if (error) *error = std::string(stage) + ": " + std::strerror(errno);
        return false;
    }
    wakeFd_ = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeFd_.Valid()) {
        if (error) *error = std::string("eventfd: ") + std::strerror(errno);
        listenFd_.Reset();
        return false;
    }
    port_ = LocalPort(listenFd_.Get());
    set_payload_max_length(limits_.maxBody);
    set_keep_alive_max_count(limits_.keepAliveRequests);   // what the Keep-Alive header tells
    set_keep_alive_timeout(limits_.keepAliveTimeout.count());
    // cpp-httplib ends its content streams once this no longer names a socket.
    svr_sock_ = listenFd_.Get();
    // The threads read limits_ and the descriptors without a lock, so both are set before the
    // first thread starts.
    for (int i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { WorkerLoop(); });
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void HttpListener::Stop() {
    // The first call does the teardown. stopping_ is never cleared, so a stopped listener cannot
    // be started again.
    if (stopping_.exchange(true)) {
        if (acceptThread_.joinable()) acceptThread_.join();
        return;
    }
    svr_sock_ = INVALID_SOCKET;
    if (wakeFd_.Valid()) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_.Get(), &one, sizeof one);
    }
    {
        // A worker holds m_ from testing stopping_ until it sleeps on cv_. Passing through the
        // lock here means it either has seen the flag or is already asleep, so the notify cannot
        // fall in between and be lost.
        std::lock_guard lk(m_);
    }
    cv_.notify_all();
    if (acceptThread_.joinable()) acceptThread_.join();
    for (auto& w : workers_) w.join();
    workers_.clear();
    // These were accepted but no worker took them. With the threads joined, the queue needs no
    // lock.
    for (auto& a : waiting_) ::close(a.fd);
    waiting_.clear();
    listenFd_.Reset();
}

void HttpListener::AcceptLoop() {
    while (!stopping_) {
        int r = WaitFor(listenFd_.Get(), POLLIN, wakeFd_.Get(), milliseconds(1000));
        if (r < 0) break;
        if (r == 0) continue;
        std::string peer;
        UniqueFd fd = AcceptTcp(listenFd_.Get(), &peer);
        if (!fd.Valid()) {
            // Out of descriptors: let the others finish before trying again.
            if (errno == EMFILE || errno == ENFILE) {
                pollfd p{wakeFd_.Get(), POLLIN, 0};
                ::poll(&p, 1, 100);
            }
            continue;
        }
        size_t colon = peer.rfind(':');
        Accepted a{fd.Get(), peer.substr(0, colon), std::atoi(peer.c_str() + colon + 1)};
        bool busy;
        {
            std::lock_guard lk(m_);
            // With the default limits, 16 served and 32 waiting make 48, and the next connection
            // is refused. A worker moves an entry from waiting_ to serving_ under the same lock,
            // so none is missed or counted twice.
            busy = serving_ + static_cast<int>(waiting_.size()) >= limits_.maxConnections;
            if (!busy) waiting_.push_back(a);
        }
        if (busy) {
            RefuseBusy(fd.Get());
            continue;
        }
        // The queue entry owns the descriptor from here, and the worker or Stop closes it. On the
        // busy path `fd` keeps it and closes it.
        fd.Release();
        cv_.notify_one();
    }
}

void HttpListener::RefuseBusy(int fd) {
    static const std::string kBusy = [] {
        std::string body = "{\"error\":\"Too many open connections to the console; try again shortly.\"}\n";
        return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nConnection: close\r\n"
               "Retry-After: 1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }();
    // Best effort and never blocking: the accept loop must not wait on one peer.
    [[maybe_unused]] ssize_t n = ::send(fd, kBusy.data(), kBusy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void HttpListener::WorkerLoop() {
    for (;;) {
        Accepted a;
        {
            std::unique_lock lk(m_);
            cv_.wait(lk, [&] { return stopping_ || !waiting_.empty(); });
            if (stopping_) return;
            a = waiting_.front();
            waiting_.pop_front();
            ++serving_;
        }
        Serve(a.fd, a.ip, a.port);
        ::close(a.fd);
        // Counted down only after the close, so a connection still open is not left out of the
        // bound.
        std::lock_guard lk(m_);
        --serving_;
    }
}

void HttpListener::Serve(int fd, const std::string& peerIp, int peerPort) {
    ConnectionStream strm(fd, wakeFd_.Get(), peerIp, peerPort, limits_);
    // The last permitted request, left == 1, is processed with the close flag set, so the
    // connection ends after its answer.
    for (size_t left = limits_.keepAliveRequests; left > 0 && !stopping_; --left) {
        if (!strm.AwaitRequest()) return;
        bool closed = false;
        bool ok = process_request(strm, left == 1 || stopping_, closed, [&](httplib::Request& req) {
            req.remote_addr = peerIp;
            req.remote_port = peerPort;
        });
        if (!ok || closed) return;
    }
}

}  // namespace mox
