#include "requests/request_table.h"

#include "requests/change_requests.h"
#include "requests/live_queries.h"
#include "requests/request_ids.h"
#include "requests/request_context.h"

namespace mox {

static_assert(IdNumber(RequestId::NextConfigRecord) + 1 == kRequestCount);

namespace {
constexpr std::array<RequestRow, kRequestCount> BuildTable() {
    std::array<RequestRow, kRequestCount> t{};
    auto set = [&](RequestId id, RequestOperation op, int32_t minLength) { t[IdNumber(id)] = RequestRow{op, minLength}; };
    set(RequestId::ActivateGroup, ActivateGroupRequest, 18);
    set(RequestId::EnableLogFile, EnableLogFileRequest, 1);  // exactly 1: the operation checks
    set(RequestId::AddLine, AddLineRequest, 13);
    set(RequestId::EditLine, EditLineRequest, 13);
    set(RequestId::DeleteLine, DeleteLineRequest, 2);
    set(RequestId::ShutdownCs, AcceptedRequest, 0);
    set(RequestId::RestartCs, AcceptedRequest, 0);
    set(RequestId::UpdateWallBoard, WallboardRequest, 79);
    set(RequestId::AddWallBoardMsg, WallboardRequest, 2);
    set(RequestId::DeleteWallBoardMsg, WallboardRequest, 1);
    set(RequestId::EditWallBoardMsg, WallboardRequest, 2);
    set(RequestId::SendAll, WallboardRequest, 1);
    set(RequestId::SendMsg, WallboardRequest, 2);
    set(RequestId::WallBoardCreateSchedule, WallboardRequest, 12);
    set(RequestId::WallBoardDeleteSchedule, WallboardRequest, 4);
    set(RequestId::WallBoardEditSchedule, WallboardRequest, 12);
    set(RequestId::WallBoardAddAlarm, WallboardRequest, 18);
    set(RequestId::WallBoardDeleteAlarm, WallboardRequest, 4);
    set(RequestId::WallBoardEditAlarm, WallboardRequest, 18);
    set(RequestId::SetGroupThreshold, SetGroupThresholdRequest, 27);
    set(RequestId::EditGroupName, EditGroupNameRequest, 19);
    set(RequestId::SetGroupMode, SetGroupModeRequest, 26);
    set(RequestId::AddAgent, AddAgentRequest, 25);
    set(RequestId::EditAgent, EditAgentRequest, 25);
    set(RequestId::EditSupervisorPassword, ClientRecordRequest, 55);
    set(RequestId::DeleteSupervisor, ClientRecordRequest, 55);
    set(RequestId::DeleteAgent, DeleteAgentRequest, 6);
    set(RequestId::GetGroupLineRealTimeDataInfo, GroupFiguresRequest, 1);
    set(RequestId::GetGroupAgentRealTimeDataInfo, GroupAgentsRequest, 1);
    set(RequestId::GetSysLineRealTimeDataInfo, SystemFiguresRequest, 0);
    set(RequestId::GetSysAgentRealTimeDataInfo, SystemAgentsRequest, 0);
    set(RequestId::GeneralStatus, GeneralStatusRequest, 22);
    set(RequestId::AddSupervisor, ClientRecordRequest, 55);
    set(RequestId::InitializationStatus, InitializationStatusRequest, 0);
    set(RequestId::SerialPort, AcceptedRequest, 6);
    set(RequestId::AskAgentConfig, AgentConfigRequest, 0);
    set(RequestId::AskLineConfig, LineConfigRequest, 0);
    set(RequestId::AskQueueConfig, QueueConfigRequest, 0);
    set(RequestId::NextConfigRecord, ConfigTransferRequest, 0);
    return t;
}
}  // namespace

const std::array<RequestRow, kRequestCount> kRequestTable = BuildTable();

int Dispatch(RequestContext& ctx, RequestRecord& record) {
    if (record.requestId == IdNumber(RequestId::Min) || record.requestId >= kRequestCount) {
        ctx.counts.errors.Add();
        return 1;
    }
    ctx.counts.perId[record.requestId].Add();
    record.replyLength = 0;
    record.reply = nullptr;
    const RequestRow& row = kRequestTable[record.requestId];
    if (row.operation == nullptr) return 0;
    if (record.dataLength < row.minLength) {
        ctx.counts.errors.Add();
        return 1;
    }
    int result = row.operation(ctx, record);
    if (result == 1) {
        ctx.counts.errors.Add();
        WriteFunctionFailed(ctx);
    }
    return result;
}

}  // namespace mox
