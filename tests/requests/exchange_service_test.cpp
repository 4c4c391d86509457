// The exchange service over loopback: frames in and out, pipelining, and every kind of abuse
// closed with its log line while other clients go on being served.
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>

#include "requests/exchange_client.h"
#include "requests/exchange_protocol.h"
#include "requests/exchange_service.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using std::chrono::milliseconds;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kEchoId = 5;
constexpr uint32_t kBlockId = 6;
constexpr uint32_t kFailId = 7;

// A service whose handler echoes the request data reversed, fails ID 7, and blocks ID 6 until
// the test releases it. One worker answers echoes and failures for every connection; ID 6 moves
// its connection to a thread of its own.
struct Fixture {
    explicit Fixture(ExchangeOptions o = Opts()) : clock(0), log(clock) {
        OpenServerLog(log, dir.File("mox.log"));
        o.address = "127.0.0.1";
        o.port = 0;
        service = std::make_unique<ExchangeService>(log, [this](RequestRecord& r) { return Handle(r); }, o);
        EXPECT_TRUE(service->Listen());
        runner = std::thread([this] { service->Run(); });
    }
    ~Fixture() {
        release.set_value();
        service->Stop();
        runner.join();
    }
    static ExchangeOptions Opts() {
        ExchangeOptions o;
        o.stallTimeout = milliseconds(300);
        o.idleTimeout = milliseconds(600);
        o.maxConnections = 8;
        o.maxRequestData = 1000;
        o.workers = 1;
        o.answersAtOnce = [](uint32_t id) { return id != kBlockId; };
        return o;
    }
    // Every connection on a thread of its own from its first request.
    static ExchangeOptions ThreadOpts() {
        ExchangeOptions o = Opts();
        o.workers = 0;
        return o;
    }
    int Handle(RequestRecord& r) {
        if (r.requestId == kFailId) return 1;
        if (r.requestId == kBlockId) {
            ++blockedNow;
            released.wait();
        }
        uint8_t* out = AllocateReply(r, static_cast<size_t>(r.dataLength));
        if (out == nullptr) return 1;
        for (int32_t i = 0; i < r.dataLength; ++i) out[i] = r.data[r.dataLength - 1 - i];
        r.reply = out;
        r.replyLength = r.dataLength;
        return 0;
    }
    std::string Log() const { return dir.Read("mox.log"); }
    bool LogHas(const std::string& text) const {
        return test::WaitUntil([&] { return Log().find(text) != std::string::npos; }, milliseconds(5000));
    }
    UniqueFd Raw() const { return ConnectTcp("127.0.0.1", service->Port(), milliseconds(2000)); }
    ExchangeClient Client() const {
        ExchangeClient c;
        EXPECT_EQ(ConnectExchange(c, "127.0.0.1", service->Port()), ExchangeStatus::Ok);
        return c;
    }

    test::TempDir dir;
    FakeClock clock;
    ServerLog log;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> blockedNow{0};  // ID 6 requests that reached the handler
    std::unique_ptr<ExchangeService> service;
    std::thread runner;
};

// True when the server closes the connection within the wait (no bytes, end of stream).
bool ClosedByServer(int fd, milliseconds wait = milliseconds(5000)) {
    if (WaitReadable(fd, wait) <= 0) return false;
    uint8_t b[16];
    return ::recv(fd, b, sizeof b, 0) <= 0;
}

void ExpectEcho(ExchangeClient& c, const Bytes& data) {
    uint32_t result = 9;
    Bytes reply;
    ASSERT_EQ(Exchange(c, kEchoId, data.data(), data.size(), result, reply), ExchangeStatus::Ok);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(reply, Bytes(data.rbegin(), data.rend()));
}

TEST(ExchangeService, AnswersManyRequestsOnOneConnectionIncludingEmptyAndFailed) {
    Fixture f;
    ExchangeClient c = f.Client();
    ExpectEcho(c, {1, 2, 3});
    ExpectEcho(c, {});
    ExpectEcho(c, Bytes(1000, 0x5a));
    uint32_t result = 0;
    Bytes reply{1};
    ASSERT_EQ(Exchange(c, kFailId, nullptr, 0, result, reply), ExchangeStatus::Ok);
    EXPECT_EQ(result, 1u);
    EXPECT_TRUE(reply.empty());
    ExpectEcho(c, {9});
}

