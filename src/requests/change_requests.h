// The change requests: configuration changes that clients tell the server about. Each checks
// its input and its lock before it changes anything, and answers 0 (success) or 1 (failure).
#pragma once

#include "requests/exchange_service.h"

namespace mox {

struct RequestContext;

int ActivateGroupRequest(RequestContext& ctx, RequestRecord& rec);      // 2
int EnableLogFileRequest(RequestContext& ctx, RequestRecord& rec);      // 7
int AddLineRequest(RequestContext& ctx, RequestRecord& rec);            // 14
int EditLineRequest(RequestContext& ctx, RequestRecord& rec);           // 15
int DeleteLineRequest(RequestContext& ctx, RequestRecord& rec);         // 16
int AcceptedRequest(RequestContext& ctx, RequestRecord& rec);           // 18, 19, 72: no action
int WallboardRequest(RequestContext& ctx, RequestRecord& rec);          // 24..35
int SetGroupThresholdRequest(RequestContext& ctx, RequestRecord& rec);  // 37
int EditGroupNameRequest(RequestContext& ctx, RequestRecord& rec);      // 41
int SetGroupModeRequest(RequestContext& ctx, RequestRecord& rec);       // 42
int AddAgentRequest(RequestContext& ctx, RequestRecord& rec);           // 43
int EditAgentRequest(RequestContext& ctx, RequestRecord& rec);          // 44
int ClientRecordRequest(RequestContext& ctx, RequestRecord& rec);       // 46, 47, 59
int DeleteAgentRequest(RequestContext& ctx, RequestRecord& rec);        // 48

}  // namespace mox
