// The client side of the request service: one connection, one request at a time. Used by
// moxctl, the tests and the benchmarks; knows nothing of the server.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/socket.h"

namespace mox {

struct ExchangeClient {
    UniqueFd fd;
    std::chrono::milliseconds timeout{5000};  // connect, send and each wait for the reply
    std::vector<uint8_t> in;                  // bytes received, not yet taken
    std::vector<uint8_t> out;                 // the frame being sent
};

enum class ExchangeStatus {
    Ok,
    Unreachable,  // no connection (refused, timed out, not connected)
    Dropped,      // the server closed the connection or the send failed
    TimedOut,     // no whole reply within the time-out
    BadReply,     // the reply frame is malformed or too long
};

const char* ExchangeStatusText(ExchangeStatus s);

// Connects to host:port. Unreachable on failure.
ExchangeStatus ConnectExchange(ExchangeClient& client, const std::string& host, uint16_t port);

// Sends one request and waits for its reply: `result` the server's answer (0 success, 1
// failure), `reply` the reply data.
ExchangeStatus Exchange(ExchangeClient& client, uint32_t requestId, const void* data, size_t len, uint32_t& result,
                        std::vector<uint8_t>& reply);

}  // namespace mox
