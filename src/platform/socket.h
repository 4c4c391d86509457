// POSIX socket helpers over IPv4. Failures return -1 (or false) and leave errno set, which
// WinsockCode maps to the code the link's log lines were written for.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace mox {

// An owned file descriptor, closed on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.Release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) Reset(o.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

// The WinSock error code for an errno value (ECONNRESET gives 10054, 0 gives 0); errno values
// without a WinSock twin map to WSAEINVAL (10022).
int WinsockCode(int err);

// A TCP socket bound to address:port (port 0 picks a free one) and listening, with
// SO_REUSEADDR. Returns an invalid fd on failure, errno set; `stage` tells which call failed
// ("socket", "bind" or "listen").
UniqueFd ListenTcp(const std::string& address, uint16_t port, int backlog, const char** stage = nullptr);
// The local port a socket is bound to, 0 on failure.
uint16_t LocalPort(int fd);
// Accepts one connection; invalid fd on failure. `peer` receives "a.b.c.d:port" and
// `peerAddress` the address in host byte order, when given.
UniqueFd AcceptTcp(int listenFd, std::string* peer = nullptr, uint32_t* peerAddress = nullptr);
// Connects to address:port within the time-out; invalid fd on failure (errno ETIMEDOUT on time-out).
UniqueFd ConnectTcp(const std::string& address, uint16_t port, std::chrono::milliseconds timeout);
// The two steps of ConnectTcp for callers that report them apart: a new TCP socket (invalid on
// failure), and its connect within the time-out (false on failure, errno set; the socket is
// then of no further use). The socket is left blocking.
UniqueFd NewTcpSocket();
bool ConnectSocket(int fd, const std::string& address, uint16_t port, std::chrono::milliseconds timeout);

bool SetNonBlocking(int fd, bool on);
bool SetNoDelay(int fd);
// Waits until fd is readable (or has an error or hang-up). 1 readable, 0 time-out, -1 error.
int WaitReadable(int fd, std::chrono::milliseconds timeout);
// Waits until fd is writable. 1 writable, 0 time-out, -1 error.
int WaitWritable(int fd, std::chrono::milliseconds timeout);
// Sends all bytes (retrying short writes, MSG_NOSIGNAL); false on error or when the
// peer does not take them within the time-out.
bool SendAll(int fd, const void* data, size_t len, std::chrono::milliseconds timeout);

// The process ignores SIGPIPE: a write to a closed peer is an error code, never a signal.
void IgnoreSigpipe();

}  // namespace mox
