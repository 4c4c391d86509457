/*
 * Runs blocking request-and-reply exchanges over one TCP connection. Exchange sends a whole frame,
 * then alternates between parsing `client.in` and receiving more until a reply is complete, so
 * ConnectExchange has to succeed first. A failed send, wait, receive or parse closes the
 * descriptor, and later calls answer Unreachable until the client connects again.
 */
#include "requests/exchange_client.h"

#include <cerrno>
#include <sys/socket.h>

#include "requests/exchange_protocol.h"

namespace mox {

const char* ExchangeStatusText(ExchangeStatus s) {
    switch (s) {
        case ExchangeStatus::Ok: return "ok";
        case ExchangeStatus::Unreachable: return "server unreachable";
        case ExchangeStatus::Dropped: return "connection closed by the server";
        case ExchangeStatus::TimedOut: return "no reply within the time-out";
        case ExchangeStatus::BadReply: return "malformed reply";
    }
    return "unknown";
}

ExchangeStatus ConnectExchange(ExchangeClient& client, const std::string& host, uint16_t port) {
    // Bytes left from an earlier connection would otherwise be parsed as the start of the first
    // reply.
    client.in.clear();
    client.fd = ConnectTcp(host, port, client.timeout);
    if (!client.fd.Valid()) return ExchangeStatus::Unreachable;
    SetNoDelay(client.fd.Get());
    return ExchangeStatus::Ok;
}

ExchangeStatus Exchange(ExchangeClient& client, uint32_t requestId, const void* data, size_t len, uint32_t& result,
                        std::vector<uint8_t>& reply) {
    if (!client.fd.Valid()) return ExchangeStatus::Unreachable;
    client.out.clear();
    AppendFrame(client.out, requestId, data, len);
    if (!SendAll(client.fd.Get(), client.out.data(), client.out.size(), client.timeout)) {
        client.fd.Reset();
        return errno == ETIMEDOUT ? ExchangeStatus::TimedOut : ExchangeStatus::Dropped;
    }
    for (;;) {
        FrameView frame;
        // Parsing comes before waiting, since bytes received beyond the previous reply stay in the
        // buffer.
        switch (PeekFrame(client.in.data(), client.in.size(), kMaxReplyData, frame)) {
            case FrameStatus::Complete:
                result = frame.word;
                // `frame.data` points into `client.in`, so the copy has to precede the erase.
                reply.assign(frame.data, frame.data + frame.dataLength);
                client.in.erase(client.in.begin(), client.in.begin() + static_cast<std::ptrdiff_t>(frame.frameBytes));
                return ExchangeStatus::Ok;
            case FrameStatus::Malformed:
            case FrameStatus::TooLong:
                client.fd.Reset();
                return ExchangeStatus::BadReply;
            case FrameStatus::Incomplete:
                break;
        }
        int r = WaitReadable(client.fd.Get(), client.timeout);
        if (r <= 0) {
            // Replies carry no request ID, so after a time-out the connection is closed: a late
            // reply would otherwise pass for the answer to the next request. The time-out starts
            // afresh with each wait, so a reply that arrives in pieces may take longer in total.
            client.fd.Reset();
            return r == 0 ? ExchangeStatus::TimedOut : ExchangeStatus::Dropped;
        }
        uint8_t chunk[8192];
        ssize_t n;
        do {
            n = ::recv(client.fd.Get(), chunk, sizeof chunk, 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            client.fd.Reset();
            return ExchangeStatus::Dropped;
        }
        client.in.insert(client.in.end(), chunk, chunk + n);
    }
}

}  // namespace mox
