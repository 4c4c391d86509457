// The request table and the dispatcher, the request handler of the exchange service: it checks
// the ID and the request's length, clears the reply and calls the operation of the ID.
#pragma once

#include <array>
#include <cstdint>

#include "requests/exchange_service.h"
#include "requests/request_names.h"

namespace mox {

struct RequestContext;

// An operation answers 0 (success) or 1 (failure) and fills the reply of the record.
using RequestOperation = int (*)(RequestContext&, RequestRecord&);

struct RequestRow {
    RequestOperation operation = nullptr;  // none: the ID is accepted with an empty success
    int32_t minLength = 0;                 // request data bytes the operation needs
    // The operation changes the configuration, the live state or the wallboards, or queues a
    // record the client built: only clients of the admin list may send it.
    bool changes = false;
};

extern const std::array<RequestRow, kRequestCount> kRequestTable;

inline constexpr const char* kFunctionFailedText = " **** Function Failed ***";

// The request handler: 1 for an ID of 0 or 77 and above, and for a request shorter than its
// operation needs; 0 with no reply for an ID without an operation; 1 for a change from a
// client outside the admin list (a server-log line, at most one a minute for each address);
// otherwise the operation's answer. A failed operation writes " **** Function Failed ***" to
// the context's output.
int Dispatch(RequestContext& ctx, RequestRecord& record);

// Whether Dispatch answers a request of this ID without waiting for a lock or another thread:
// the refused IDs, those without an operation or without action, the version text, and the
// live queries once a copy of the live state is published (before that they may wait for the
// lock to make the first one).
bool AnswersAtOnce(const RequestContext& ctx, uint32_t requestId);

}  // namespace mox
