// What the request operations work on: the live state (with its lock, clock and pending-record
// queue), and the hooks by which the server's other parts take part. The link, the UI thread
// and the wallboards fill the hooks at start-up; an empty hook makes its requests answer failure.
#pragma once

#include <functional>
#include <string>

#include "core/log/log_throttle.h"
#include "core/metrics/metric_types.h"
#include "live/live_state.h"
#include "requests/exchange_service.h"
#include "requests/request_names.h"

namespace mox {

// The CC lists a client can ask for through the configuration transfer.
enum class CcList { Agents, Lines, Queues };

struct RequestContext {
    explicit RequestContext(LiveState& l) : live(l) {}

    LiveState& live;
    // The program's version ("2.5.060"); empty when it is not known.
    std::string version;
    // The server's standard output stream (the failure text of a request goes there).
    std::function<void(const std::string&)> writeOut;

    // The link: whether it is up; and a list request, which empties the configuration
    // transfer list and flags the request for the link's next pass (false while the link is
    // down). Caller of askForList holds the live-state lock.
    std::function<bool()> isLinkUp;
    std::function<bool(CcList)> askForList;
    // The raw data log of the link: open (unless it runs) and give the running log's file
    // name; close.
    std::function<std::string()> openDataLog;
    std::function<void()> closeDataLog;
    // Has the UI thread write the raw data log's name into the data-log row, and returns when
    // it has (or has given up).
    std::function<void(const std::string&)> recordDataLogName;
    // The wallboard requests 24 to 35; their answer.
    std::function<int(RequestRecord&)> wallboardRequest;

    // For the metrics page: requests served per ID, and those answered with an error.
    struct Counts {
        std::array<StripedCounter, kRequestCount> perId;
        StripedCounter errors;
    } counts;
    // Paces the lines about changes refused to clients outside the admin list.
    LogThrottle changeRefusals;
};

// Writes " **** Function Failed ***" as one line to the context's output.
void WriteFunctionFailed(RequestContext& ctx);

// The request data from `offset` up to its first NUL (or its end); empty beyond the data.
std::string_view RequestText(const RequestRecord& rec, size_t offset, size_t maxLength = SIZE_MAX);
// Sets a reply of `size` zeroed bytes; nullptr when no buffer can be had.
uint8_t* SetReply(RequestRecord& rec, size_t size);
// Takes the reply back (a failure sends none); returns 1, the failure answer.
int ClearReply(RequestRecord& rec);

}  // namespace mox
