// Who may reach the real moxserver: the allow lists of the request service and the CC link,
// the admin list for changes, the cap per client address and the agent limit. Clients connect
// from chosen loopback addresses (127.0.0.x) by binding their socket's source address.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "link/slip.h"
#include "requests/exchange_client.h"
#include "running_server.h"
#include "support/logged_port.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

// A TCP connection to 127.0.0.1:port from `source`; invalid when the connect fails.
UniqueFd ConnectFrom(const std::string& source, uint16_t port) {
    UniqueFd fd = NewTcpSocket();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &sa.sin_addr);
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return UniqueFd();
    if (!ConnectSocket(fd.Get(), "127.0.0.1", port, milliseconds(5000))) return UniqueFd();
    return fd;
}

// True when the server closes the connection without a byte (a refusal).
bool ClosedByServer(int fd) {
    if (WaitReadable(fd, milliseconds(5000)) <= 0) return false;
    uint8_t b;
    return ::recv(fd, &b, 1, 0) <= 0;
}

struct Client {
    ExchangeClient c;
    // The server's answer to one request, or -1 when the connection failed.
    int Ask(uint32_t id, const std::string& data = "") {
        uint32_t result = 0;
        std::vector<uint8_t> reply;
        if (Exchange(c, id, data.data(), data.size(), result, reply) != ExchangeStatus::Ok) return -1;
        return static_cast<int>(result);
    }
};

Client From(const std::string& source, uint16_t port) {
    Client cl;
    cl.c.fd = ConnectFrom(source, port);
    return cl;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// "EditGroupName" for group 5: a configuration change.
std::string RenameGroup5() { return std::string("\x05") + "Renamed" + std::string(12, '\0'); }
// "RPCAddAgent": the name at 2..10, the number as text from 11.
std::string AddAgent(int number) {
    std::string body(25, '\0');
    body.replace(2, 4, "Name");
    std::string n = std::to_string(number);
    body.replace(11, n.size(), n);
    return body;
}

TEST(WhoMayConnect, TheRequestServiceServesItsListAndOnlyTheAdminListChanges) {
    RunningServer s("MOX Allow=127.0.0.2, 127.0.0.3\nMOX Admin Allow=127.0.0.2\n");
    UniqueFd stranger = ConnectFrom("127.0.0.4", s.port);
    ASSERT_TRUE(stranger.Valid());
    EXPECT_TRUE(ClosedByServer(stranger.Get()));
    UniqueFd again = ConnectFrom("127.0.0.4", s.port);
    EXPECT_TRUE(ClosedByServer(again.Get()));

    Client reader = From("127.0.0.3", s.port);
    EXPECT_EQ(reader.Ask(61), 0);               // a query
    EXPECT_EQ(reader.Ask(41, RenameGroup5()), 1);  // a change
    EXPECT_EQ(reader.Ask(46, std::string(55, '\0')), 1);  // a client-built record
    EXPECT_EQ(reader.Ask(61), 0);               // the connection goes on
    Client admin = From("127.0.0.2", s.port);
    EXPECT_EQ(admin.Ask(41, RenameGroup5()), 0);

    EXPECT_TRUE(s.LogHas("Request service: 127.0.0.3 refused request 41 (EditGroupName): the address is not in \"MOX Admin Allow\""));
    std::string log = s.dir.Read("mox.log");
    // One line a minute for each address.
    EXPECT_EQ(Count(log, "connection from 127.0.0.4 refused, the address is not in \"MOX Allow\""), 1u) << log;
    EXPECT_EQ(Count(log, "127.0.0.3 refused request"), 1u) << log;
    EXPECT_EQ(s.server->Stdout().find("takes requests from every address"), std::string::npos);
}

TEST(WhoMayConnect, OneAddressCannotTakeEveryConnection) {
    RunningServer s("Request Connections Per Address=3\n");
    std::vector<Client> hog;
    for (int i = 0; i < 3; ++i) {
        hog.push_back(From("127.0.0.5", s.port));
        ASSERT_EQ(hog.back().Ask(61), 0);
    }
    for (int i = 0; i < 2; ++i) {
        UniqueFd more = ConnectFrom("127.0.0.5", s.port);
        EXPECT_TRUE(ClosedByServer(more.Get()));
    }
    Client other = From("127.0.0.6", s.port);
    EXPECT_EQ(other.Ask(61), 0);
    EXPECT_TRUE(s.LogHas("connection from 127.0.0.5 refused, 3 connections open from that address"));
    EXPECT_EQ(Count(s.dir.Read("mox.log"), "connection from 127.0.0.5 refused"), 1u);
    // A closed connection makes room again.
    hog.pop_back();
    EXPECT_TRUE(test::WaitUntil([&] { return From("127.0.0.5", s.port).Ask(61) == 0; }, milliseconds(5000)));
    // Open to every address: the operator is told once, at start-up.
    EXPECT_EQ(Count(s.server->Stdout(), "The request service takes requests from every address"), 1u);
}

TEST(WhoMayConnect, TheCcLinkTakesOnlyItsListAndNamesASecondPeer) {
    RunningServer s("CC Allow=127.0.0.2\n");
    std::string port = test::WaitForLoggedPort(*s.server);
    ASSERT_FALSE(port.empty());
    const auto cs = static_cast<uint16_t>(std::stoi(port));
    UniqueFd stranger = ConnectFrom("127.0.0.3", cs);
    EXPECT_TRUE(ClosedByServer(stranger.Get()));
    EXPECT_TRUE(s.LogHas("CC link: connection from 127.0.0.3 refused, the address is not in \"CC Allow\""));

    UniqueFd cc = ConnectFrom("127.0.0.2", cs);
    ASSERT_TRUE(cc.Valid());
    Deframer d;
    std::string first;
    ASSERT_GT(WaitReadable(cc.Get(), milliseconds(5000)), 0);
    uint8_t buf[256];
    ssize_t n = ::recv(cc.Get(), buf, sizeof buf, 0);
    ASSERT_GT(n, 0);
    Deframe(d, buf, static_cast<size_t>(n), [&](std::string_view m) {
        if (first.empty()) first = m;
    });
    EXPECT_EQ(first, "RM=0");
    UniqueFd second = ConnectFrom("127.0.0.2", cs);
    EXPECT_TRUE(s.LogHas("CC link: a second connection from 127.0.0.2 while the CC at 127.0.0.2 is connected"));
}

TEST(WhoMayConnect, AnAddBeyondTheAgentLimitFails) {
    RunningServer s("Agent Limit=3\n");
    Client admin = From("127.0.0.1", s.port);
    for (int id : {201, 202, 203}) EXPECT_EQ(admin.Ask(43, AddAgent(id)), 0) << id;
    EXPECT_EQ(admin.Ask(43, AddAgent(204)), 1);
    EXPECT_EQ(admin.Ask(43, AddAgent(202)), 0);  // already there
    EXPECT_EQ(admin.Ask(48, AddAgent(201).substr(9)), 0);  // a delete makes room
    EXPECT_EQ(admin.Ask(43, AddAgent(204)), 0);
    EXPECT_TRUE(s.LogHas("Agent 204 not added: the agent list holds its limit of 3 agents"));
}

}  // namespace
}  // namespace mox
