// What the sender and the handshake threads share: their log lines, the fixed waits, the
// connect with its retry, and the counting of running threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/socket.h"
#include "wallboard/delivery.h"

namespace mox::delivery {

inline constexpr uint16_t kDefaultBoardPort = 3500;

// A line in the server log, when the delivery has one.
void Log(WallboardDelivery& d, const std::string& line);
// One of the exchanges' fixed waits.
void Pause(WallboardDelivery& d, std::chrono::milliseconds ms);
// The IP wallboard port as it is now.
uint16_t Port(WallboardDelivery& d);
// The error line "<prefix>: <step> IP Wallboard <address>: <system text>" for error number
// err ("No Error message" for 0); the thread's error number is cleared afterwards.
void LogSocketError(WallboardDelivery& d, const char* prefix, const char* step, const std::string& address, int err);

struct ConnectOutcome {
    enum Result { kConnected, kSocketFailed, kConnectFailed } result;
    int error;   // errno of the failed step
};
// A socket, then its connect to address and the IP wallboard port within the connect time-out;
// each step is tried once more after 250 ms.
ConnectOutcome Connect(WallboardDelivery& d, const std::string& address, UniqueFd& fd);

// Starts a counted thread on `work`; false when no thread could be started.
bool Spawn(WallboardDelivery& d, std::function<void()> work);

}  // namespace mox::delivery
