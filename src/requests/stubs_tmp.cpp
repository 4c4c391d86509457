/*
 * Gives the operations named in the request table, except InitializationStatusRequest, a body that
 * answers 1 and leaves the record alone, so Dispatch counts each call as a failure.
 */
#include "requests/change_requests.h"
#include "requests/live_queries.h"
namespace mox {
// The signature must stay that of RequestOperation, or the table cannot hold the function.
#define STUB(n) int n(RequestContext&, RequestRecord&) { return 1; }
STUB(GroupFiguresRequest) STUB(GroupAgentsRequest) STUB(SystemFiguresRequest) STUB(SystemAgentsRequest)
STUB(GeneralStatusRequest) STUB(AgentConfigRequest) STUB(LineConfigRequest)
STUB(QueueConfigRequest) STUB(ConfigTransferRequest)
STUB(ActivateGroupRequest) STUB(EnableLogFileRequest) STUB(AddLineRequest) STUB(EditLineRequest) STUB(DeleteLineRequest)
STUB(AcceptedRequest) STUB(WallboardRequest) STUB(SetGroupThresholdRequest) STUB(EditGroupNameRequest) STUB(SetGroupModeRequest)
STUB(AddAgentRequest) STUB(EditAgentRequest) STUB(ClientRecordRequest) STUB(DeleteAgentRequest)
}
