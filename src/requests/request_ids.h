// The request IDs of the request service, 0..76, named after the request names clients know
// them by (request_names.h), except 73 to 76, whose names are one place off what they do and
// are named here after that. The numbers are the wire's: they never change.
#pragma once

#include <cstdint>

namespace mox {

enum class RequestId : uint32_t {
    Min = 0,
    SetFeatureCode = 1,
    ActivateGroup = 2,
    DeactivateGroup = 3,
    ActivateLineGroup = 4,
    EditLineSubGroupName = 5,
    ActivateAgentGroup = 6,
    EnableLogFile = 7,
    SetAgentGroup = 8,
    EditAgentSubGroupName = 9,
    SetDefaultLineGroup = 10,
    ActivateZtl = 11,
    DeactivateZtl = 12,
    ActivateExternalRouting = 13,
    AddLine = 14,
    EditLine = 15,
    DeleteLine = 16,
    SetGeneralInfo = 17,
    ShutdownCs = 18,
    RestartCs = 19,
    SetInterGroupOverflow = 20,
    AddAccountCode = 21,
    EditAccountCode = 22,
    DeleteAccountCode = 23,
    UpdateWallBoard = 24,
    AddWallBoardMsg = 25,
    DeleteWallBoardMsg = 26,
    EditWallBoardMsg = 27,
    SendAll = 28,
    SendMsg = 29,
    WallBoardCreateSchedule = 30,
    WallBoardDeleteSchedule = 31,
    WallBoardEditSchedule = 32,
    WallBoardAddAlarm = 33,
    WallBoardDeleteAlarm = 34,
    WallBoardEditAlarm = 35,
    EditZtlMainNode = 36,
    SetGroupThreshold = 37,
    SetDayToNightModeSchedule = 38,
    SynClock = 39,
    SetLineGroup = 40,
    EditGroupName = 41,
    SetGroupMode = 42,
    AddAgent = 43,
    EditAgent = 44,
    EditGroupSupervisor = 45,
    EditSupervisorPassword = 46,
    DeleteSupervisor = 47,
    DeleteAgent = 48,
    GetGroupLineRealTimeDataInfo = 49,
    GetGroupAgentRealTimeDataInfo = 50,
    GetSysLineRealTimeDataInfo = 51,
    GetSysAgentRealTimeDataInfo = 52,
    GeneralStatus = 53,
    Reserved54 = 54,
    SetUpgrade = 55,
    LineDiagnostic = 56,
    AgentDiagnostic = 57,
    CdnDiagnostic = 58,
    AddSupervisor = 59,
    GetAnnouncement = 60,
    InitializationStatus = 61,
    SetEscapeDigit = 62,
    SetZtlHoliday = 63,
    EditZtlAnnouncement = 64,
    EditZtlSchedule = 65,
    ZtlEditRoute = 66,
    AddZtlNode = 67,
    EditZtlNode = 68,
    DeleteZtlNode = 69,
    SendWbSummary = 70,
    SendMoxAddress = 71,
    SerialPort = 72,
    AskAgentConfig = 73,  // "FuncID_RPCVireoMISThreshold"
    AskLineConfig = 74,   // "RPCAgentConfigDataRequest"
    AskQueueConfig = 75,  // "RPCLIneConfigDataRequest"
    NextConfigRecord = 76,  // "RPCQueueConfigDataRequest"
};

inline constexpr uint32_t IdNumber(RequestId id) { return static_cast<uint32_t>(id); }

}  // namespace mox
