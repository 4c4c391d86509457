// The exchange service: the TCP transport of the client request service. It accepts clients on
// MOX Port, cuts their byte streams into request frames (exchange_protocol.h), hands each
// request to the request handler as a RequestRecord, and sends the reply the handler leaves in
// the record back to that client.
//
// A few worker threads, each waiting on its share of the connections in one epoll loop, answer
// the requests that never wait (those answersAtOnce names: the live queries read a published
// copy). The first request that may wait (for the live-state lock, for the UI thread), a frame
// that arrives in pieces or a reply the client does not take at once moves its connection to a
// thread of its own for the rest of its life, so that a handler that waits or a client that
// misbehaves holds up only itself. A frame over the size limit, a malformed or truncated frame,
// a connection that stalls inside a frame or idles past its time-out are closed with a line in
// the server log. A client whose address is not allowed, and a connection beyond the overall
// limit or the limit per address, are closed at once; the line that says so is written at most
// once a minute for each address.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/log/log_throttle.h"
#include "core/log/server_log.h"
#include "platform/address_list.h"
#include "platform/clock.h"
#include "platform/socket.h"

namespace mox {

// What the transport hands the request handler for one request.
struct RequestRecord {
    uint32_t requestId = 0;
    int32_t dataLength = 0;
    const uint8_t* data = nullptr;  // owned by the transport, valid during the handler call
    int32_t replyLength = 0;        // set by the handler
    uint8_t* reply = nullptr;       // set by the handler, from AllocateReply
    std::vector<uint8_t>* arena = nullptr;  // the transport's reply buffer
    size_t arenaOffset = 0;                 // where this request's reply frame begins in it
    uint32_t peerAddress = 0;               // the client's IPv4 address, host byte order
    bool mayChange = true;                  // the client's address is in the admin list
};

// A zeroed reply buffer of `size` bytes that the transport sends and releases after the reply;
// the handler never frees it. One buffer per request: a second call replaces the first (and
// leaves the replies before arenaOffset alone). Nullptr when it cannot be had (the handler
// answers failure then).
uint8_t* AllocateReply(RequestRecord& record, size_t size);

// Returns 0 for success, 1 for failure; sets replyLength and reply (both 0 for no reply).
using RequestHandler = std::function<int(RequestRecord&)>;

struct ExchangeOptions {
    std::string address = "0.0.0.0";
    uint16_t port = 3278;
    uint32_t maxRequestData = 16384;                 // data bytes of one request frame
    std::chrono::milliseconds idleTimeout{300000};   // no request begun for this long
    std::chrono::milliseconds stallTimeout{10000};   // a begun frame not complete, or a reply not taken
    int maxConnections = 256;
    int maxPerAddress = 32;                          // open connections from one client address
    AddressList allow;                               // who may connect
    AddressList adminAllow;                          // whose requests may change things
    const Clock* clock = nullptr;                    // paces the refusal lines; the system's when null
    // Added to the nice value of every connection thread: when the machine's cores are all
    // busy, clients hammering the service give way to the link and the drain. 0 keeps it.
    int connectionNice = 0;
    // Called on a connection's thread once it has waited idleNoteAfter for its next request,
    // so that it lets go of what it keeps between requests; empty: nothing is called.
    std::function<void()> onIdle;
    std::chrono::milliseconds idleNoteAfter{1000};
    // The worker threads that answer requests named by answersAtOnce; 0: every connection has a
    // thread of its own from its first request on.
    int workers = 4;
    // Whether a request of this ID is answered without waiting for anything, so that a worker
    // may answer it among the requests of other clients. Empty: none is.
    std::function<bool(uint32_t requestId)> answersAtOnce;
};

class ExchangeService {
public:
    ExchangeService(ServerLog& log, RequestHandler handler, ExchangeOptions options);
    ~ExchangeService();  // Stop
    ExchangeService(const ExchangeService&) = delete;
    ExchangeService& operator=(const ExchangeService&) = delete;

