/*
 * Plays the call centre's end of a TCP link: it sends dated, optionally numbered records and
 * answers the server's "RM=" requests. A numbered record stays in outstanding_ from SendRecord
 * until the server acknowledges it with RM=7, and RM=5 makes the session send whatever is left
 * there again. Connect comes first, and then Pump has to be called regularly, because it alone
 * reads from the socket and sends the timed heartbeats. AckProblems gives the balance at the end.
 */
#include "cc_session.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>

#include "platform/format.h"

namespace ccsim {

using namespace std::chrono;

// Buckets are 10 microseconds wide, so 25 microseconds count in bucket 2; the last bucket takes
// whatever is longer. The maximum is kept exactly beside them.
void LatencyHistogram::Add(nanoseconds d) {
    int64_t ns = std::max<int64_t>(0, d.count());
    maxNs_ = std::max(maxNs_, ns);
    size_t b = static_cast<size_t>(ns / 10000);
    buckets_[std::min(b, kBuckets - 1)]++;
    ++count_;
}

// Walks up the buckets until more than `want` samples are behind it and returns that bucket's
// upper edge. With 4 samples and 0.5, want is 2, the third smallest; if it lies in bucket 2 the
// answer is 0.03 ms.
double LatencyHistogram::PercentileMs(double fraction) const {
    if (count_ == 0) return 0;
    auto want = static_cast<uint64_t>(fraction * static_cast<double>(count_));
    // A fraction of 1.0 would ask for a sample past the last one.
    if (want >= count_) want = count_ - 1;
    uint64_t seen = 0;
    for (size_t b = 0; b < kBuckets; ++b) {
        seen += buckets_[b];
        if (seen > want) return static_cast<double>(b + 1) * 0.01;
    }
    return MaxMs();
}

CcSession::CcSession(SessionOptions options, SessionModel model)
    : opt_(std::move(options)), model_(std::move(model)), nextNumber_(opt_.firstNumber) {}

// With a start time set, the clock runs on from it by the steady clock and the offset is not used;
// otherwise it follows the system time plus the offset. A jump counts in both cases.
std::time_t CcSession::CcNow() const {
    if (opt_.clockStart != 0) return opt_.clockStart + clockJump_ + duration_cast<seconds>(Steady::now() - start_).count();
    return std::time(nullptr) + clockJump_ + static_cast<std::time_t>(opt_.clockOffsetSeconds);
}

std::string CcSession::Stamp() const {
    std::time_t t = CcNow();
    std::tm tm{};
    localtime_r(&t, &tm);
    return mox::Format("%02d/%02d/%04d,%02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour,
                       tm.tm_min, tm.tm_sec);
}

// Starts the state of the connection afresh but keeps the number sequence, the sign-ins and the
// unacknowledged records, which a server may ask for after a reconnect.
bool CcSession::Connect(milliseconds timeout) {
    fd_ = mox::ConnectTcp(opt_.host, opt_.port, timeout);
    if (!fd_.Valid()) {
        std::fprintf(stderr, "ccsim: cannot connect to %s:%u: %s\n", opt_.host.c_str(), opt_.port, std::strerror(errno));
        return false;
    }
    mox::SetNoDelay(fd_.Get());
    ok_ = true;
    peerClosed_ = false;
    firstRequest_ = false;
    // Half a message left from the previous connection must not be joined to the first bytes of
    // this one.
    mox::ClearDeframer(deframer_);
    if (opt_.verbose) std::printf("connected to %s:%u\n", opt_.host.c_str(), opt_.port);
    return true;
}

void CcSession::Close() { fd_.Reset(); }

// Pumps in slices of 20 ms so that the time limit and a closed connection are noticed soon.
bool CcSession::AwaitFirstRequest(milliseconds timeout) {
    auto until = Steady::now() + timeout;
    while (!firstRequest_ && ok_ && !peerClosed_ && Steady::now() < until) Pump(milliseconds(20));
    return firstRequest_ && ok_;
}

// Only RM=0 and RM=5 lead here, and only the first of them on a connection has an effect.
void CcSession::OnFirstRequest(bool reboot) {
    if (firstRequest_) return;
    firstRequest_ = true;
    // After a reboot numbered mode is announced before anything else; a re-synchronisation
    // is asked for only in numbered mode, and the records not yet acknowledged must go first.
    if (!reboot) return;
    if (opt_.numbered && opt_.announce == Announce::Type45) SendRecord(45, "");
    if (opt_.numbered && opt_.announce == Announce::Heartbeat) SendRecord(40, "CCHB2");
}

// In batch mode true may mean only that the bytes were stored. After a failed send ok_ stays
// false, and nothing more is written until the next Connect.
bool CcSession::Write(const std::string& framed) {
    if (!fd_.Valid() || !ok_) return false;
    if (opt_.batchBytes > 0) {
        batch_ += framed;
        return batch_.size() < opt_.batchBytes || Flush();
    }
    if (!mox::SendAll(fd_.Get(), framed.data(), framed.size(), milliseconds(5000))) {
        std::fprintf(stderr, "ccsim: send failed: %s\n", std::strerror(errno));
        ok_ = false;
        return false;
    }
    return true;
}

bool CcSession::Flush() {
    if (batch_.empty()) return true;
    std::string out;
    // The batch is emptied before the send, so its bytes are not tried again after a failure.
    // Numbered records among them are still in outstanding_.
    out.swap(batch_);
    if (!fd_.Valid() || !ok_) return false;
    if (!mox::SendAll(fd_.Get(), out.data(), out.size(), milliseconds(5000))) {
        std::fprintf(stderr, "ccsim: send failed: %s\n", std::strerror(errno));
        ok_ = false;
        return false;
    }
    return true;
}

// Puts together type, number, time stamp and fields, for example "18,5,02/03/2026,09:05:00,7,1,2"
// for number 5. Returns the number, or -1 for a record sent without one.
int32_t CcSession::SendRecord(int type, const std::string& fields) {
    std::string text = std::to_string(type);
    int32_t number = -1;
    bool numbered = opt_.numbered && (type != 40 || opt_.numberHeartbeats);
    if (numbered) {
        number = nextNumber_++;
        text.append(",").append(std::to_string(number));
    }
    text.append(",").append(Stamp());
    if (!fields.empty()) text.append(",").append(fields);
    if (opt_.verbose) std::printf("> %s\n", text.c_str());
    // Remembers who is signed in, keyed by agent and group, for the answer to RM=0: "101,3,1,2101"
    // is kept under 101 and 3 until a type 2 record for the same pair.
    if (type == 1 || type == 2) {
        int agent = std::atoi(fields.c_str());
        size_t comma = fields.find(',');
        int group = comma == std::string::npos ? 0 : std::atoi(fields.c_str() + comma + 1);
        if (type == 1)
            signIns_[{agent, group}] = fields;
        else
            signIns_.erase({agent, group});
    }
    auto now = Steady::now();
    if (numbered) {
        // Stored before the write, so a record that could not be sent is still there for RM=5,
        // with its old number and time stamp.
        outstanding_[number] = Pending{now, text};
        // ackSeen_ is indexed from the first number: with firstNumber 100, record 103 has index 3.
        size_t idx = static_cast<size_t>(number - opt_.firstNumber);
        if (ackSeen_.size() <= idx) ackSeen_.resize(idx + 1);
    }
    ++sent_;
    Write(mox::EncodeMessage(text));
    return number;
}

void CcSession::SendRaw(const std::string& text) {
    if (opt_.verbose) std::printf("> %s\n", text.c_str());
    Write(mox::EncodeMessage(text));
}

void CcSession::SendHeartbeat() {
    // A heartbeat sent in answer to RM=4 also restarts the interval.
    lastHeartbeat_ = Steady::now();
    SendRecord(40, opt_.numbered && opt_.announce == Announce::Heartbeat ? "CCHB2" : "CCHB");
}

void CcSession::SendLists(int kind) {
    // Agent entries are type 41, lines 42, queues 43; an entry numbered 0 ends the list.
    const auto& entries = kind == 1 ? model_.agents : kind == 2 ? model_.lines : model_.queues;
    int type = 40 + kind;
    for (const auto& e : entries) {
        if (kind == 2)
            SendRecord(type, mox::Format("%d,%s,%d", e.id, e.name.c_str(), e.group));
        else
            SendRecord(type, mox::Format("%d,%s", e.id, e.name.c_str()));
    }
    // The closing entry has as many fields as the others of its list, so that of the lines carries
    // a group as well.
    SendRecord(type, kind == 2 ? "0,END,0" : "0,END");
}

void CcSession::HandleMessage(const std::string& text) {
    if (opt_.verbose) std::printf("< %s\n", text.c_str());
    if (text.rfind("RM=7,", 0) == 0) {
        int32_t n = static_cast<int32_t>(std::strtol(text.c_str() + 5, nullptr, 10));
        auto it = outstanding_.find(n);
        // A number below firstNumber wraps to a huge index here, so the range test below must come
        // before ackSeen_ is used.
        size_t idx = static_cast<size_t>(n) - static_cast<size_t>(opt_.firstNumber);
        if (n < opt_.firstNumber || idx >= ackSeen_.size()) {
            unexpected_.push_back(n);
            return;
        }
        if (ackSeen_[idx])
            ++repeatedAcks_[n];
        else
            ackSeen_[idx] = true;
        // Only the first acknowledgement finds the record, so a repeated one changes neither the
        // latency figures nor the count.
        if (it != outstanding_.end()) {
            lastAckAt_ = Steady::now();
            latency_.Add(lastAckAt_ - it->second.sentAt);
            outstanding_.erase(it);
            ++acked_;
        }
        return;
    }
    if (text == "RM=0") {
        OnFirstRequest(true);
        if (model_.onReboot) {
            model_.onReboot();
        } else {
            // The server has forgotten who is signed in: the CC tells it again.
            auto again = signIns_;
            // SendRecord writes to signIns_ for type 1, so the loop runs over a copy.
            for (const auto& [key, fields] : again) SendRecord(1, fields);
        }
    } else if (text == "RM=5") {
        OnFirstRequest(false);
        // Re-synchronisation: everything not yet acknowledged goes again, with its number.
        for (auto& [n, p] : outstanding_) {
            // The latency then counts from the latest sending, without the time the link was down.
            p.sentAt = Steady::now();
            if (opt_.verbose) std::printf("> %s\n", p.text.c_str());
            Write(mox::EncodeMessage(p.text));
        }
    } else if (text == "RM=4") {
        SendHeartbeat();
    } else if (text == "RM=1" || text == "RM=2" || text == "RM=3") {
        SendLists(text[3] - '0');
    } else if (text == "RM=6") {
        ended_ = true;
    } else if (!opt_.verbose) {
        std::printf("ccsim: unknown message from the server: %s\n", text.c_str());
    }
}

void CcSession::Pump(milliseconds timeout) {
    if (!fd_.Valid()) return;
    // Nothing goes out on a new connection before the server's first request: after RM=5 the
    // records not yet acknowledged go again, and one sent just before would go twice.
    if (firstRequest_ && opt_.heartbeatSeconds > 0 &&
        Steady::now() - lastHeartbeat_ >= duration<double>(opt_.heartbeatSeconds))
        SendHeartbeat();
    // Sends a batch that has not reached its size yet, so that it does not lie here during the
    // wait.
    Flush();
    if (mox::WaitReadable(fd_.Get(), timeout) <= 0) return;
    uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::recv(fd_.Get(), buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) {
            if (opt_.verbose) std::printf("the server closed the connection\n");
            peerClosed_ = true;
            fd_.Reset();
            return;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                peerClosed_ = true;
                fd_.Reset();
            }
            return;
        }
        std::vector<std::string> messages;
        // The messages are copied and handled only after Deframe has returned, so handlers do not
        // run in the middle of deframing.
        mox::Deframe(deframer_, buf, static_cast<size_t>(n), [&](std::string_view m) { messages.emplace_back(m); });
        for (const auto& m : messages) HandleMessage(m);
        // A buffer that was not filled means the socket had no more for now.
        if (static_cast<size_t>(n) < sizeof buf) return;
    }
}

// An empty result means that each numbered record was acknowledged exactly once. Records still
// under way are listed too, so the caller should pump until the answers are in.
std::vector<std::string> CcSession::AckProblems() const {
    std::vector<std::string> out;
    for (const auto& [n, p] : outstanding_) out.push_back(mox::Format("not acknowledged: %d (%s)", n, p.text.c_str()));
    // The counter starts with the second acknowledgement, hence the 1 added.
    for (const auto& [n, extra] : repeatedAcks_) out.push_back(mox::Format("acknowledged %d times: %d", extra + 1, n));
    for (int32_t n : unexpected_) out.push_back(mox::Format("acknowledgement of a number never sent: %d", n));
    return out;
}

}  // namespace ccsim
