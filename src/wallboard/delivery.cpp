// Stand-in sender entry: hands every packet with a usable address to the capture, if any.
#include "wallboard/delivery.h"

#include <algorithm>
#include <string>

#include "wallboard/wallboard_model.h"

namespace mox {

void DeliverPacket(WallboardDelivery& delivery, WallboardTable& table, int board, std::string_view packet) {
    int bd = std::clamp(board, 1, kWallboardSlots) - 1;
    std::string_view address = table.slots[bd].address;
    if (address.empty() || address == "0.0.0.0") return;
    if (delivery.capture) delivery.capture(bd + 1, address, packet);
}

}  // namespace mox
