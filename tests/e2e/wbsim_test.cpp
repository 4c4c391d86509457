// wbsim as a board maker's reference: what it draws from a packet, and which packets it
// rejects (and counts) for their layout or check byte.
#include <gtest/gtest.h>

#include "platform/socket.h"
#include "support/sim_board.h"
#include "support/temp_dir.h"
#include "wallboard/display_packet.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

// The ASSERTs need a void function and end only this helper, so the test runs on after a failed
// send. The connection lasts for one call: `c` closes it on return.
void SendBytes(uint16_t port, const std::string& bytes) {
    UniqueFd c = ConnectTcp("127.4.0.1", port, milliseconds(2000));
    ASSERT_TRUE(c.Valid());
    ASSERT_TRUE(SendAll(c.Get(), bytes.data(), bytes.size(), milliseconds(2000)));
}

TEST(Wbsim, DrawsTheScreenAndCountsBadPackets) {
    test::TempDir dir;
    auto board = test::StartSimBoard(WBSIM_BIN, dir.Path(), "127.4.0.1", 0);
    ASSERT_TRUE(board);
    // Two green cells, three yellow and two blinking red, seven of the row's sixteen; the sequence
    // after "AH" sounds the buzzer.
    std::string good = BuildDisplayPacket('C', "\x1b[2J\x1b[1;1H\x1b[32;40mQL\x1b[33;40m 7 \x1b[5;31;40mAH\x1b[y");
    std::string badCheck = good;
    // Flipping one bit of the last byte makes the check byte differ from the right one whatever
    // its value.
    badCheck.back() = static_cast<char>(badCheck.back() ^ 1);
    std::string badStart = good;
    badStart[0] = '\x42';
    std::string message = BuildDisplayPacket('D', "\x1b[2J\x1b[31;40m\x1b[0w\x1b[16xCalls waiting 3 ");
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"figures with colours, blinking and the buzzer", good, true},
        {"a wrong check byte", badCheck, false},
        {"a wrong start byte", badStart, false},
        {"a packet cut short", good.substr(0, 9), false},
        {"a scrolling message", message, true},
    };
    // One connection each, in turn, as the server sends them.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SendBytes(board->port, cases[i].bytes);
        // A rejected packet is recorded too, so waiting for i + 1 keeps packets[i] paired with
        // cases[i].
        ASSERT_TRUE(test::WaitUntil([&] { return board->Packets().size() == i + 1; }, milliseconds(5000)))
            << cases[i].name << "\n" << board->process->Stdout();
    }
    auto packets = board->Packets();
    // The default is the opposite of what is expected, so a packet without a "valid" field fails
    // in either case.
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(packets[i].value("valid", !cases[i].valid), cases[i].valid) << cases[i].name;
    const auto& figures = packets[0];
    EXPECT_EQ(figures["rows"][0], "QL 7 AH         ");
    // One letter a cell, with a dot where nothing was drawn.
    EXPECT_EQ(figures["colours"][0], "GGYYYRR.........");
    EXPECT_EQ(figures["blink"][0], "0000011000000000");
    EXPECT_TRUE(figures["buzzer"].get<bool>());
    EXPECT_EQ(packets.back()["message"], "Calls waiting 3 ");
    EXPECT_EQ(packets.back()["rows"][0], "Calls waiting 3 ");
    // The count runs on across connections: three of the five packets were bad.
    EXPECT_EQ(packets.back()["bad"], 3);
}

}  // namespace
}  // namespace mox