TEST(ExchangeService, PipelinedRequestsInOneWriteAreAnsweredInOrder) {
    Fixture f;
    UniqueFd fd = f.Raw();
    Bytes out;
    for (uint8_t i = 0; i < 20; ++i) AppendFrame(out, kEchoId, Bytes{i, static_cast<uint8_t>(i + 1)}.data(), 2);
    ASSERT_TRUE(SendAll(fd.Get(), out.data(), out.size(), milliseconds(1000)));
    // Twenty replies of 10 bytes each: length 6, result 0, the two bytes reversed.
    Bytes in;
    while (in.size() < 200 && WaitReadable(fd.Get(), milliseconds(2000)) > 0) {
        uint8_t b[256];
        ssize_t n = ::recv(fd.Get(), b, sizeof b, 0);
        if (n <= 0) break;
        in.insert(in.end(), b, b + n);
    }
    ASSERT_EQ(in.size(), 200u);
    for (uint8_t i = 0; i < 20; ++i) {
        const uint8_t* r = in.data() + i * 10;
        EXPECT_EQ(GetU32(r), 6u);
        EXPECT_EQ(GetU32(r + 4), 0u);
        EXPECT_EQ(r[8], i + 1);
        EXPECT_EQ(r[9], i);
    }
}

TEST(ExchangeService, ABlockedHandlerHoldsUpOnlyItsOwnClient) {
    Fixture f;
    ExchangeClient blocked = f.Client();
    auto pending = std::async(std::launch::async, [&] {
        uint32_t result = 9;
        Bytes reply;
        return Exchange(blocked, kBlockId, "ab", 2, result, reply);
    });
    ASSERT_TRUE(test::WaitUntil([&] { return f.blockedNow.load() == 1; }, milliseconds(5000)));
    ExchangeClient other = f.Client();
    ExpectEcho(other, {4, 5});
    EXPECT_EQ(pending.wait_for(milliseconds(50)), std::future_status::timeout);
    f.release.set_value();
    f.release = std::promise<void>();
    EXPECT_EQ(pending.get(), ExchangeStatus::Ok);
    ExpectEcho(blocked, {6});  // on its own thread now
    ExpectEcho(other, {7});
}

// A request that may wait in the middle of a pipelined write: the replies before it have gone,
// those after it come once it is answered, all in order, and the worker's other client is
// served meanwhile.
TEST(ExchangeService, PipelinedRequestsAroundOneThatWaitsAreAnsweredInOrder) {
    Fixture f;
    ExchangeClient other = f.Client();
    UniqueFd fd = f.Raw();
    Bytes out;
    for (uint8_t i = 0; i < 3; ++i) AppendFrame(out, kEchoId, &i, 1);
    const uint8_t blockData = 0xb0;
    AppendFrame(out, kBlockId, &blockData, 1);
    for (uint8_t i = 3; i < 6; ++i) AppendFrame(out, kEchoId, &i, 1);
    ASSERT_TRUE(SendAll(fd.Get(), out.data(), out.size(), milliseconds(1000)));
    auto read = [&](size_t want) {
        Bytes in;
        while (in.size() < want && WaitReadable(fd.Get(), milliseconds(2000)) > 0) {
            uint8_t b[256];
            ssize_t n = ::recv(fd.Get(), b, std::min(sizeof b, want - in.size()), 0);
            if (n <= 0) break;
            in.insert(in.end(), b, b + n);
        }
        return in;
    };
    // Replies of 9 bytes: length 5, result 0, the byte.
    Bytes first = read(27);
    ASSERT_EQ(first.size(), 27u);
    for (uint8_t i = 0; i < 3; ++i) EXPECT_EQ(first[i * 9 + 8], i);
    ASSERT_TRUE(test::WaitUntil([&] { return f.blockedNow.load() == 1; }, milliseconds(5000)));
    ExpectEcho(other, {1, 2});
    EXPECT_EQ(WaitReadable(fd.Get(), milliseconds(50)), 0);  // the rest waits behind ID 6
    f.release.set_value();
    f.release = std::promise<void>();
    Bytes rest = read(36);
    ASSERT_EQ(rest.size(), 36u);
    EXPECT_EQ(rest[8], blockData);
    for (uint8_t i = 0; i < 3; ++i) EXPECT_EQ(rest[(i + 1) * 9 + 8], i + 3);
}

