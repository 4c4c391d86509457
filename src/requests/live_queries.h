// The live-data queries: replies built from the live state and the server's own status.
// Each answers 0 (success) or 1 (failure) and leaves its reply in the record.
#pragma once

#include "requests/exchange_service.h"

namespace mox {

struct RequestContext;

int GroupFiguresRequest(RequestContext& ctx, RequestRecord& rec);          // 49: one group, 52 bytes
int GroupAgentsRequest(RequestContext& ctx, RequestRecord& rec);           // 50: agents of one group
int SystemFiguresRequest(RequestContext& ctx, RequestRecord& rec);         // 51: groups 1..50
int SystemAgentsRequest(RequestContext& ctx, RequestRecord& rec);          // 52: all agents
int GeneralStatusRequest(RequestContext& ctx, RequestRecord& rec);         // 53: clock and staffed groups
int InitializationStatusRequest(RequestContext& ctx, RequestRecord& rec);  // 61: "OK Version %s\n"
int AgentConfigRequest(RequestContext& ctx, RequestRecord& rec);           // 73: ask the CC for its agents
int LineConfigRequest(RequestContext& ctx, RequestRecord& rec);            // 74: ... its lines
int QueueConfigRequest(RequestContext& ctx, RequestRecord& rec);           // 75: ... its queues
int ConfigTransferRequest(RequestContext& ctx, RequestRecord& rec);        // 76: the next entry received

}  // namespace mox
