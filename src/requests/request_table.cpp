/*
 * Routes a numbered request to the function that carries it out, using one table row per ID that
 * holds the function, the fewest data bytes it accepts and whether it changes anything. Dispatch
 * reads a row in a fixed order: ID range, presence of an operation, length, permission to change,
 * and only then the call. After a successful change it publishes a new live snapshot, so that
 * queries answered from the published copy show the change. AnswersAtOnce reads the same table
 * beforehand, to tell the exchange service whether a request may run on a worker that must not
 * wait.
 */
#include "requests/request_table.h"

#include "live/live_snapshot.h"
#include "requests/change_requests.h"
#include "requests/live_queries.h"
#include "requests/request_ids.h"
#include "requests/request_context.h"
#include "platform/address_list.h"

namespace mox {

// Ties the last ID to the table size: 76 + 1 = 77. Adding an ID at the end without raising
// kRequestCount stops the build here.
static_assert(IdNumber(RequestId::NextConfigRecord) + 1 == kRequestCount);

namespace {
// Rows start out empty, and an ID not set below keeps a null operation, which Dispatch answers
// with success.
constexpr std::array<RequestRow, kRequestCount> BuildTable() {
    std::array<RequestRow, kRequestCount> t{};
    auto set = [&](RequestId id, RequestOperation op, int32_t minLength) { t[IdNumber(id)] = RequestRow{op, minLength}; };
    // Sets the third field too, which makes Dispatch demand mayChange before the call and publish
    // a snapshot after a success. A changing operation registered with `set` would get neither.
    auto change = [&](RequestId id, RequestOperation op, int32_t minLength) {
        t[IdNumber(id)] = RequestRow{op, minLength, true};
    };
    change(RequestId::ActivateGroup, ActivateGroupRequest, 18);
    change(RequestId::EnableLogFile, EnableLogFileRequest, 1);  // exactly 1: the operation checks
    change(RequestId::AddLine, AddLineRequest, 13);
    change(RequestId::EditLine, EditLineRequest, 13);
    change(RequestId::DeleteLine, DeleteLineRequest, 2);
    set(RequestId::ShutdownCs, AcceptedRequest, 0);
    set(RequestId::RestartCs, AcceptedRequest, 0);
    // The twelve wallboard IDs, 24 to 35, share one operation and differ here only in their
    // minimum length.
    change(RequestId::UpdateWallBoard, WallboardRequest, 79);
    change(RequestId::AddWallBoardMsg, WallboardRequest, 2);
    change(RequestId::DeleteWallBoardMsg, WallboardRequest, 1);
    change(RequestId::EditWallBoardMsg, WallboardRequest, 2);
    change(RequestId::SendAll, WallboardRequest, 1);
    change(RequestId::SendMsg, WallboardRequest, 2);
    change(RequestId::WallBoardCreateSchedule, WallboardRequest, 12);
    change(RequestId::WallBoardDeleteSchedule, WallboardRequest, 4);
    change(RequestId::WallBoardEditSchedule, WallboardRequest, 12);
    change(RequestId::WallBoardAddAlarm, WallboardRequest, 18);
    change(RequestId::WallBoardDeleteAlarm, WallboardRequest, 4);
    change(RequestId::WallBoardEditAlarm, WallboardRequest, 18);
    change(RequestId::SetGroupThreshold, SetGroupThresholdRequest, 27);
    change(RequestId::EditGroupName, EditGroupNameRequest, 19);
    change(RequestId::SetGroupMode, SetGroupModeRequest, 26);
    change(RequestId::AddAgent, AddAgentRequest, 25);
    change(RequestId::EditAgent, EditAgentRequest, 25);
    change(RequestId::EditSupervisorPassword, ClientRecordRequest, 55);
    change(RequestId::DeleteSupervisor, ClientRecordRequest, 55);
    change(RequestId::DeleteAgent, DeleteAgentRequest, 6);
    set(RequestId::GetGroupLineRealTimeDataInfo, GroupFiguresRequest, 1);
    set(RequestId::GetGroupAgentRealTimeDataInfo, GroupAgentsRequest, 1);
    set(RequestId::GetSysLineRealTimeDataInfo, SystemFiguresRequest, 0);
    set(RequestId::GetSysAgentRealTimeDataInfo, SystemAgentsRequest, 0);
    set(RequestId::GeneralStatus, GeneralStatusRequest, 22);
    change(RequestId::AddSupervisor, ClientRecordRequest, 55);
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
    // Must stay ahead of the array accesses below, since perId and kRequestTable have no element
    // 77 or above.
    if (record.requestId == IdNumber(RequestId::Min) || record.requestId >= kRequestCount) {
        ctx.counts.errors.Add();
        return 1;
    }
    ctx.counts.perId[record.requestId].Add();
    record.replyLength = 0;
    record.reply = nullptr;
    const RequestRow& row = kRequestTable[record.requestId];
    if (row.operation == nullptr) return 0;
    // Only a lower bound: EditGroupName with 18 bytes fails here, while 19 or more go on to the
    // operation.
    if (record.dataLength < row.minLength) {
        ctx.counts.errors.Add();
        return 1;
    }
    if (row.changes && !record.mayChange) {
        ctx.counts.errors.Add();
        std::string who = Ipv4Text(record.peerAddress);
        int heldBack = 0;
        // The error is counted for each refusal, even when the throttle holds back the log line.
        if (ctx.changeRefusals.Allow(who, ctx.live.clock.NowSeconds(), &heldBack))
            WriteServerLogF(ctx.live.logs.server,
                            "Request service: %s refused request %u (%s): the address is not in \"MOX Admin Allow\"; "
                            "%d more refused in the last minute",
                            who.c_str(), static_cast<unsigned>(record.requestId), std::string(kRequestNames[record.requestId]).c_str(), heldBack);
        return 1;
    }
    int result = row.operation(ctx, record);
    if (row.changes && result == 0) {
        // A client that reads what it just changed sees it, even while the link holds the lock.
        TimedLock lock(ctx.live.lock, wait::kLiveStateLink);
        // If the lock is not had in time, publishing is skipped and the client still gets 0,
        // because the change itself has succeeded.
        if (lock) PublishLiveSnapshot(ctx.live);
    }
    if (result == 1) {
        ctx.counts.errors.Add();
        WriteFunctionFailed(ctx);
    }
    return result;
}

bool AnswersAtOnce(const RequestContext& ctx, uint32_t requestId) {
    if (requestId == IdNumber(RequestId::Min) || requestId >= kRequestCount) return true;
    if (kRequestTable[requestId].operation == nullptr) return true;
    switch (static_cast<RequestId>(requestId)) {
        case RequestId::ShutdownCs:
        case RequestId::RestartCs:
        case RequestId::SerialPort:
        case RequestId::InitializationStatus:
        case RequestId::GeneralStatus:  // reads the published copy without waiting, or the live words
            return true;
        case RequestId::GetGroupLineRealTimeDataInfo:
        case RequestId::GetGroupAgentRealTimeDataInfo:
        case RequestId::GetSysLineRealTimeDataInfo:
        case RequestId::GetSysAgentRealTimeDataInfo:
            return ctx.live.snapshots->current.load(std::memory_order_acquire) != nullptr;
        // Covers the changes, which may wait for the live-state lock in Dispatch, and the
        // configuration requests 73 to 76. A newly added operation lands here until it is listed
        // above.
        default:
            return false;
    }
}

}  // namespace mox
