/*
 * Exercises the TCP helpers over real loopback sockets, and the mapping from errno values to
 * Winsock codes. Listeners bind to port 0 and the tests read the chosen port back with LocalPort,
 * so none depends on a fixed port being free.
 */
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/socket.h"

namespace mox {
namespace {

TEST(Socket, WinsockCodesOfTheLinkEventTable) {
    struct Case { int err; int code; } cases[] = {
        {0, 0}, {ECONNRESET, 10054}, {EADDRINUSE, 10048}, {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060},
        {EAGAIN, 10035}, {ENOTCONN, 10057}, {ECONNABORTED, 10053}, {EINTR, 10004}, {EACCES, 10013},
    };
    for (auto c : cases) EXPECT_EQ(WinsockCode(c.err), c.code) << c.err;
}

TEST(Socket, LoopbackListenConnectSend) {
    auto lfd = ListenTcp("127.0.0.1", 0, 4);
    ASSERT_TRUE(lfd.Valid());
    uint16_t port = LocalPort(lfd.Get());
    ASSERT_NE(port, 0);
    auto client = ConnectTcp("127.0.0.1", port, std::chrono::milliseconds(1000));
    ASSERT_TRUE(client.Valid());
    std::string peer;
    // The connect above succeeds before this accept because the kernel completes the handshake
    // into the listen backlog.
    auto conn = AcceptTcp(lfd.Get(), &peer);
    ASSERT_TRUE(conn.Valid());
    EXPECT_EQ(peer.rfind("127.0.0.1:", 0), 0u);
    ASSERT_TRUE(SendAll(client.Get(), "hello", 5, std::chrono::milliseconds(1000)));
    ASSERT_EQ(WaitReadable(conn.Get(), std::chrono::milliseconds(1000)), 1);
    // Eight zeroed bytes leave a terminator after the five received, which EXPECT_STREQ needs.
    char buf[8] = {};
    EXPECT_EQ(::recv(conn.Get(), buf, sizeof buf, 0), 5);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(WaitReadable(conn.Get(), std::chrono::milliseconds(0)), 0);
}

TEST(Socket, BindOnAPortInUseFailsWithAddressInUse) {
    auto a = ListenTcp("127.0.0.1", 0, 4);
    ASSERT_TRUE(a.Valid());
    const char* stage = nullptr;
    auto b = ListenTcp("127.0.0.1", LocalPort(a.Get()), 4, &stage);
    EXPECT_FALSE(b.Valid());
    EXPECT_EQ(WinsockCode(errno), 10048);
    EXPECT_STREQ(stage, "bind");
}

TEST(Socket, ConnectToAClosedPortIsRefused) {
    auto a = ListenTcp("127.0.0.1", 0, 4);
    uint16_t port = LocalPort(a.Get());
    // Closing the listener gives up the port number just learned, so the connect finds nobody
    // listening there.
    a.Reset();
    auto c = ConnectTcp("127.0.0.1", port, std::chrono::milliseconds(1000));
    EXPECT_FALSE(c.Valid());
    EXPECT_EQ(WinsockCode(errno), 10061);
}

}  // namespace
}  // namespace mox
