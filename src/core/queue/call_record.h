// The call record: the body of a pending record of kind 0, the unit of accounting. Producers
// (the link, the clock step, client requests) build it; the accounting dispatcher reads it.
// Offsets are from the start of the pending record; every field is a 32-bit signed integer;
// bytes 52-54 are zero.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/queue/pending_record.h"

namespace mox {

// Call types 0..39. The names are the texts of the drain's log lines.
enum CallType : int32_t {
    HELP_CALL = 0,
    ANSWERCALL = 1,
    ABANDONCALL = 2,
    NIGHTCALL = 3,
    OUTCALL = 4,
    INTERNALCOM = 5,
    TRANSFERCALL = 6,
    SYSTEM_BUSY_TIME = 7,
    GROUP_BUSY_TIME = 8,
    LINE_GROUP_BUSY_TIME = 9,
    AGENT_GROUP_BUSY_TIME = 10,
    OUTLINE_GROUP_BUSY_TIME = 11,
    AGENT_SIGNIN_TIME = 12,
    AGENT_BUSY_TIME_ONLY = 13,
    ACCOUNT_TIME = 14,
    OVERFLOWCALL = 15,
    INBOUNDCALL = 20,
    SPECIALCALL = 21,
    CALLUPDATED = 22,
    IN_TRANS = 23,
    OUT_TRANS = 24,
    STAR_TALK_CALL = 25,
    SIGNIN_AGENT = 26,
    SIGOUT_AGENT = 27,
    SIGNIN_LINE = 28,
    SIGNOUT_LINE = 29,
    AA_CALL = 30,
    AA_CALL_SUMMARY = 31,
    AA_CALL_DETAIL = 32,
    AGENT_IDLE_TIME = 33,
    SUPERVISOR_CALL = 34,
    AGENT_FIRST_SIGN_IN = 35,
    AGENT_LAST_SIGN_OUT = 36,
    GROUP_DAY_MODE = 37,
    GROUP_NIGHT_MODE = 38,
    INFORMATION_CHANGE = 39,
};
inline constexpr int32_t kLastCallType = INFORMATION_CHANGE;

// The name of a call type 0..39 ("" for 16..19 and for anything out of range).
inline std::string_view CallTypeName(int32_t type) {
    static constexpr std::string_view kNames[kLastCallType + 1] = {
        "HELP_CALL", "ANSWERCALL", "ABANDONCALL", "NIGHTCALL", "OUTCALL", "INTERNALCOM", "TRANSFERCALL",
        "SYSTEM_BUSY_TIME", "GROUP_BUSY_TIME", "LINE_GROUP_BUSY_TIME", "AGENT_GROUP_BUSY_TIME",
        "OUTLINE_GROUP_BUSY_TIME", "AGENT_SIGNIN_TIME", "AGENT_BUSY_TIME_ONLY", "ACCOUNT_TIME", "OVERFLOWCALL",
        "", "", "", "", "INBOUNDCALL", "SPECIALCALL", "CALLUPDATED", "IN_TRANS", "OUT_TRANS", "STAR_TALK_CALL",
        "SIGNIN_AGENT", "SIGOUT_AGENT", "SIGNIN_LINE", "SIGNOUT_LINE", "AA_CALL", "AA_CALL_SUMMARY",
        "AA_CALL_DETAIL", "AGENT_IDLE_TIME", "SUPERVISOR_CALL", "AGENT_FIRST_SIGN_IN", "AGENT_LAST_SIGN_OUT",
        "GROUP_DAY_MODE", "GROUP_NIGHT_MODE", "INFORMATION_CHANGE"};
    if (type < 0 || type > kLastCallType) return "";
    return kNames[type];
}

// Field offsets within the pending record.
namespace callrec {
inline constexpr size_t kCallType = 8;
inline constexpr size_t kClass = 12;
inline constexpr size_t kGroup = 16;
inline constexpr size_t kLineSubgroup = 20;
inline constexpr size_t kLineId = 24;
inline constexpr size_t kAgentSubgroup = 28;
inline constexpr size_t kAgentId = 32;
inline constexpr size_t kWaitTime = 36;
inline constexpr size_t kTalkTime = 40;
inline constexpr size_t kExtraTime = 44;
inline constexpr size_t kWrapUpTime = 48;
inline constexpr size_t kReserved = 52;  // three zero bytes
}  // namespace callrec

// Numbers a call record carries for "none".
inline constexpr int32_t kNoAgent = 1000;
inline constexpr int32_t kNoLine = 1000;
inline constexpr int32_t kWrapUpLine = 2000;  // lineId of a wrap-up record

struct CallRecord {
    int32_t callType = 0;
    int32_t cls = 0;            // service class, outcome or action by type
    int32_t group = 0;
    int32_t lineSubgroup = 0;
    int32_t lineId = 0;
    int32_t agentSubgroup = 0;
    int32_t agentId = 0;
    int32_t waitTime = 0;
    int32_t talkTime = 0;
    int32_t extraTime = 0;
    int32_t wrapUpTime = 0;
};

// Class bits of ANSWERCALL and OVERFLOWCALL.
inline constexpr int32_t kClassAfterAlarm = 1;    // bit 0
inline constexpr int32_t kClassAfterService = 2;  // bit 1
inline constexpr int32_t kClassHelpCall = 8;      // bit 3

inline PendingRecord PackCallRecord(const CallRecord& c, int32_t timeStamp) {
    PendingRecord r;
    SetRecordKind(r, kKindCallRecord);
    SetRecordTimeStamp(r, timeStamp);
    WriteI32(r, callrec::kCallType, c.callType);
    WriteI32(r, callrec::kClass, c.cls);
    WriteI32(r, callrec::kGroup, c.group);
    WriteI32(r, callrec::kLineSubgroup, c.lineSubgroup);
    WriteI32(r, callrec::kLineId, c.lineId);
    WriteI32(r, callrec::kAgentSubgroup, c.agentSubgroup);
    WriteI32(r, callrec::kAgentId, c.agentId);
    WriteI32(r, callrec::kWaitTime, c.waitTime);
    WriteI32(r, callrec::kTalkTime, c.talkTime);
    WriteI32(r, callrec::kExtraTime, c.extraTime);
    WriteI32(r, callrec::kWrapUpTime, c.wrapUpTime);
    return r;
}

inline CallRecord UnpackCallRecord(const PendingRecord& r) {
    CallRecord c;
    c.callType = ReadI32(r, callrec::kCallType);
    c.cls = ReadI32(r, callrec::kClass);
    c.group = ReadI32(r, callrec::kGroup);
    c.lineSubgroup = ReadI32(r, callrec::kLineSubgroup);
    c.lineId = ReadI32(r, callrec::kLineId);
    c.agentSubgroup = ReadI32(r, callrec::kAgentSubgroup);
    c.agentId = ReadI32(r, callrec::kAgentId);
    c.waitTime = ReadI32(r, callrec::kWaitTime);
    c.talkTime = ReadI32(r, callrec::kTalkTime);
    c.extraTime = ReadI32(r, callrec::kExtraTime);
    c.wrapUpTime = ReadI32(r, callrec::kWrapUpTime);
    return c;
}

}  // namespace mox
