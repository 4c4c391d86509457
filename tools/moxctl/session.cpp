/*
 * Runs one request per command against the request service and turns each outcome into text or
 * JSON and an exit status. Building a Session connects, Ask sends one request and separates a
 * broken exchange (status 2) from the server's own answer, and AskOk and AskAndReport treat any
 * answer but success as status 1. PutText and MaxChars serve the callers that build the request
 * bodies: the second limits a text while the command line is parsed, the first writes it.
 */
#include "session.h"

#include <cstdio>
#include <cstring>

#include "outcome.h"
#include "requests/exchange_protocol.h"
#include "requests/request_names.h"

namespace mox::ctl {

std::string RequestName(uint32_t id) { return id < kRequestCount ? std::string(kRequestNames[id]) : ""; }

// The timeout is set before the connection is made, so it is in place from the first use of the
// client.
Session::Session(const GlobalOptions& g) : json_(g.json) {
    client_.timeout = std::chrono::milliseconds(g.timeoutMs);
    if (ConnectExchange(client_, g.host, g.port) != ExchangeStatus::Ok)
        Fail(json_, kExitUnreachable, "cannot reach the request service at " + g.host + ":" + std::to_string(g.port),
             {{"host", g.host}, {"port", g.port}});
}

uint32_t Session::Ask(uint32_t id, const Bytes& data, Bytes& reply) {
    uint32_t result = 1;
    ExchangeStatus s = Exchange(client_, id, data.data(), data.size(), result, reply);
    if (s != ExchangeStatus::Ok)
        Fail(json_, kExitUnreachable, "request " + std::to_string(id) + ": " + ExchangeStatusText(s),
             {{"id", id}, {"name", RequestName(id)}});
    return result;
}

Bytes Session::AskOk(RequestId request, const Bytes& data, const std::string& failureText) {
    const uint32_t id = IdNumber(request);
    Bytes reply;
    if (Ask(id, data, reply) != kReplySuccess)
        Fail(json_, kExitFailure,
             failureText.empty() ? "the server answered failure to " + RequestName(id) + " (ID " + std::to_string(id) + ")"
                                 : failureText,
             {{"id", id}, {"name", RequestName(id)}});
    return reply;
}

void AskAndReport(const GlobalOptions& g, RequestId request, const Bytes& body, const std::string& done,
                  const std::string& why, const nlohmann::json& details) {
    const uint32_t id = IdNumber(request);
    Session s(g);
    Bytes reply;
    const bool ok = s.Ask(id, body, reply) == kReplySuccess;
    const std::string name = RequestName(id);
    nlohmann::json j{{"id", id}, {"name", name}, {"success", ok}};
    // A detail with the key id, name or success would replace the value set above.
    for (const auto& [key, value] : details.items()) j[key] = value;
    if (!ok) {
        const std::string message = "the server answered failure to " + name + (why.empty() ? "" : ": " + why);
        if (g.json) Fail(true, kExitFailure, message, j);
        std::printf("%s: failure\n", name.c_str());
        // Flushed so that the result line comes before the message on standard error when both go
        // to the same place.
        std::fflush(stdout);
        if (!why.empty()) std::fprintf(stderr, "moxctl: %s\n", message.c_str());
        Exit(kExitFailure);
    }
    if (g.json)
        PrintJson(j);
    else if (!done.empty())
        std::printf("%s\n", done.c_str());
    else
        std::printf("%s: success\n", name.c_str());
}

void PutText(Bytes& b, size_t at, const std::string& text) {
    // The extra byte is the NUL: a text of 5 at offset 1 needs 7 bytes. A buffer that is long
    // enough keeps its size.
    if (b.size() < at + text.size() + 1) b.resize(at + text.size() + 1, 0);
    std::memcpy(b.data() + at, text.data(), text.size());
    b[at + text.size()] = 0;
}

CLI::Validator MaxChars(size_t chars) {
    return CLI::Validator(
        [chars](std::string& text) -> std::string {
            // An empty result means the text is accepted.
            if (text.size() <= chars) return {};
            return "\"" + text + "\" has " + std::to_string(text.size()) + " characters; the field holds at most " +
                   std::to_string(chars);
        },
        "TEXT:at most " + std::to_string(chars) + " characters");
}

}  // namespace mox::ctl
