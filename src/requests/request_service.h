// The request service as the server runs it: the exchange service on MOX Port with the
// dispatcher as its handler, on the request-service thread.
#pragma once

#include <memory>
#include <thread>

#include "core/log/logs.h"
#include "requests/exchange_service.h"
#include "requests/request_context.h"

namespace mox {

// How much lower the request service's connection threads run than the rest of the server
// (nice values): under a storm of live queries the link and the drain still get their cores.
inline constexpr int kRequestConnectionNice = 5;

struct RequestService {
    RequestService() = default;
    ~RequestService();  // stops the service, so no handler outlives what it works on
    RequestService(const RequestService&) = delete;
    RequestService& operator=(const RequestService&) = delete;

    std::unique_ptr<ExchangeService> exchange;
    std::thread thread;
};

// Binds the port of `options` and starts the request-service thread, which serves requests
// with Dispatch over `ctx` until StopRequestService. When the port cannot be bound the service
// does not run (a line in the server log, the UI log and on standard error says why) and false
// is returned; the server goes on without it.
bool StartRequestService(RequestService& service, RequestContext& ctx, Logs& logs, const ExchangeOptions& options);
// The port served, 0 when the service does not run.
uint16_t RequestServicePort(const RequestService& service);
// Ends the service and its threads. Not on a handler's thread.
void StopRequestService(RequestService& service);

// Writes a text to the process's standard output stream, whole, and flushes it.
void WriteStdout(const std::string& text);

}  // namespace mox