// Each abuse: what the client sends, the log line it must leave. A healthy client connected
// beforehand is served afterwards.
struct AbuseCase {
    const char* name;
    Bytes bytes;
    bool closeAfterSending;
    const char* logText;
};

class ExchangeAbuse : public testing::TestWithParam<AbuseCase> {};

TEST_P(ExchangeAbuse, IsClosedWithALogLineAndOthersGoOn) {
    const AbuseCase& a = GetParam();
    for (const bool pool : {true, false}) {
        SCOPED_TRACE(pool ? "worker" : "thread per connection");
        Fixture f(pool ? Fixture::Opts() : Fixture::ThreadOpts());
        ExchangeClient healthy = f.Client();
        ExpectEcho(healthy, {1});
        UniqueFd bad = f.Raw();
        ASSERT_TRUE(bad.Valid());
        if (!a.bytes.empty()) {
            ASSERT_TRUE(SendAll(bad.Get(), a.bytes.data(), a.bytes.size(), milliseconds(1000)));
        }
        if (a.closeAfterSending) {
            bad.Reset();
        } else {
            // The healthy client is served every 100 ms while the bad one waits to be closed.
            bool closed = false;
            for (int i = 0; i < 50 && !closed; ++i) {
                ExpectEcho(healthy, {static_cast<uint8_t>(i)});
                closed = ClosedByServer(bad.Get(), milliseconds(100));
            }
            EXPECT_TRUE(closed);
        }
        EXPECT_TRUE(f.LogHas(a.logText)) << f.Log();
        ExpectEcho(healthy, {2, 3});
        EXPECT_TRUE(test::WaitUntil([&] { return f.service->OpenConnections() == 1; }, milliseconds(5000)));
    }
}

Bytes Header(uint32_t length, uint32_t id) {
    Bytes b(8);
    PutU32(b.data(), length);
    PutU32(b.data() + 4, id);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExchangeAbuse,
    testing::Values(
        AbuseCase{"Oversized", Header(0x7fffffff, kEchoId), false, "sent a request of 2147483643 data bytes, over the limit of 1000;"},
        AbuseCase{"OneByteOver", Header(1005, kEchoId), false, "sent a request of 1001 data bytes, over the limit of 1000;"},
        AbuseCase{"Malformed", Header(3, kEchoId), false, "sent a malformed frame (length 3)"},
        AbuseCase{"HalfAFrameThenSilence", Header(20, kEchoId), false, "sent 8 bytes of a frame and stalled for 300 ms"},
        AbuseCase{"HalfALengthThenSilence", Bytes{0x10, 0}, false, "sent 2 bytes of a frame and stalled for 300 ms"},
        AbuseCase{"Idle", Bytes{}, false, "idle for 600 ms; connection closed"},
        AbuseCase{"Truncated", Header(20, kEchoId), true, "closed the connection inside a frame (8 bytes of it received)"}),
    [](const testing::TestParamInfo<AbuseCase>& i) { return std::string(i.param.name); });

// A connection waiting for its next request is told once per wait, on its own thread, and still
// closes when the idle time-out is over in all.
TEST(ExchangeService, AnIdleConnectionIsToldOnceAndStillClosesOnTheIdleTimeout) {
    for (const bool pool : {true, false}) {
        SCOPED_TRACE(pool ? "worker" : "thread per connection");
        ExchangeOptions o = pool ? Fixture::Opts() : Fixture::ThreadOpts();
        std::atomic<int> told{0};
        o.onIdle = [&] { ++told; };
        o.idleNoteAfter = milliseconds(50);
        Fixture f(o);
        ExchangeClient c = f.Client();
        ExpectEcho(c, {1});
        ASSERT_TRUE(test::WaitUntil([&] { return told.load() == 1; }, milliseconds(5000)));
        ExpectEcho(c, {2});  // a request ends the wait; the next wait is told again
        ASSERT_TRUE(test::WaitUntil([&] { return told.load() == 2; }, milliseconds(5000)));
        ASSERT_TRUE(
            test::WaitUntil([&] { return f.LogHas("idle for 600 ms; connection closed"); }, milliseconds(5000)));
        EXPECT_EQ(told.load(), 2);
    }
}

