// The request service of the real moxserver, asked by moxctl and by raw sockets: replies,
// exit statuses, the failure text, and protocol abuse that must leave every other client served.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <regex>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include "config/config_create.h"
#include "config/data_log.h"
#include "db/cursor.h"
#include "requests/exchange_client.h"
#include "requests/exchange_protocol.h"
#include "support/child_process.h"
#include "support/logged_port.h"
#include "support/temp_dir.h"
#include "running_server.h"

namespace mox {
namespace {

using std::chrono::milliseconds;
using Bytes = std::vector<uint8_t>;

TEST(RequestServiceE2e, MoxctlExitStatusesAndTheFailureText) {
    RunningServer s;
    std::string out;
    // The helper merges standard error into `out`, so the exact comparison below also fails if
    // moxctl prints a warning.
    EXPECT_EQ(s.Moxctl("version", &out), 0) << out;
    EXPECT_EQ(out, "OK Version 2.5.060\n");
    // With `--raw` a reply without data bytes leaves nothing but the closing newline.
    EXPECT_EQ(s.Moxctl("request 3 --raw", &out), 0) << out;
    EXPECT_EQ(out, "\n");
    EXPECT_EQ(s.Moxctl("request 0", &out), 1) << out;
    // `--data` is hexadecimal: 33 is the single byte 0x33, which is 51.
    EXPECT_EQ(s.Moxctl("request 49 --data 33", &out), 1) << out;  // group 51
    // The failure text is printed by the server, a separate process, so its captured output is
    // polled instead of being read once.
    EXPECT_TRUE(test::WaitUntil(
        [&] { return s.server->Stdout().find(" **** Function Failed ***\n") != std::string::npos; }, milliseconds(5000)));
    // The helper has already put the server's own port on the command line; this second `--port`
    // must override it for the connection to fail. That failure has its own status, 2, apart from
    // the 1 of a request the server turned down.
    EXPECT_EQ(s.Moxctl("--port 1 version", &out), 2) << out;
}

TEST(RequestServiceE2e, FriendlyCommandsChangeAndShowTheLiveState) {
    RunningServer s;
    std::string out;
    EXPECT_EQ(s.Moxctl("--help", &out), 0);
    for (const char* cmd : {"request", "groups", "group", "agents", "status", "version", "config-transfer", "add-agent",
                            "delete-line", "set-threshold", "names"})
        EXPECT_NE(out.find(cmd), std::string::npos) << cmd;

    EXPECT_EQ(s.Moxctl("set-group-name 3 Sales", &out), 0) << out;
    EXPECT_EQ(s.Moxctl("--json group 3", &out), 0) << out;
    EXPECT_NE(out.find("\"name\": \"Sales\""), std::string::npos) << out;
    EXPECT_EQ(s.Moxctl("groups", &out), 0) << out;
    // The leading newline ties the match to the start of a row, so a row for group 13 or 23 cannot
    // satisfy it.
    EXPECT_NE(out.find("\n3     Sales "), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 51);

    EXPECT_EQ(s.Moxctl("add-agent 1234 Bob", &out), 0) << out;
    EXPECT_EQ(out, "RPCAddAgent: success\n");
    EXPECT_EQ(s.Moxctl("agents --json", &out), 0) << out;  // signed out: not listed
    EXPECT_EQ(out, "[]\n");
    EXPECT_EQ(s.Moxctl("delete-agent 1234", &out), 0) << out;
    // The first deletion removed the agent, so the same command must now report failure.
    EXPECT_EQ(s.Moxctl("delete-agent 1234", &out), 1) << out;

    EXPECT_EQ(s.Moxctl("add-line 3 301 Trunk301", &out), 0) << out;
    EXPECT_EQ(s.Moxctl("--json group 3", &out), 0) << out;
    EXPECT_NE(out.find("\"linesTotal\": 1"), std::string::npos) << out;
    EXPECT_EQ(s.Moxctl("delete-line 301", &out), 0) << out;
    // A refused request still prints its JSON, and the exit status is 1 all the same.
    EXPECT_EQ(s.Moxctl("delete-line 301 --json", &out), 1) << out;
    EXPECT_NE(out.find("\"success\": false"), std::string::npos) << out;

    EXPECT_EQ(s.Moxctl("set-threshold 4 30 60", &out), 0) << out;
    EXPECT_EQ(s.Moxctl("set-threshold 51 30 60", &out), 64) << out;  // refused before sending
    EXPECT_EQ(s.Moxctl("status --json", &out), 0) << out;
    EXPECT_NE(out.find("\"serverTime\""), std::string::npos) << out;
    EXPECT_EQ(s.Moxctl("config-transfer agents", &out), 1) << out;  // no CC connected

    // 44 hexadecimal digits make 22 zero bytes of request data.
    EXPECT_EQ(s.Moxctl("request RPCGeneralStatus --raw --data " + std::string(44, '0'), &out), 0) << out;
    // The reply is 93 bytes, printed as two digits each plus the newline: 187 characters.
    EXPECT_EQ(out.size(), 93u * 2 + 1) << out;
}

// With ccsim on the link: the live agents, the configuration transfer of the CC's lists and
// the raw data log switch.
TEST(RequestServiceE2e, LiveAgentsListsFromTheCcAndTheRawDataLog) {
    RunningServer s;
    std::smatch m;
    std::string csPort = test::WaitForLoggedPort(*s.server);
    ASSERT_FALSE(csPort.empty());
    // The long delay keeps the simulator connected after its sign-ins; the transfers below need
    // the link, so they must finish within those 30 seconds.
    s.dir.Write("cc.script", "signin\nwait-acks 5000\ndelay 30000\n");
    test::ChildProcess cc({CCSIM_BIN, "--port", csPort, "--agents", "12", "--groups", "3", "script", "cc.script"},
                          s.dir.Path(), "ccsim");
    std::string out;
    // An agent is one JSON object, so twelve opening braces mean that all twelve have signed in.
    // Each poll overwrites `out`, which leaves the last answer for the failure message.
    ASSERT_TRUE(test::WaitUntil([&] { return s.Moxctl("agents --json", &out) == 0 && out.find("\"seconds\"") != std::string::npos &&
                                             std::count(out.begin(), out.end(), '{') == 12; },
                                milliseconds(10000)))
        << out;

    EXPECT_EQ(s.Moxctl("--timeout 5000 config-transfer agents --json", &out), 0) << out;
    EXPECT_NE(out.find("\"complete\": true"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '{'), 12 + 1) << out;  // the twelve agents and the whole
    EXPECT_EQ(s.Moxctl("--timeout 5000 config-transfer queues", &out), 0) << out;
    EXPECT_NE(out.find("end of list"), std::string::npos) << out;
    EXPECT_EQ(s.Moxctl("--timeout 5000 config-transfer lines", &out), 0) << out;

    // Off, the data-log row cleared behind the server's back, on again: the UI thread writes the
    // running log's name into the row before the reply comes.
    EXPECT_EQ(s.Moxctl("log-file off", &out), 0) << out;
    EXPECT_EQ(out, "Raw data log off\n");
    RecordDataLogFile(ConfigDatabases{s.dir.Path()}, "cleared");
    EXPECT_EQ(s.Moxctl("log-file on --json", &out), 0) << out;
    // `m` holds iterators into `out`, so `out` must stay unchanged until the last use of `m`
    // below.
    ASSERT_TRUE(std::regex_search(out, m, std::regex("\"fileName\": \"(\\d{10}\\.log)\""))) << out;
    EXPECT_TRUE(std::filesystem::exists(s.dir.File(m[1])));
    Database db;
    ASSERT_TRUE(OpenDatabase(db, s.dir.File(kSharedDbName), DbAccess::ReadOnly));
    Cursor row;
    ASSERT_TRUE(OpenTable(db, row, "ACD_DATA_LOG_TABLE"));
    EXPECT_EQ(FieldText(row, "fileName"), m[1].str());
}

TEST(RequestServiceE2e, AbuseIsClosedAndLoggedWhileAnotherClientIsServed) {
    // The stall timeout is in milliseconds and the frame limit in data bytes, as the log texts
    // checked below show.
    RunningServer s("Request Stall Timeout=300\nRequest Frame Limit=1000\n");
    ExchangeClient healthy;
    ASSERT_EQ(ConnectExchange(healthy, "127.0.0.1", s.port), ExchangeStatus::Ok);
    // `result` starts at 9 so that a zero must come from the reply. The same connection is used
    // throughout, so a later success also proves that it was not dropped.
    auto ask = [&] {
        uint32_t result = 9;
        Bytes reply;
        return Exchange(healthy, 61, nullptr, 0, result, reply) == ExchangeStatus::Ok && result == 0;
    };
    ASSERT_TRUE(ask());

    // An oversized frame: refused as soon as its length has arrived.
    UniqueFd big = ConnectTcp("127.0.0.1", s.port, milliseconds(2000));
    Bytes header(8);
    // The length counts the four bytes of the request number as well: 1073741824 less 4 gives the
    // 1073741820 data bytes in the log.
    PutU32(header.data(), 1u << 30);
    PutU32(header.data() + 4, 51);
    ASSERT_TRUE(SendAll(big.Get(), header.data(), header.size(), milliseconds(1000)));
    // Half a frame, then silence.
    UniqueFd half = ConnectTcp("127.0.0.1", s.port, milliseconds(2000));
    Bytes part(8);
    // A length of 20 promises the request number and 16 data bytes, which are never sent; the
    // server has then received 8 bytes in all.
    PutU32(part.data(), 20);
    PutU32(part.data() + 4, 49);
    ASSERT_TRUE(SendAll(half.Get(), part.data(), part.size(), milliseconds(1000)));
    EXPECT_TRUE(ask());

    EXPECT_TRUE(s.LogHas("sent a request of 1073741820 data bytes, over the limit of 1000; connection closed"));
    EXPECT_TRUE(s.LogHas("sent 8 bytes of a frame and stalled for 300 ms; connection closed"));
    for (int fd : {big.Get(), half.Get()}) {
        ASSERT_GT(WaitReadable(fd, milliseconds(5000)), 0);
        uint8_t b[8];
        // Zero is an orderly close and -1 a reset; either will do, but a positive count would mean
        // the server had answered.
        EXPECT_LE(::recv(fd, b, sizeof b, 0), 0);
    }
    EXPECT_TRUE(ask());
}

TEST(RequestServiceE2e, FiveHundredConnectionsAtOnce) {
    // All the connections come from one address, so the limit per address is set above 500 to let
    // the overall limit of 100 be the one that refuses.
    RunningServer s("Request Connection Limit=100\nRequest Connections Per Address=1000\n");
    std::vector<UniqueFd> fds;
    // The descriptors stay open in the vector, so the connections pile up against the limit
    // instead of replacing one another.
    for (int i = 0; i < 500; ++i) fds.push_back(ConnectTcp("127.0.0.1", s.port, milliseconds(5000)));
    EXPECT_TRUE(s.LogHas("refused, 100 connections open"));
    // The connections within the limit are served, the others were closed.
    Bytes req;
    AppendFrame(req, 61, nullptr, 0);
    int answered = 0;
    for (auto& fd : fds) {
        // A refused connection may show itself at the connect, the send or the receive, so a
        // failure at any of these steps just leaves it uncounted.
        if (!fd.Valid() || !SendAll(fd.Get(), req.data(), req.size(), milliseconds(1000))) continue;
        if (WaitReadable(fd.Get(), milliseconds(5000)) <= 0) continue;
        uint8_t b[64];
        // Length and number alone take eight bytes; an answer carries a result too, so it must be
        // longer.
        if (::recv(fd.Get(), b, sizeof b, 0) > 8) ++answered;
    }
    EXPECT_EQ(answered, 100);
    // Closing the descriptors frees the places, but the server notices in its own time, so moxctl
    // is retried until it gets in.
    fds.clear();
    std::string out;
    EXPECT_TRUE(test::WaitUntil([&] { return s.Moxctl("version", &out) == 0; }, milliseconds(5000))) << out;
    EXPECT_TRUE(s.server->Running());
}

}  // namespace
}  // namespace mox
