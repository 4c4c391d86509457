#include "requests/request_service.h"

#include <cstdio>

#include "core/crash/crash_translator.h"
#include "live/live_snapshot.h"
#include "requests/request_table.h"

namespace mox {

RequestService::~RequestService() { StopRequestService(*this); }

bool StartRequestService(RequestService& service, RequestContext& ctx, Logs& logs, const ExchangeOptions& options) {
    ExchangeOptions withIdle = options;
    // A connection that waits for its next request lets go of its copy of the live figures.
    withIdle.onIdle = [] { ReleasePublishedLive(); };
    // The workers answer what never waits; the rest goes to a connection's own thread.
    withIdle.answersAtOnce = [&ctx](uint32_t id) { return AnswersAtOnce(ctx, id); };
    service.exchange = std::make_unique<ExchangeService>(
        logs.server, [&ctx](RequestRecord& record) { return Dispatch(ctx, record); }, withIdle);
    if (!service.exchange->Listen()) {
        // The server runs on without its clients; the operator and whoever started it see why.
        const std::string& why = service.exchange->ListenFailure();
        AddUiLine(logs.ui, why);
        std::fprintf(stderr, "%s\n", why.c_str());
        std::fflush(stderr);
        service.exchange.reset();
        return false;
    }
    ExchangeService* exchange = service.exchange.get();
    service.thread = std::thread([exchange] {
        InstallCrashTranslator();
        exchange->Run();
    });
    return true;
}

uint16_t RequestServicePort(const RequestService& service) {
    return service.exchange ? service.exchange->Port() : 0;
}

void StopRequestService(RequestService& service) {
    if (!service.exchange) return;
    service.exchange->Stop();
    if (service.thread.joinable()) service.thread.join();
    service.exchange.reset();
}

void WriteStdout(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace mox
