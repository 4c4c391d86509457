// What the console keeps while it runs: its HTTP server, who may use it, the exit path's login
// ticket and the live streams of the UI log.
#pragma once

#include <atomic>
#include <ctime>
#include <mutex>
#include <string>

#include "app/console/console_access.h"
#include "app/console/http_listener.h"

namespace mox {

struct Server;

// Live streams of the UI log open at once; one more is refused with 503.
inline constexpr int kMaxLogStreams = 8;
// A live stream ends after this long; the page's event source reconnects where it left off.
inline constexpr std::time_t kLogStreamSeconds = 600;
// The exit login's ticket lets its warning be answered within this time.
inline constexpr std::time_t kExitTicketSeconds = 120;

struct Console {
    explicit Console(Server& s) : server(s) {}

    Server& server;
    HttpListener http;
    std::string address;       // as configured
    bool loopback = true;        // bound to 127.0.0.0/8: the Host header is checked
    bool loginRequired = false;  // not on loopback, or "Console Login=1": sessions
    std::string token;           // the CSRF token of a console without login
    LoginThrottle throttle;
    ConsoleSessions sessions;
    std::atomic<int> logStreams{0};
    std::string reportDir;       // where the report pages read the report files, fixed at start
    std::string abandonedStore;  // and the abandoned-call store

    std::mutex exitMutex;
    std::string exitTicket;        // guarded by exitMutex; empty: no exit login outstanding
    std::time_t exitTicketExpires = 0;
};

}  // namespace mox
