// The console's HTTP server: cpp-httplib's request handling behind an accept loop of our own, so
// that the number of open connections is bounded (a connection beyond the bound is answered
// "503 Service Unavailable" at once and closed), every connection has read and write time-outs,
// and Stop ends every connection, live streams included, and joins the workers.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"

namespace mox {

struct HttpLimits {
    int workers = 16;                  // connections served at once
    int maxConnections = 48;           // served and waiting; beyond this: 503
    std::chrono::seconds readTimeout{5};
    std::chrono::seconds writeTimeout{5};
    std::chrono::seconds keepAliveTimeout{5};
    size_t keepAliveRequests = 100;    // requests on one connection before it is closed
    size_t maxBody = 8192;             // bytes of a request body; beyond this: 413
};

class HttpListener : public httplib::Server {
public:
    HttpListener() = default;
    ~HttpListener() override { Stop(); }

    // Binds address:port (port 0 picks a free one) and starts the accept thread and the workers.
    // False when the address cannot be bound; `error` receives the reason.
    bool Start(const std::string& address, uint16_t port, const HttpLimits& limits, std::string* error);
    uint16_t Port() const { return port_; }
    // Stops accepting, ends every connection (a live stream notices within its next wait) and
    // joins every thread. Idempotent.
    void Stop();
    // True once Stop has begun: long waits inside handlers end early.
    bool Stopping() const { return stopping_.load(); }

private:
    void AcceptLoop();
    void WorkerLoop();
    void Serve(int fd, const std::string& peerIp, int peerPort);
    void RefuseBusy(int fd);

    HttpLimits limits_;
    UniqueFd listenFd_;
    UniqueFd wakeFd_;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::vector<std::thread> workers_;

    struct Accepted {
        int fd;
        std::string ip;
        int port;
    };
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Accepted> waiting_;   // guarded by m_
    int serving_ = 0;                // guarded by m_
};

}  // namespace mox
