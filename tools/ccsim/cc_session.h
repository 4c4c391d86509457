// The CC's side of one link: the connection, SLIP framing, the CC's own clock, event numbers,
// heartbeats, the answers to the server's requests, and the check that every numbered record
// is acknowledged exactly once.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "link/slip.h"
#include "platform/socket.h"

namespace ccsim {

using Steady = std::chrono::steady_clock;

enum class Announce { None, Type45, Heartbeat };

struct SessionOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 3279;
    bool numbered = true;
    Announce announce = Announce::Type45;
    double heartbeatSeconds = 5.0;   // 0: only in answer to RM=4
    double clockOffsetSeconds = 0;   // the CC's clock minus the machine's
    std::time_t clockStart = 0;      // when set, the CC's clock starts at this local time
    int32_t firstNumber = 1;
    bool verbose = false;
    bool numberHeartbeats = true;    // in numbered mode heartbeats carry numbers as well
    size_t batchBytes = 0;           // when set, frames are gathered and sent this many bytes at a time
};

// What the CC knows of its configuration: the list answers and the agents it signs in again.
struct ListEntry {
    int id;
    std::string name;
    int group;  // lines only
};
struct SessionModel {
    std::vector<ListEntry> agents, lines, queues;
    // Called after "RM=0" in place of signing in again the agents that the records sent so
    // far left signed in (a generator that keeps its own picture of the agents).
    std::function<void()> onReboot;
};

// Acknowledgement latencies in 10-microsecond buckets up to 2 s, so that memory stays flat
// however long a run lasts.
class LatencyHistogram {
public:
    void Add(std::chrono::nanoseconds d);
    // The latency below which `fraction` of the samples lie, in milliseconds.
    double PercentileMs(double fraction) const;
    double MaxMs() const { return static_cast<double>(maxNs_) / 1e6; }
    uint64_t Count() const { return count_; }
    void Clear() { *this = LatencyHistogram{}; }

private:
    static constexpr size_t kBuckets = 200001;
    std::vector<uint32_t> buckets_ = std::vector<uint32_t>(kBuckets);
    uint64_t count_ = 0;
    int64_t maxNs_ = 0;
};

class CcSession {
public:
    CcSession(SessionOptions options, SessionModel model);

    // Connects to the server; false (with a message on stderr) when it cannot.
    bool Connect(std::chrono::milliseconds timeout);
    void Close();
    void SetRebootHandler(std::function<void()> f) { model_.onReboot = std::move(f); }
    bool Connected() const { return fd_.Valid(); }
    // Waits for the server's first request (RM=0 or RM=5) and announces numbered mode.
    bool AwaitFirstRequest(std::chrono::milliseconds timeout);

    // Sends "type[,number],date,time,fields" on the CC's clock; returns the event number (-1
    // unnumbered). False from Ok() once a send failed.
    int32_t SendRecord(int type, const std::string& fields);
    // Sends a text framed as it is (malformed records for tests).
    void SendRaw(const std::string& text);
    // Handles what the server sent within the time-out, and sends a heartbeat when one is due.
    void Pump(std::chrono::milliseconds timeout);

    bool Ok() const { return ok_; }
    bool Numbered() const { return opt_.numbered; }
    bool Ended() const { return ended_; }          // RM=6 received
    bool PeerClosed() const { return peerClosed_; }
    size_t Outstanding() const { return outstanding_.size(); }
    uint64_t Sent() const { return sent_; }
    uint64_t Acked() const { return acked_; }
    // Whether the record of this event number has been acknowledged.
    bool IsAcked(int32_t number) const {
        size_t idx = static_cast<size_t>(number) - static_cast<size_t>(opt_.firstNumber);
        return number >= opt_.firstNumber && idx < ackSeen_.size() && ackSeen_[idx];
    }
    const LatencyHistogram& Latency() const { return latency_; }
    // Starts the latency figures afresh, e.g. after a warm-up.
    void ClearLatency() { latency_.Clear(); }
    Steady::time_point LastAckAt() const { return lastAckAt_; }
    // The CC's clock now, as local seconds since 1970.
    std::time_t CcNow() const;
    // Moves the CC's clock on (or back), as a CC whose clock is set does.
    void JumpClock(std::time_t seconds) { clockJump_ += seconds; }

    // Numbered records never acknowledged, acknowledged more than once, or acknowledgements
    // of numbers never sent; one line each. Empty when every record was acknowledged exactly once.
    std::vector<std::string> AckProblems() const;

private:
    void HandleMessage(const std::string& text);
    void OnFirstRequest(bool reboot);
    void SendHeartbeat();
    void SendLists(int kind);
    std::string Stamp() const;
    bool Write(const std::string& framed);
    // Sends the frames gathered for a batch; Pump calls it before it waits.
    bool Flush();

    SessionOptions opt_;
    SessionModel model_;
    mox::UniqueFd fd_;
    mox::Deframer deframer_;
    std::string batch_;  // frames not yet sent when batching
    Steady::time_point start_ = Steady::now();
    Steady::time_point lastHeartbeat_ = Steady::now();
    Steady::time_point lastAckAt_ = Steady::now();
    int32_t nextNumber_;
    bool ok_ = true, ended_ = false, peerClosed_ = false, firstRequest_ = false;
    uint64_t sent_ = 0, acked_ = 0;
    std::time_t clockJump_ = 0;

    struct Pending {
        Steady::time_point sentAt;
        std::string text;
    };
    std::map<int32_t, Pending> outstanding_;   // numbered records not yet acknowledged
    // The sign-ins (agent, group) the records sent so far leave standing, with their fields.
    std::map<std::pair<int, int>, std::string> signIns_;
    // One bit per number sent (number - firstNumber), so that a long flood stays small; the
    // numbers acknowledged more than once, with the count of the extra acknowledgements.
    std::vector<bool> ackSeen_;
    std::map<int32_t, int> repeatedAcks_;
    std::vector<int32_t> unexpected_;          // acknowledgements of numbers never sent
    LatencyHistogram latency_;
};

}  // namespace ccsim
