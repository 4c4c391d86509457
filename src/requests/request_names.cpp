/*
 * Turns request IDs into names and names back into IDs over one table. An ID indexes straight into
 * its row, which is how Dispatch gets the name for its refusal line, while a name is found by
 * walking the rows from ID 0.
 */
#include "requests/request_names.h"

namespace mox {

// The number after each row is the ID of its first name, so "RPCShutdownCS", third in the row
// marked 16, is ID 18. A name left out would still compile: the later names would slide down one
// ID and the last row would become empty.
const std::array<std::string_view, kRequestCount> kRequestNames = {
    "Min", "RPCSetFeatureCode", "RPCActivateGroup", "RPCDeactivateGroup",  // 0
    "RPCActivateLineGroup", "RPCEditLineSubGroupName", "RPCActivateAgentGroup", "RPCEnableLogFile",  // 4
    "RPCSetAgentGroup", "RPCEditAgentSubGroupName", "RPCSetDefaultLineGroup", "RPCActivateZTL",  // 8
    "RPCDeactivateZTL", "RPCActivateExternalRouting", "RPCAddline", "RPCEditline",  // 12
    "RPCDeleteline", "RPCSetGeneralInfo", "RPCShutdownCS", "RPCRestartCS",  // 16
    "RPCSetInterGroupOverflow", "RPCAddAccountCode", "RPCEditAccountCode", "RPCDeleteAccountCode",  // 20
    "RPCUpdateWallBoard", "RPCAddWallBoardMsg", "DeleteWallBoardMsg", "EditWallBoardMsg",  // 24
    "sendAll", "SendMsg", "WallBoardCreateSchedule", "WallBoardDeleteSchedule",  // 28
    "WallBoardEditSchedule", "WallBoardAddAlarm", "WallBoardDeleteAlarm", "WallBoardEditAlarm",  // 32
    "EditZTLMainNode", "SetGroupThreshold", "SetDayToNightModeSchedule", "SynClock",  // 36
    "RPCSetLineGroup", "EditGroupName", "SetGroupMode", "RPCAddAgent",  // 40
    "RPCEditAgent", "RPCEditGroupSupervisor", "RPCEditSupervisorPassword", "RPCDeleteSupervisor",  // 44
    "RPCDeleteAgent", "RPCGetGroupLineRealTimeDataInfo", "RPCGetGroupAgentRealTimeDataInfo", "RPCGetSysLineRealTimeDataInfo",  // 48
    "RPCGetSysAgentRealTimeDataInfo", "RPCGeneralStatus", "", "RPCSetUpgrade",  // 52
    "RPCLineDiagnostic", "RPCAgentDiagnostic", "RPCCdnDiagnostic", "RPCAddSupervisor",  // 56
    "RPCGetAnnouncement", "RPCInitializationStatus", "RPCSetEscapeDigit", "RPCSetZTLHoliday",  // 60
    "RPCEditZTLAnnouncement", "RPCEditZTLSchedule", "RPCZTLEditRoute", "RPCAddZTLNode",  // 64
    "RPCEditZTLNode", "RPCDeleteZTLNode", "RPCSendWBSummary", "RPCSendMOXAddress",  // 68
    "FuncID_RPCSerialPort", "FuncID_RPCVireoMISThreshold", "RPCAgentConfigDataRequest", "RPCLIneConfigDataRequest",  // 72
    "RPCQueueConfigDataRequest",  // 76
};

std::optional<uint32_t> RequestIdByName(std::string_view name) {
    // Without this test an empty name would match the reserved ID 54.
    if (name.empty()) return std::nullopt;
    // "Min" is found too and gives 0, an ID that Dispatch refuses.
    for (uint32_t id = 0; id < kRequestCount; ++id)
        if (kRequestNames[id] == name) return id;
    return std::nullopt;
}

}  // namespace mox
