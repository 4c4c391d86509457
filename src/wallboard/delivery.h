// The hand-over of display packets to the IP wallboards, and the per-board handshake fields.
//
// The screens side (SendScreen, BlankAllWallboards) ends every packet with DeliverPacket; the
// delivery side opens the connections, runs the once-a-minute ID/Auth handshake and logs every
// send. The handshake fields of all boards are guarded by the Authenticate Mutex
// (WallboardTable::authenticate, named kAuthenticateLockName); every read or change of them
// holds it.
#pragma once

#include <functional>
#include <string_view>

namespace mox {

// Handshake state of one board, embedded in its WallboardRecord.
struct BoardHandshake {
    int idState = 0;         // 0 unknown (send the ID request), 1 accepted, -1 given up or refused
    int noResponse = 0;      // consecutive missing replies to the ID request
    int expectedAnswer = 0;  // index of the answer expected to the current Auth challenge
};

struct WallboardTable;

// The server owns one delivery for the whole run; every test builds its own.
struct WallboardDelivery {
    // When set, each packet is handed here (after the send line is logged) instead of to a
    // sender thread: tests and tools capture the packets without sockets.
    std::function<void(int board, std::string_view address, std::string_view packet)> capture;
};

// The sender entry. board is 1..16 (below 1 counts as 1, above 16 as 16). The caller holds
// that board's lock (WallboardTable::boardLock), so the slot's group and address may be read
// directly; the handshake fields are read under table.authenticate. An address that is empty
// or "0.0.0.0" gets nothing. Never blocks on the network: the packet is copied and sent from
// elsewhere.
void DeliverPacket(WallboardDelivery& delivery, WallboardTable& table, int board, std::string_view packet);

}  // namespace mox
