// A CC whose connection drops in the middle of a record: what it left is dropped with the
// connection (and logged with its length), never joined to the next connection's first record,
// which the CC sends whole again.
#include <csignal>
#include <gtest/gtest.h>

#include "faults/fault_support.h"
#include "link/slip.h"
#include "platform/clock.h"
#include "platform/socket.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

TEST(Faults, ARecordCutByADroppedConnectionIsDroppedNotJoined) {
    test::FaultRig rig;
    ASSERT_TRUE(rig.Start());
    const uint16_t port = static_cast<uint16_t>(std::stoi(rig.port));
    const std::string stamp = FormatLocalTime(std::time(nullptr), "%d/%m/%Y,%H:%M:%S");
    const std::string signIn = "1," + stamp + ",101,1,1,2101";
    {
        UniqueFd cc = ConnectTcp("127.0.0.1", port, milliseconds(5000));
        ASSERT_TRUE(cc.Valid());
        ASSERT_TRUE(test::WaitUntil([&] { return rig.ServerOut().find("Connection Established.") != std::string::npos; },
                                    milliseconds(10000)));
        // Half of a sign-in, no END: the connection goes before the rest.
        const std::string half = signIn.substr(0, 12);
        ASSERT_TRUE(SendAll(cc.Get(), half.data(), half.size(), milliseconds(1000)));
    }
    ASSERT_TRUE(test::WaitUntil([&] { return rig.ServerOut().find("Accepting ...", rig.ServerOut().find("Socket connection dropped")) != std::string::npos; },
                                milliseconds(10000)))
        << rig.ServerOut();
    UniqueFd cc = ConnectTcp("127.0.0.1", port, milliseconds(5000));
    ASSERT_TRUE(cc.Valid());
    const std::string whole = EncodeMessage(signIn);
    ASSERT_TRUE(SendAll(cc.Get(), whole.data(), whole.size(), milliseconds(1000)));
    ASSERT_TRUE(test::WaitUntil([&] { return rig.ServerOut().find("Call Info( SIGNIN_AGENT ) > Success") != std::string::npos; },
                                milliseconds(10000)))
        << rig.ServerOut();
    rig.server->Signal(SIGTERM);
    EXPECT_EQ(rig.server->Wait(milliseconds(30000)), 0);
    const std::string log = rig.dir.Read("mox.log");
    EXPECT_NE(log.find("A record cut short by the dropped connection is dropped (12 bytes)"), std::string::npos) << log;
    EXPECT_EQ(log.find("Bad Packet"), std::string::npos) << log;
}

}  // namespace
}  // namespace mox