TEST(ExchangeService, ATrickleDoesNotOutliveTheStallTimeout) {
    Fixture f;
    UniqueFd bad = f.Raw();
    Bytes header = Header(40, kEchoId);
    const size_t frameBytes = 4 + 40;
    // One byte whenever 100 ms pass without the server closing: a connection kept busy that way
    // never gets through its frame, because the 300 ms run from the frame's first byte, not from
    // its latest. A time-out restarted by every byte would take all but the last byte in.
    bool closed = false;
    size_t sent = 0;
    while (sent < frameBytes - 1 && !closed) {
        uint8_t b = sent < header.size() ? header[sent] : 0;
        if (::send(bad.Get(), &b, 1, MSG_NOSIGNAL) != 1) {
            closed = true;  // reset by the server
            break;
        }
        ++sent;
        closed = WaitReadable(bad.Get(), milliseconds(100)) > 0;
    }
    EXPECT_TRUE(closed) << sent << " bytes sent";
    EXPECT_TRUE(f.LogHas("of a frame and stalled for 300 ms"));
}

TEST(ExchangeService, ConnectionsBeyondTheLimitAreRefusedUntilOneCloses) {
    Fixture f;  // limit 8
    std::vector<ExchangeClient> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(f.Client());
        ExpectEcho(clients.back(), {static_cast<uint8_t>(i)});
    }
    UniqueFd extra = f.Raw();
    EXPECT_TRUE(ClosedByServer(extra.Get()));
    EXPECT_TRUE(f.LogHas("refused, 8 connections open"));
    clients[0].fd.Reset();
    ASSERT_TRUE(test::WaitUntil([&] { return f.service->OpenConnections() == 7; }, milliseconds(5000)));
    ExchangeClient late = f.Client();
    ExpectEcho(late, {7, 7});
    ExpectEcho(clients[7], {8});
}

TEST(ExchangeService, FiveHundredConnectionsAtOnceLeaveTheServiceServing) {
    ExchangeOptions o = Fixture::Opts();
    o.maxConnections = 256;
    o.maxPerAddress = 1000;  // every client here is 127.0.0.1
    o.idleTimeout = milliseconds(20000);
    Fixture f(o);
    std::vector<UniqueFd> fds;
    for (int i = 0; i < 500; ++i) fds.push_back(f.Raw());
    int connected = 0;
    for (auto& fd : fds) connected += fd.Valid() ? 1 : 0;
    EXPECT_EQ(connected, 500);
    // Everyone asks once: those within the limit are answered, the others find the connection closed.
    Bytes req;
    AppendFrame(req, kEchoId, "x", 1);
    int answered = 0, closed = 0;
    for (auto& fd : fds) {
        if (!SendAll(fd.Get(), req.data(), req.size(), milliseconds(1000))) {
            ++closed;
            continue;
        }
        if (WaitReadable(fd.Get(), milliseconds(5000)) <= 0) continue;
        uint8_t b[16];
        ssize_t n = ::recv(fd.Get(), b, sizeof b, 0);
        if (n == 9)
            ++answered;
        else
            ++closed;
    }
    EXPECT_EQ(answered, 256);
    EXPECT_EQ(closed, 244);
    EXPECT_TRUE(f.LogHas("refused, 256 connections open"));
    fds.clear();
    ASSERT_TRUE(test::WaitUntil([&] { return f.service->OpenConnections() == 0; }, milliseconds(10000)));
    ExchangeClient c = f.Client();
    ExpectEcho(c, {1, 2});
}

TEST(ExchangeService, ClientSeesARefusedPortAsUnreachable) {
    uint16_t port;
    {
        UniqueFd l = ListenTcp("127.0.0.1", 0, 1);
        port = LocalPort(l.Get());
    }
    ExchangeClient c;
    c.timeout = milliseconds(1000);
    EXPECT_EQ(ConnectExchange(c, "127.0.0.1", port), ExchangeStatus::Unreachable);
}

}  // namespace
}  // namespace mox
