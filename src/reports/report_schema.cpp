#include "reports/report_schema.h"

namespace mox {
namespace {

// "Report"
constexpr ColumnDef kReportColumns[] = {
    {"datetime", DbType::DateTime, 0, false},
    {"datetimeEnd", DbType::DateTime, 0, false},
    {"reportType", DbType::Byte, 0, false},
    {"version", DbType::Int16, 0, false},
    {"incomingTalkTime", DbType::Int32, 0, false},
    {"busyTime", DbType::Int32, 0, false},
    {"allAgentBusyCount", DbType::Int32, 0, false},
    {"allLineBusyCount", DbType::Int32, 0, false},
    {"totalTimeAllAgentBusy", DbType::Int32, 0, false},
    {"totalTimeAllLineBusy", DbType::Int32, 0, false},
    {"notes", DbType::Memo, 0, false},
    {"ansTime0", DbType::Int32, 0, false},
    {"ansTime1", DbType::Int32, 0, false},
    {"ansTime2", DbType::Int32, 0, false},
    {"ansTime3", DbType::Int32, 0, false},
    {"ansTime4", DbType::Int32, 0, false},
    {"ansTime5", DbType::Int32, 0, false},
    {"ansTime6", DbType::Int32, 0, false},
    {"abnTime0", DbType::Int32, 0, false},
    {"abnTime1", DbType::Int32, 0, false},
    {"abnTime2", DbType::Int32, 0, false},
    {"abnTime3", DbType::Int32, 0, false},
    {"abnTime4", DbType::Int32, 0, false},
    {"abnTime5", DbType::Int32, 0, false},
    {"abnTime6", DbType::Int32, 0, false},
};
constexpr const char* kReportKey[] = {"datetime"};

// "Group Report"
constexpr ColumnDef kGroupColumns[] = {
    {"datetime", DbType::DateTime, 0, false},
    {"groupNumber", DbType::Byte, 0, false},
    {"groupName", DbType::Text, 10, true},
    {"numAllLineBusy", DbType::Int32, 0, false},
    {"totalTimeAllLineBusy", DbType::Int32, 0, false},
    {"numAllAgentBusy", DbType::Int32, 0, false},
    {"totalTimeAllAgentBusy", DbType::Int32, 0, false},
};
constexpr const char* kGroupKey[] = {"datetime", "groupNumber", "groupName"};

// "Line Subgroup Report"
constexpr ColumnDef kLineSubgroupColumns[] = {
    {"datetime", DbType::DateTime, 0, false},
    {"groupNumber", DbType::Byte, 0, false},
    {"lineSubgroupNumber", DbType::Byte, 0, false},
    {"lineSubgroupName", DbType::Text, 10, true},
    {"numAllLineBusy", DbType::Int32, 0, false},
    {"totalTimeAllLineBusy", DbType::Int32, 0, false},
};
constexpr const char* kLineSubgroupKey[] = {"datetime", "groupNumber", "lineSubgroupNumber", "lineSubgroupName"};

// "Agent Subgroup Report"
constexpr ColumnDef kAgentSubgroupColumns[] = {
    {"datetime", DbType::DateTime, 0, false},
    {"groupNumber", DbType::Byte, 0, false},
    {"agentSubgroupNumber", DbType::Byte, 0, false},
    {"agentSubgroupName", DbType::Text, 10, true},
    {"numAllAgentBusy", DbType::Int32, 0, false},
    {"totalTimeAllAgentBusy", DbType::Int32, 0, false},
};
constexpr const char* kAgentSubgroupKey[] = {"datetime", "groupNumber", "agentSubgroupNumber", "agentSubgroupName"};

// "Line Report"
constexpr ColumnDef kLineColumns[] = {
    {"datetime", DbType::DateTime, 0, false},
    {"groupNumber", DbType::Byte, 0, false},
    {"lineSubgroupNumber", DbType::Byte, 0, false},
    {"lineNumber", DbType::Int16, 0, false},
    {"lineName", DbType::Text, 10, true},
    {"noAnsOther", DbType::Int32, 0, false},
    {"noOverflow", DbType::Int32, 0, false},
    {"inCall", DbType::Int32, 0, false},
    {"noCallAnswer", DbType::Int32, 0, false},
    {"noOutCall", DbType::Int32, 0, false},
    {"abandonCall", DbType::Int32, 0, false},
    {"noCallAD", DbType::Int32, 0, false},
    {"noCallABT", DbType::Int32, 0, false},
    {"noHelpcall", DbType::Int32, 0, false},
    {"noTxcall", DbType::Int32, 0, false},
    {"noNtcall", DbType::Int32, 0, false},
    {"totalInNormalTime", DbType::Int32, 0, false},
    {"totalOutNormalTime", DbType::Int32, 0, false},
    {"totalHoldNormalTime", DbType::Int32, 0, false},
    {"totalAbandonTime", DbType::Int32, 0, false},
    {"totalLineBusyTime", DbType::Int32, 0, false},
    {"totalTransTime", DbType::Int32, 0, false},
    {"ansCallBin0", DbType::Int32, 0, false},
    {"ansCallBin1", DbType::Int32, 0, false},
    {"ansCallBin2", DbType::Int32, 0, false},
    {"ansCallBin3", DbType::Int32, 0, false},
    {"ansCallBin4", DbType::Int32, 0, false},
    {"ansCallBin5", DbType::Int32, 0, false},
    {"ansCallBin6", DbType::Int32, 0, false},
    {"abnCallBin0", DbType::Int32, 0, false},
    {"abnCallBin1", DbType::Int32, 0, false},
    {"abnCallBin2", DbType::Int32, 0, false},
    {"abnCallBin3", DbType::Int32, 0, false},
    {"abnCallBin4", DbType::Int32, 0, false},
    {"abnCallBin5", DbType::Int32, 0, false},
    {"abnCallBin6", DbType::Int32, 0, false},
};
constexpr const char* kLineKey[] = {"datetime", "groupNumber", "lineSubgroupNumber", "lineNumber", "lineName"};

// "Agent Report"
constexpr ColumnDef kAgentColumns[] = {
    {"datetime", DbType::DateTime, 0, false},
    {"groupNumber", DbType::Byte, 0, false},
    {"agentSubgroupNumber", DbType::Byte, 0, false},
    {"agentNum", DbType::Int16, 0, false},
    {"agentName", DbType::Text, 10, true},
    {"noOverflow", DbType::Int32, 0, false},
    {"inCall", DbType::Int32, 0, false},
    {"noCallAnswer", DbType::Int32, 0, false},
    {"noOutcall", DbType::Int32, 0, false},
    {"noCallAD", DbType::Int32, 0, false},
    {"noCallABT", DbType::Int32, 0, false},
    {"noHelpcall", DbType::Int32, 0, false},
    {"noTxcall", DbType::Int32, 0, false},
    {"totalInNormalTime", DbType::Int32, 0, false},
    {"totalSigninTime", DbType::Int32, 0, false},
    {"totalOutNormalTime", DbType::Int32, 0, false},
    {"totalActiveTime", DbType::Int32, 0, false},
    {"totalBusyTime", DbType::Int32, 0, false},
    {"totalWrapupTime", DbType::Int32, 0, false},
    {"totalHelpTime", DbType::Int32, 0, false},
    {"totalTransTime", DbType::Int32, 0, false},
    {"ansCallBin0", DbType::Int32, 0, false},
    {"ansCallBin1", DbType::Int32, 0, false},
    {"ansCallBin2", DbType::Int32, 0, false},
    {"ansCallBin3", DbType::Int32, 0, false},
    {"ansCallBin4", DbType::Int32, 0, false},
    {"ansCallBin5", DbType::Int32, 0, false},
    {"ansCallBin6", DbType::Int32, 0, false},
};
constexpr const char* kAgentKey[] = {"datetime", "groupNumber", "agentSubgroupNumber", "agentNum", "agentName"};

// "Account Report"
constexpr ColumnDef kAccountColumns[] = {
    {"datetime", DbType::DateTime, 0, false},
    {"groupNumber", DbType::Byte, 0, false},
    {"agentSubgroupNumber", DbType::Byte, 0, false},
    {"agentNumber", DbType::Int16, 0, false},
    {"accountNumber", DbType::Int32, 0, false},
    {"accountName", DbType::Text, 20, false},
    {"noAccountBusy", DbType::Int32, 0, false},
    {"noSingleAccountBusy", DbType::Int32, 0, false},
    {"totalTalkTime", DbType::Int32, 0, false},
};
constexpr const char* kAccountKey[] = {"datetime", "groupNumber", "agentSubgroupNumber", "agentNumber", "accountNumber"};

// "Customer Report"
constexpr ColumnDef kCustomerColumns[] = {
    {"datetime", DbType::DateTime, 0, false},
    {"groupNumber", DbType::Byte, 0, false},
    {"customerName", DbType::Text, 10, true},
    {"answer", DbType::Int32, 0, false},
    {"abandon", DbType::Int32, 0, false},
    {"night", DbType::Int32, 0, false},
    {"totalTalkTime", DbType::Int32, 0, false},
    {"totalAbandonTime", DbType::Int32, 0, false},
};
constexpr const char* kCustomerKey[] = {"datetime", "groupNumber", "customerName"};

// "Customer Route Report"
constexpr ColumnDef kCustomerRouteColumns[] = {
    {"datetime", DbType::DateTime, 0, false},
    {"tableNumber", DbType::Int16, 0, false},
    {"tableName", DbType::Text, 31, false},
    {"inCall", DbType::Int32, 0, false},
    {"abandon", DbType::Int32, 0, false},
    {"message", DbType::Int32, 0, false},
    {"disconnect", DbType::Int32, 0, false},
    {"acd", DbType::Int32, 0, false},
    {"transfer", DbType::Int32, 0, false},
    {"recept", DbType::Int32, 0, false},
    {"default", DbType::Int32, 0, false},
    {"waitTime", DbType::Int32, 0, false},
};
constexpr const char* kCustomerRouteKey[] = {"datetime", "tableNumber"};

// "Detail Agent Report"
constexpr ColumnDef kDetailAgentColumns[] = {
    {"datetime", DbType::DateTime, 0, false},
    {"datetimeEnd", DbType::DateTime, 0, false},
    {"agentNum", DbType::Int16, 0, false},
    {"agentName", DbType::Text, 16, true},
    {"noOverflow", DbType::Int32, 0, false},
    {"freeTime", DbType::Int32, 0, false},
    {"busyTime", DbType::Int32, 0, false},
    {"inCall", DbType::Int32, 0, false},
    {"inCallTime", DbType::Int32, 0, false},
    {"outCall", DbType::Int32, 0, false},
    {"outCallTime", DbType::Int32, 0, false},
    {"wrapupTime", DbType::Int32, 0, false},
};
constexpr const char* kDetailAgentKey[] = {"datetime", "agentNum", "agentName"};

// "Node Traffic Report"
constexpr ColumnDef kNodeTrafficColumns[] = {
    {"datetime", DbType::DateTime, 0, false},
    {"tableNumber", DbType::Int16, 0, false},
    {"nodeNumber", DbType::Int16, 0, false},
    {"name", DbType::Text, 16, false},
    {"desc", DbType::Text, 31, false},
    {"count", DbType::Int32, 0, false},
};
constexpr const char* kNodeTrafficKey[] = {"datetime", "tableNumber", "nodeNumber"};

// "Summary Report"
constexpr ColumnDef kSummaryColumns[] = {
    {"datetime", DbType::DateTime, 0, false},
    {"groupNumber", DbType::Byte, 0, false},
    {"inCall", DbType::Int32, 0, false},
    {"noCallAnswer", DbType::Int32, 0, false},
    {"noCallABT", DbType::Int32, 0, false},
    {"noOutgoingCall", DbType::Int32, 0, false},
    {"noAbandonCall", DbType::Int32, 0, false},
    {"noNtCall", DbType::Int32, 0, false},
    {"noOverflow", DbType::Int32, 0, false},
    {"totalTimeAllLineBusy", DbType::Int32, 0, false},
    {"totalHoldTime", DbType::Int32, 0, false},
    {"totalInTime", DbType::Int32, 0, false},
    {"totalAbandonTime", DbType::Int32, 0, false},
};
constexpr const char* kSummaryKey[] = {"datetime", "groupNumber"};

// "Total Report"
constexpr ColumnDef kTotalColumns[] = {
    {"datetime", DbType::DateTime, 0, false},
    {"groupNumber", DbType::Int16, 0, false},
    {"type", DbType::Int16, 0, false},
    {"weekDay", DbType::Byte, 0, false},
    {"numDays", DbType::Int32, 0, false},
    {"inCall", DbType::Int32, 0, false},
    {"outCall", DbType::Int32, 0, false},
    {"answer", DbType::Int32, 0, false},
    {"answerAfterThres", DbType::Double, 0, false},
    {"abandon", DbType::Int32, 0, false},
    {"night", DbType::Int32, 0, false},
    {"noOverflow", DbType::Int32, 0, false},
    {"answerTime", DbType::Int32, 0, false},
    {"abandonTime", DbType::Int32, 0, false},
    {"inCallDuration", DbType::Int32, 0, false},
    {"outCallDuration", DbType::Int32, 0, false},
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

DbTableDef ToDbTableDef(const TableDef& table) {
    DbTableDef def;
    def.name = table.name;
    for (const ColumnDef& c : table.columns) {
        DbField f;
        f.name = c.name;
        f.type = c.type;
        f.size = c.size;
        f.required = c.required;
        def.fields.push_back(std::move(f));
    }
    for (const char* k : table.key) def.primaryKey.push_back(k);
    return def;
}

}  // namespace mox
