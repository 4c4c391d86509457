// Talking to the request service for a moxctl command: the session, the requests whose reply
// is only their answer, and the helpers that build request bodies.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands.h"
#include "requests/exchange_client.h"
#include "requests/request_ids.h"

namespace mox::ctl {

using Bytes = std::vector<uint8_t>;

// The request's name ("RPCAddWallBoardMsg"); empty for an ID outside the table.
std::string RequestName(uint32_t id);

class Session {
public:
    // Ends the command with status 2 when the service cannot be reached.
    explicit Session(const GlobalOptions& g);
    // The server's answer (0 or 1) with the reply in `reply`; ends with status 2 when the
    // exchange breaks.
    uint32_t Ask(uint32_t id, const Bytes& data, Bytes& reply);
    // As Ask, but a failure ends the command with status 1 after `failureText`, or a message
    // naming the request when that is empty.
    Bytes AskOk(RequestId request, const Bytes& data = {}, const std::string& failureText = "");

private:
    bool json_;
    ExchangeClient client_;
};

// A request whose reply is only its answer. Success prints `done` (or "NAME: success") and,
// with --json, {"id", "name", "success"} with `details`; failure prints "NAME: failure" (and on
// standard error `why`, what the server refuses it for, when given), or the failure JSON, and
// ends with status 1.
void AskAndReport(const GlobalOptions& g, RequestId request, const Bytes& body, const std::string& done = "",
                  const std::string& why = "", const nlohmann::json& details = nlohmann::json::object());

// Copies a text into a request, NUL-terminated, growing the request when needed.
void PutText(Bytes& b, size_t at, const std::string& text);
// A text of at most `chars` characters (bytes: the server's texts are 8-bit).
CLI::Validator MaxChars(size_t chars);

}  // namespace mox::ctl