    // Binds and listens; false after a server-log line when that fails.
    bool Listen();
    // The text of that server-log line, empty while Listen has not failed.
    const std::string& ListenFailure() const { return listenFailure_; }
    // The port listened on (the real one when the options gave 0), 0 before Listen.
    uint16_t Port() const { return port_; }
    // Accepts clients until Stop. The request-service thread runs it.
    void Run();
    // Ends Run, closes every connection and waits for their threads. Any thread but a handler's.
    void Stop();
    int OpenConnections() const { return open_.load(); }

private:
    struct Connection {
        UniqueFd fd;
        std::string peer;
        uint32_t address = 0;
        bool mayChange = true;
        std::thread thread;  // from the first request a worker does not answer
        std::atomic<bool> done{false};
        // Bytes received and not yet answered, replies not yet sent: a worker leaves them to the
        // connection's own thread.
        std::vector<uint8_t> in;
        size_t have = 0;
        std::vector<uint8_t> out;
        std::chrono::steady_clock::time_point frameStart;  // the first byte of the begun frame
        std::chrono::steady_clock::time_point waitStart;   // a worker's: since the last request
        bool idleNoted = false;
    };
    struct Worker {
        UniqueFd epoll, wake;  // wake: an eventfd, for the inbox and Stop
        std::mutex m;
        std::vector<Connection*> inbox;  // accepted, not yet watched; under m
        std::vector<Connection*> conns;  // the worker thread's own
        std::thread thread;
    };
    enum class Frames { Answered, Close, NeedsThread };

    void AcceptPending();
    // Why a connection from `address` is refused now, empty when it is not. Holds m_.
    std::string RefusalLocked(uint32_t address);
    void Release(const Connection& c);
    void Serve(Connection& c);
    void ServeFrames(Connection& c);
    // Answers the whole frames at the front of c.in into c.out (up to a batch); `used` is set to
    // the bytes answered. With `atOnceOnly` it stops before a request answersAtOnce does not name.
    Frames AnswerFrames(Connection& c, bool atOnceOnly, size_t& used);
    void StartWorkers();
    void WorkerLoop(Worker& w);
    // A worker's read from a connection that is readable; false when the worker let it go
    // (closed, or moved to a thread of its own).
    bool WorkerRead(Worker& w, Connection& c, std::chrono::steady_clock::time_point now);
    void WorkerLetGo(Worker& w, Connection& c);
    // A connection a worker closes: let go of, then finished.
    void WorkerClose(Worker& w, Connection& c);
    void MoveToThread(Worker& w, Connection& c);
    // The last touch of a connection: its socket shut, counted out, reaped next.
    void Finish(Connection& c);
    void WakeWorker(Worker& w);
    // The free end of c.in for the next read (the buffer made or grown first); its size in `room`.
    uint8_t* ReadRoom(Connection& c, size_t& room) const;
    // Drops the `used` bytes of answered frames from the front of c.in; what is left is the
    // start of a frame begun at `now`.
    static void Consume(Connection& c, size_t used, std::chrono::steady_clock::time_point now);
    void NoteClosedInsideFrame(const Connection& c);
    void SetNice();
    void ReapFinished(bool all);
    void Wake();

    ServerLog& log_;
    RequestHandler handler_;
    ExchangeOptions options_;
    UniqueFd listen_;
    UniqueFd wakeRead_, wakeWrite_;
    uint16_t port_ = 0;
    std::string listenFailure_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> open_{0};
    std::mutex m_;
    std::list<Connection> connections_;
    std::unordered_map<uint32_t, int> perAddress_;  // open connections of each address; under m_
    std::vector<std::unique_ptr<Worker>> workers_;
    size_t nextWorker_ = 0;  // under m_
    int baseNice_ = 0;       // the nice value of the thread that listened
    SystemClock systemClock_;
    LogThrottle refusals_;
};

}  // namespace mox
