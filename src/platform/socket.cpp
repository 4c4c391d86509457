/*
 * Opens, accepts, connects and writes IPv4 TCP sockets. New descriptors travel as UniqueFd, so an
 * early return closes them, while the other helpers borrow a plain int. ListenTcp and
 * ConnectSocket share MakeAddr for the address, and ConnectSocket and SendAll wait through
 * WaitFor, which bounds each wait with poll. Failures are told through errno, to be read before
 * another call changes it; WinsockCode turns it into a log code.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mox {

// Closes the descriptor held, if any, before taking over fd; without an argument it just closes,
// as the destructor does.
void UniqueFd::Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

// Several errno values share one code: EPIPE and ECONNRESET both give 10054, so a write to a
// closed peer reads like a reset.
int WinsockCode(int err) {
    switch (err) {
        case 0: return 0;
        case EINTR: return 10004;
        case EBADF: return 10038;  // a closed or invalid socket
        case EACCES: case EPERM: return 10013;
        case EFAULT: return 10014;
        case EINVAL: return 10022;
        case EMFILE: case ENFILE: return 10024;
        case EAGAIN: return 10035;
        case EINPROGRESS: return 10036;
        case EALREADY: return 10037;
        case ENOTSOCK: return 10038;
        case EDESTADDRREQ: return 10039;
        case EMSGSIZE: return 10040;
        case EPROTOTYPE: return 10041;
        case ENOPROTOOPT: return 10042;
        case EPROTONOSUPPORT: return 10043;
        case ESOCKTNOSUPPORT: return 10044;
        case EOPNOTSUPP: return 10045;
        case EPFNOSUPPORT: return 10046;
        case EAFNOSUPPORT: return 10047;
        case EADDRINUSE: return 10048;
        case EADDRNOTAVAIL: return 10049;
        case ENETDOWN: return 10050;
        case ENETUNREACH: return 10051;
        case ENETRESET: return 10052;
        case ECONNABORTED: return 10053;
        case ECONNRESET: case EPIPE: return 10054;
        case ENOBUFS: case ENOMEM: return 10055;
        case EISCONN: return 10056;
        case ENOTCONN: return 10057;
        case ESHUTDOWN: return 10058;
        case ETIMEDOUT: return 10060;
        case ECONNREFUSED: return 10061;
        case EHOSTDOWN: return 10064;
        case EHOSTUNREACH: return 10065;
        default: return 10022;
    }
}

namespace {
// Takes dotted IPv4 text only, no host names; an empty address gives INADDR_ANY.
bool MakeAddr(const std::string& address, uint16_t port, sockaddr_in& sa) {
    sa = sockaddr_in{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (address.empty() || address == "0.0.0.0") {
        sa.sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) {
        // inet_pton returns 0 for malformed text without setting errno, so it is set here;
        // WinsockCode makes it 10049.
        errno = EADDRNOTAVAIL;
        return false;
    }
    return true;
}
}  // namespace

UniqueFd ListenTcp(const std::string& address, uint16_t port, int backlog, const char** stage) {
    auto fail = [&](const char* s) {
        if (stage) *stage = s;
        return UniqueFd();
    };
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) return fail("socket");
    // Lets a restarted server bind while old connections on the port are still in TIME_WAIT.
    int one = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa;
    // An unreadable address counts as the bind stage, with errno from MakeAddr.
    if (!MakeAddr(address, port, sa)) return fail("bind");
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return fail("bind");
    if (::listen(fd.Get(), backlog) != 0) return fail("listen");
    return fd;
}

uint16_t LocalPort(int fd) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

UniqueFd AcceptTcp(int listenFd, std::string* peer, uint32_t* peerAddress) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    int fd;
    do {
        fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return UniqueFd();
    if (peerAddress) *peerAddress = ntohl(sa.sin_addr.s_addr);
    if (peer) {
        char buf[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &sa.sin_addr, buf, sizeof buf);
        *peer = std::string(buf) + ":" + std::to_string(ntohs(sa.sin_port));
    }
    return UniqueFd(fd);
}

UniqueFd ConnectTcp(const std::string& address, uint16_t port, std::chrono::milliseconds timeout) {
    UniqueFd fd = NewTcpSocket();
    if (!fd.Valid() || !ConnectSocket(fd.Get(), address, port, timeout)) return UniqueFd();
    return fd;
}

UniqueFd NewTcpSocket() { return UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

bool ConnectSocket(int fd, const std::string& address, uint16_t port, std::chrono::milliseconds timeout) {
    sockaddr_in sa;
    if (!MakeAddr(address, port, sa)) return false;
    // A blocking connect could outlast the time-out; a non-blocking one returns with EINPROGRESS
    // and leaves the waiting to poll.
    if (!SetNonBlocking(fd, true)) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS) return false;
        int r = WaitWritable(fd, timeout);
        if (r == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        // Writable only means the attempt has ended: a refused connection also wakes poll, and
        // SO_ERROR tells which it was.
        int err = 0;
        socklen_t len = sizeof err;
        if (r < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return false;
        if (err != 0) {
            errno = err;
            return false;
        }
    }
    SetNonBlocking(fd, false);
    return true;
}

bool SetNonBlocking(int fd, bool on) {
    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, flags) == 0;
}

bool SetNoDelay(int fd) {
    int one = 1;
    return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
}

namespace {
// Gives 1 for errors and hang-ups too, as poll reports them unasked, so 1 does not prove the
// socket usable. A signal restarts the wait with the full time-out.
int WaitFor(int fd, short events, std::chrono::milliseconds timeout) {
    pollfd p{fd, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, static_cast<int>(timeout.count()));
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    if (r == 0) return 0;
    // poll reports a closed descriptor as an event, not a failure, so errno is set here.
    if (p.revents & POLLNVAL) {
        errno = EBADF;
        return -1;
    }
    return 1;
}
}  // namespace

int WaitReadable(int fd, std::chrono::milliseconds timeout) { return WaitFor(fd, POLLIN, timeout); }
int WaitWritable(int fd, std::chrono::milliseconds timeout) { return WaitFor(fd, POLLOUT, timeout); }

// Sends until the socket buffer is full, then polls for room; the time-out bounds each such wait,
// not the whole call. On false, part of the data may already be sent.
bool SendAll(int fd, const void* data, size_t len, std::chrono::milliseconds timeout) {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        // MSG_DONTWAIT keeps send from blocking even on a blocking socket, such as ConnectSocket
        // leaves, so only the poll waits.
        ssize_t n = ::send(fd, p, len, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            len -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int r = WaitWritable(fd, timeout);
            if (r <= 0) {
                if (r == 0) errno = ETIMEDOUT;
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

void IgnoreSigpipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace mox
