#include "requests/request_table.h"

#include "requests/change_requests.h"
#include "requests/live_queries.h"
#include "requests/request_context.h"

namespace mox {

namespace {
constexpr std::array<RequestRow, kRequestCount> BuildTable() {
    std::array<RequestRow, kRequestCount> t{};
    auto set = [&](uint32_t id, RequestOperation op, int32_t minLength) { t[id] = RequestRow{op, minLength}; };
    set(2, ActivateGroupRequest, 18);
    set(7, EnableLogFileRequest, 1);  // exactly 1: the operation checks
    set(14, AddLineRequest, 13);
    set(15, EditLineRequest, 13);
    set(16, DeleteLineRequest, 2);
    set(18, AcceptedRequest, 0);
    set(19, AcceptedRequest, 0);
    set(24, WallboardRequest, 79);
    set(25, WallboardRequest, 2);
    set(26, WallboardRequest, 1);
    set(27, WallboardRequest, 2);
    set(28, WallboardRequest, 1);
    set(29, WallboardRequest, 2);
    set(30, WallboardRequest, 12);
    set(31, WallboardRequest, 4);
    set(32, WallboardRequest, 12);
    set(33, WallboardRequest, 18);
    set(34, WallboardRequest, 4);
    set(35, WallboardRequest, 18);
    set(37, SetGroupThresholdRequest, 27);
    set(41, EditGroupNameRequest, 19);
    set(42, SetGroupModeRequest, 26);
    set(43, AddAgentRequest, 25);
    set(44, EditAgentRequest, 25);
    set(46, ClientRecordRequest, 55);
    set(47, ClientRecordRequest, 55);
    set(48, DeleteAgentRequest, 6);
    set(49, GroupFiguresRequest, 1);
    set(50, GroupAgentsRequest, 1);
    set(51, SystemFiguresRequest, 0);
    set(52, SystemAgentsRequest, 0);
    set(53, GeneralStatusRequest, 22);
    set(59, ClientRecordRequest, 55);
    set(61, InitializationStatusRequest, 0);
    set(72, AcceptedRequest, 6);
    set(73, AgentConfigRequest, 0);
    set(74, LineConfigRequest, 0);
    set(75, QueueConfigRequest, 0);
    set(76, ConfigTransferRequest, 0);
    return t;
}
}  // namespace

const std::array<RequestRow, kRequestCount> kRequestTable = BuildTable();

int Dispatch(RequestContext& ctx, RequestRecord& record) {
    if (record.requestId == 0 || record.requestId >= kRequestCount) return 1;
    record.replyLength = 0;
    record.reply = nullptr;
    const RequestRow& row = kRequestTable[record.requestId];
    if (row.operation == nullptr) return 0;
    if (record.dataLength < row.minLength) return 1;
    int result = row.operation(ctx, record);
    if (result == 1) WriteFunctionFailed(ctx);
    return result;
}

}  // namespace mox
