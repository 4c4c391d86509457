#include "reports/report_schema.h"

namespace mox {
namespace {

using enum ColumnType;
// "Report"
constexpr ColumnDef kReportColumns[] = {
    {"datetime", Date, 0, false},
    {"datetimeEnd", Date, 0, false},
    {"reportType", Byte, 0, false},
    {"version", Int16, 0, false},
    {"incomingTalkTime", Long, 0, false},
    {"busyTime", Long, 0, false},
    {"allAgentBusyCount", Long, 0, false},
    {"allLineBusyCount", Long, 0, false},
    {"totalTimeAllAgentBusy", Long, 0, false},
    {"totalTimeAllLineBusy", Long, 0, false},
    {"notes", Memo, 0, false},
    {"ansTime0", Long, 0, false},
    {"ansTime1", Long, 0, false},
    {"ansTime2", Long, 0, false},
    {"ansTime3", Long, 0, false},
    {"ansTime4", Long, 0, false},
    {"ansTime5", Long, 0, false},
    {"ansTime6", Long, 0, false},
    {"abnTime0", Long, 0, false},
    {"abnTime1", Long, 0, false},
    {"abnTime2", Long, 0, false},
    {"abnTime3", Long, 0, false},
    {"abnTime4", Long, 0, false},
    {"abnTime5", Long, 0, false},
    {"abnTime6", Long, 0, false},
};
constexpr const char* kReportKey[] = {"datetime"};

// "Group Report"
constexpr ColumnDef kGroupColumns[] = {
    {"datetime", Date, 0, false},
    {"groupNumber", Byte, 0, false},
    {"groupName", Text, 10, true},
    {"numAllLineBusy", Long, 0, false},
    {"totalTimeAllLineBusy", Long, 0, false},
    {"numAllAgentBusy", Long, 0, false},
    {"totalTimeAllAgentBusy", Long, 0, false},
};
constexpr const char* kGroupKey[] = {"datetime", "groupNumber", "groupName"};

// "Line Subgroup Report"
constexpr ColumnDef kLineSubgroupColumns[] = {
    {"datetime", Date, 0, false},
    {"groupNumber", Byte, 0, false},
    {"lineSubgroupNumber", Byte, 0, false},
    {"lineSubgroupName", Text, 10, true},
    {"numAllLineBusy", Long, 0, false},
    {"totalTimeAllLineBusy", Long, 0, false},
};
constexpr const char* kLineSubgroupKey[] = {"datetime", "groupNumber", "lineSubgroupNumber", "lineSubgroupName"};

// "Agent Subgroup Report"
constexpr ColumnDef kAgentSubgroupColumns[] = {
    {"datetime", Date, 0, false},
    {"groupNumber", Byte, 0, false},
    {"agentSubgroupNumber", Byte, 0, false},
    {"agentSubgroupName", Text, 10, true},
    {"numAllAgentBusy", Long, 0, false},
    {"totalTimeAllAgentBusy", Long, 0, false},
};
constexpr const char* kAgentSubgroupKey[] = {"datetime", "groupNumber", "agentSubgroupNumber", "agentSubgroupName"};

// "Line Report"
constexpr ColumnDef kLineColumns[] = {
    {"datetime", Date, 0, false},
    {"groupNumber", Byte, 0, false},
    {"lineSubgroupNumber", Byte, 0, false},
    {"lineNumber", Int16, 0, false},
    {"lineName", Text, 10, true},
    {"noAnsOther", Long, 0, false},
    {"noOverflow", Long, 0, false},
    {"inCall", Long, 0, false},
    {"noCallAnswer", Long, 0, false},
    {"noOutCall", Long, 0, false},
    {"abandonCall", Long, 0, false},
    {"noCallAD", Long, 0, false},
    {"noCallABT", Long, 0, false},
    {"noHelpcall", Long, 0, false},
    {"noTxcall", Long, 0, false},
    {"noNtcall", Long, 0, false},
    {"totalInNormalTime", Long, 0, false},
    {"totalOutNormalTime", Long, 0, false},
    {"totalHoldNormalTime", Long, 0, false},
    {"totalAbandonTime", Long, 0, false},
    {"totalLineBusyTime", Long, 0, false},
    {"totalTransTime", Long, 0, false},
    {"ansCallBin0", Long, 0, false},
    {"ansCallBin1", Long, 0, false},
    {"ansCallBin2", Long, 0, false},
    {"ansCallBin3", Long, 0, false},
    {"ansCallBin4", Long, 0, false},
    {"ansCallBin5", Long, 0, false},
    {"ansCallBin6", Long, 0, false},
    {"abnCallBin0", Long, 0, false},
    {"abnCallBin1", Long, 0, false},
    {"abnCallBin2", Long, 0, false},
    {"abnCallBin3", Long, 0, false},
    {"abnCallBin4", Long, 0, false},
    {"abnCallBin5", Long, 0, false},
    {"abnCallBin6", Long, 0, false},
};
constexpr const char* kLineKey[] = {"datetime", "groupNumber", "lineSubgroupNumber", "lineNumber", "lineName"};

// "Agent Report"
constexpr ColumnDef kAgentColumns[] = {
    {"datetime", Date, 0, false},
    {"groupNumber", Byte, 0, false},
    {"agentSubgroupNumber", Byte, 0, false},
    {"agentNum", Int16, 0, false},
    {"agentName", Text, 10, true},
    {"noOverflow", Long, 0, false},
    {"inCall", Long, 0, false},
    {"noCallAnswer", Long, 0, false},
    {"noOutcall", Long, 0, false},
    {"noCallAD", Long, 0, false},
    {"noCallABT", Long, 0, false},
    {"noHelpcall", Long, 0, false},
    {"noTxcall", Long, 0, false},
    {"totalInNormalTime", Long, 0, false},
    {"totalSigninTime", Long, 0, false},
    {"totalOutNormalTime", Long, 0, false},
    {"totalActiveTime", Long, 0, false},
    {"totalBusyTime", Long, 0, false},
    {"totalWrapupTime", Long, 0, false},
    {"totalHelpTime", Long, 0, false},
    {"totalTransTime", Long, 0, false},
    {"ansCallBin0", Long, 0, false},
    {"ansCallBin1", Long, 0, false},
    {"ansCallBin2", Long, 0, false},
    {"ansCallBin3", Long, 0, false},
    {"ansCallBin4", Long, 0, false},
    {"ansCallBin5", Long, 0, false},
    {"ansCallBin6", Long, 0, false},
};
constexpr const char* kAgentKey[] = {"datetime", "groupNumber", "agentSubgroupNumber", "agentNum", "agentName"};

// "Account Report"
constexpr ColumnDef kAccountColumns[] = {
    {"datetime", Date, 0, false},
    {"groupNumber", Byte, 0, false},
    {"agentSubgroupNumber", Byte, 0, false},
    {"agentNumber", Int16, 0, false},
    {"accountNumber", Long, 0, false},
    {"accountName", Text, 20, false},
    {"noAccountBusy", Long, 0, false},
    {"noSingleAccountBusy", Long, 0, false},
    {"totalTalkTime", Long, 0, false},
};
constexpr const char* kAccountKey[] = {"datetime", "groupNumber", "agentSubgroupNumber", "agentNumber", "accountNumber"};

// "Customer Report"
constexpr ColumnDef kCustomerColumns[] = {
    {"datetime", Date, 0, false},
    {"groupNumber", Byte, 0, false},
    {"customerName", Text, 10, true},
    {"answer", Long, 0, false},
    {"abandon", Long, 0, false},
    {"night", Long, 0, false},
    {"totalTalkTime", Long, 0, false},
    {"totalAbandonTime", Long, 0, false},
};
constexpr const char* kCustomerKey[] = {"datetime", "groupNumber", "customerName"};

// "Customer Route Report"
constexpr ColumnDef kCustomerRouteColumns[] = {
    {"datetime", Date, 0, false},
    {"tableNumber", Int16, 0, false},
    {"tableName", Text, 31, false},
    {"inCall", Long, 0, false},
    {"abandon", Long, 0, false},
    {"message", Long, 0, false},
    {"disconnect", Long, 0, false},
    {"acd", Long, 0, false},
    {"transfer", Long, 0, false},
    {"recept", Long, 0, false},
    {"default", Long, 0, false},
    {"waitTime", Long, 0, false},
};
constexpr const char* kCustomerRouteKey[] = {"datetime", "tableNumber"};

// "Detail Agent Report"
constexpr ColumnDef kDetailAgentColumns[] = {
    {"datetime", Date, 0, false},
    {"datetimeEnd", Date, 0, false},
    {"agentNum", Int16, 0, false},
    {"agentName", Text, 16, true},
    {"noOverflow", Long, 0, false},
    {"freeTime", Long, 0, false},
    {"busyTime", Long, 0, false},
    {"inCall", Long, 0, false},
    {"inCallTime", Long, 0, false},
    {"outCall", Long, 0, false},
    {"outCallTime", Long, 0, false},
    {"wrapupTime", Long, 0, false},
};
constexpr const char* kDetailAgentKey[] = {"datetime", "agentNum", "agentName"};

// "Node Traffic Report"
constexpr ColumnDef kNodeTrafficColumns[] = {
    {"datetime", Date, 0, false},
    {"tableNumber", Int16, 0, false},
    {"nodeNumber", Int16, 0, false},
    {"name", Text, 16, false},
    {"desc", Text, 31, false},
    {"count", Long, 0, false},
};
constexpr const char* kNodeTrafficKey[] = {"datetime", "tableNumber", "nodeNumber"};

// "Summary Report"
constexpr ColumnDef kSummaryColumns[] = {
    {"datetime", Date, 0, false},
    {"groupNumber", Byte, 0, false},
    {"inCall", Long, 0, false},
    {"noCallAnswer", Long, 0, false},
    {"noCallABT", Long, 0, false},
    {"noOutgoingCall", Long, 0, false},
    {"noAbandonCall", Long, 0, false},
    {"noNtCall", Long, 0, false},
    {"noOverflow", Long, 0, false},
    {"totalTimeAllLineBusy", Long, 0, false},
    {"totalHoldTime", Long, 0, false},
    {"totalInTime", Long, 0, false},
    {"totalAbandonTime", Long, 0, false},
};
constexpr const char* kSummaryKey[] = {"datetime", "groupNumber"};

// "Total Report"
constexpr ColumnDef kTotalColumns[] = {
    {"datetime", Date, 0, false},
    {"groupNumber", Int16, 0, false},
    {"type", Int16, 0, false},
    {"weekDay", Byte, 0, false},
    {"numDays", Long, 0, false},
    {"inCall", Long, 0, false},
    {"outCall", Long, 0, false},
    {"answer", Long, 0, false},
    {"answerAfterThres", Double, 0, false},
    {"abandon", Long, 0, false},
    {"night", Long, 0, false},
    {"noOverflow", Long, 0, false},
    {"answerTime", Long, 0, false},
    {"abandonTime", Long, 0, false},
    {"inCallDuration", Long, 0, false},
    {"outCallDuration", Long, 0, false},
};
constexpr const char* kTotalKey[] = {"datetime", "type", "groupNumber", "weekDay"};

constexpr TableDef kTables[kReportTableCount] = {
    {"Report", kReportColumns, kReportKey},
    {"Group Report", kGroupColumns, kGroupKey},
    {"Line Subgroup Report", kLineSubgroupColumns, kLineSubgroupKey},
    {"Agent Subgroup Report", kAgentSubgroupColumns, kAgentSubgroupKey},
    {"Line Report", kLineColumns, kLineKey},
    {"Agent Report", kAgentColumns, kAgentKey},
    {"Account Report", kAccountColumns, kAccountKey},
    {"Customer Report", kCustomerColumns, kCustomerKey},
    {"Customer Route Report", kCustomerRouteColumns, kCustomerRouteKey},
    {"Detail Agent Report", kDetailAgentColumns, kDetailAgentKey},
    {"Node Traffic Report", kNodeTrafficColumns, kNodeTrafficKey},
    {"Summary Report", kSummaryColumns, kSummaryKey},
    {"Total Report", kTotalColumns, kTotalKey},
};

}  // namespace

const TableDef& ReportTableDef(ReportTable table) { return kTables[static_cast<int>(table)]; }

}  // namespace mox
