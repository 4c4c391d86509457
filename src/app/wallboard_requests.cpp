/*
 * Picks the wallboard operation that belongs to a request ID and passes it the request's body and
 * length, returning the operation's own result.
 */
#include "app/wallboard_requests.h"

#include "requests/request_ids.h"
#include "wallboard/wallboard_operations.h"

namespace mox {

int RunWallboardRequest(Wallboards& wb, const RequestRecord& rec) {
    using Op = WallboardOperation;
    Op op;
    switch (static_cast<RequestId>(rec.requestId)) {
        case RequestId::UpdateWallBoard: op = Op::UpdateWallboard; break;
        case RequestId::AddWallBoardMsg: op = Op::AddMessage; break;
        case RequestId::DeleteWallBoardMsg: op = Op::DeleteMessage; break;
        case RequestId::EditWallBoardMsg: op = Op::EditMessage; break;
        case RequestId::SendAll: op = Op::SendMessageToAll; break;
        case RequestId::SendMsg: op = Op::SendMessageToGroup; break;
        case RequestId::WallBoardCreateSchedule: op = Op::CreateSchedule; break;
        case RequestId::WallBoardDeleteSchedule: op = Op::DeleteSchedule; break;
        case RequestId::WallBoardEditSchedule: op = Op::EditSchedule; break;
        case RequestId::WallBoardAddAlarm: op = Op::AddAlarm; break;
        case RequestId::WallBoardDeleteAlarm: op = Op::DeleteAlarm; break;
        case RequestId::WallBoardEditAlarm: op = Op::EditAlarm; break;
        default: return 1;
    }
    // Checked while the length is still signed: -1 cast to size_t would become the largest value
    // that type holds.
    if (rec.dataLength < 0) return 1;
    // Four arguments select the overload that takes an operation, so this is not a recursive call.
    return RunWallboardRequest(wb, op, rec.data, static_cast<size_t>(rec.dataLength));
}

}  // namespace mox
