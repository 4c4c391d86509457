/*
 * Sends packets through DeliverPacket with a capture callback in place and checks which of them
 * arrive, for which board and address. Board numbers start at 1 while table slots start at 0, so
 * board 16 reads slot 15.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "wallboard/delivery.h"
#include "wallboard/wallboard_model.h"

namespace mox {
namespace {

TEST(DeliverySeam, PacketsWithUsableAddressReachTheCaptureOnly) {
    WallboardTable table;
    std::strcpy(table.slots[0].address, "127.0.0.11");
    std::strcpy(table.slots[1].address, "0.0.0.0");
    std::strcpy(table.slots[15].address, "127.0.0.26");
    WallboardDelivery delivery;
    std::vector<std::pair<int, std::string>> got;
    delivery.capture = [&](int board, std::string_view address, std::string_view packet) {
        // The address and packet come as views, so they are copied into strings that outlast the
        // call.
        got.emplace_back(board, std::string(address) + "|" + std::string(packet));
    };
    DeliverPacket(delivery, table, 1, "a");
    DeliverPacket(delivery, table, 2, "b");    // 0.0.0.0 gets nothing
    DeliverPacket(delivery, table, 3, "c");    // no address
    DeliverPacket(delivery, table, 40, "d");   // above 16 counts as 16
    DeliverPacket(delivery, table, -3, "e");   // below 1 counts as 1
    // Five sends less the two without a usable address leave three, in sending order.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (std::pair<int, std::string>{1, "127.0.0.11|a"}));
    EXPECT_EQ(got[1], (std::pair<int, std::string>{16, "127.0.0.26|d"}));
    EXPECT_EQ(got[2], (std::pair<int, std::string>{1, "127.0.0.11|e"}));
}

}  // namespace
}  // namespace mox
