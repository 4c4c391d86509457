/*
 * Describes, as constants built at compile time, which columns each report table has and where in
 * a figure struct each column's value lies. Each table's namespace binds `Figures` to its struct,
 * lists the columns through the small helper functions and names the key columns; kTables then
 * joins these parts with the struct's size. The field macros expand against the `Figures` in
 * scope, so the alias has to come before the columns that use it. Lookups return references or
 * pointers into this constant data, while ToDbTableDef copies out just the part needed to create a
 * table.
 */
#include "reports/report_schema.h"

#include <cstddef>

#include "reports/report_figures.h"

namespace mox {
namespace {

using Role = ColumnRole;
using Src = ColumnSource;

// Deduces N from the type of a member pointer, so the capacity in a descriptor follows the
// struct's declaration and needs no second number. A ShortText<16> member gives 16. The pointer is
// never followed, which is why the parameter has no name. The result is one byte, so a capacity
// must not exceed 255.
template <class S, size_t N>
constexpr uint8_t TextCapacity(ShortText<N> S::*) {
    return static_cast<uint8_t>(N);
}

// Field references into the figure struct `Figures` of the table being described.
#define MOX_INT(m) FieldRef{FieldRef::Kind::Int32, offsetof(Figures, m), 0, 0}
// Addresses one element of an int32_t array member: bin 3 lies 3 * 4 = 12 bytes after the start of
// the array. The offset goes into a uint16_t inside braces, so an offset above 65535 is rejected
// by the compiler instead of being shortened.
#define MOX_BIN(m, i) FieldRef{FieldRef::Kind::Int32, offsetof(Figures, m) + (i) * sizeof(int32_t), 0, 0}
// The capacity travels with the offset because code that has only a byte position cannot tell how
// long the ShortText there is. A cut of 0 means that the text is not shortened.
#define MOX_TEXT(m, cut) FieldRef{FieldRef::Kind::Text, offsetof(Figures, m), TextCapacity(&Figures::m), cut}
// Needs a kind of its own because a std::time_t must be read with its own width and stored as a
// date-time, not as a 32-bit number.
#define MOX_TIME(m) FieldRef{FieldRef::Kind::Time, offsetof(Figures, m), 0, 0}

// Fixes the type to Int32 and the role to Figure together, so a column made here is accumulated on
// a found row. A number that must not be added up needs Number with another role.
constexpr ColumnDef Figure(const char* name, FieldRef f) { return {name, DbType::Int32, 0, false, Role::Figure, Src::Field, f}; }
// Leaves the field reference at Kind::None, since these dates come from the writer and not from
// the figure struct. A date held in the struct is therefore declared with Number and
// DbType::DateTime, as the detail agent table does.
constexpr ColumnDef Date(const char* name, Role role, Src src) { return {name, DbType::DateTime, 0, false, role, src}; }
// The last two parameters serve different sources: `f` matters for Src::Field and `constant` for
// Src::Constant. For a source such as Src::Group both keep their defaults.
constexpr ColumnDef Number(const char* name, DbType type, Role role, Src src, FieldRef f = {}, int constant = 0) {
    return {name, type, 0, false, role, src, f, constant};
}
// `size` limits the database column and is independent of the struct's capacity and of the cut
// inside `f`. The account name, for example, has a column of 20 characters but is cut to 18.
constexpr ColumnDef Text(const char* name, int size, bool required, Role role, FieldRef f) {
    return {name, DbType::Text, size, required, role, Src::Field, f};
}

// The seven bins of a figure array, "<stem>0" to "<stem>6".
#define MOX_BINS(stem, m)                                                                                   \
    Figure(stem "0", MOX_BIN(m, 0)), Figure(stem "1", MOX_BIN(m, 1)), Figure(stem "2", MOX_BIN(m, 2)),     \
        Figure(stem "3", MOX_BIN(m, 3)), Figure(stem "4", MOX_BIN(m, 4)), Figure(stem "5", MOX_BIN(m, 5)), \
        Figure(stem "6", MOX_BIN(m, 6))
// Builds the same seven names as MOX_BINS, but with Role::Always, because thresholds are settings
// and not counts. A stored 10 written again as 10 has to stay 10, where a Figure column would make
// it 20.
#define MOX_THRESHOLDS(stem, m)                                                                            \
    Number(stem "0", DbType::Int32, Role::Always, Src::Field, MOX_BIN(m, 0)),                              \
        Number(stem "1", DbType::Int32, Role::Always, Src::Field, MOX_BIN(m, 1)),                          \
        Number(stem "2", DbType::Int32, Role::Always, Src::Field, MOX_BIN(m, 2)),                          \
        Number(stem "3", DbType::Int32, Role::Always, Src::Field, MOX_BIN(m, 3)),                          \
        Number(stem "4", DbType::Int32, Role::Always, Src::Field, MOX_BIN(m, 4)),                          \
        Number(stem "5", DbType::Int32, Role::Always, Src::Field, MOX_BIN(m, 5)),                          \
        Number(stem "6", DbType::Int32, Role::Always, Src::Field, MOX_BIN(m, 6))

namespace report {
using Figures = ReportFigures;
// The format version of the files, in every "Report" row.
constexpr int kVersion = 4;
// The notes column takes the default role and source, Unwritten and None, so a new file gets the
// column while the writers leave its content alone. Period type and version have Role::Name, so an
// ordinary update of a found row does not touch them.
constexpr ColumnDef kColumns[] = {
    Date("datetime", Role::Key, Src::RowKey),
    Date("datetimeEnd", Role::Always, Src::EndDate),
    Number("reportType", DbType::Byte, Role::Name, Src::PeriodKind),
    Number("version", DbType::Int16, Role::Name, Src::Constant, {}, kVersion),
    Figure("incomingTalkTime", MOX_INT(incomingTalkTime)),
    Figure("busyTime", MOX_INT(busyTime)),
    Figure("allAgentBusyCount", MOX_INT(allAgentBusyCount)),
    Figure("allLineBusyCount", MOX_INT(allLineBusyCount)),
    Figure("totalTimeAllAgentBusy", MOX_INT(totalTimeAllAgentBusy)),
    Figure("totalTimeAllLineBusy", MOX_INT(totalTimeAllLineBusy)),
    {"notes", DbType::Memo, 0, false},
    MOX_THRESHOLDS("ansTime", ansTime),
    MOX_THRESHOLDS("abnTime", abnTime),
};
// The start time alone is the key, so there is one row per start time and no group takes part in
// it.
constexpr const char* kKey[] = {"datetime"};
}  // namespace report

namespace group {
using Figures = GroupFigures;
// The group number is read from a 32-bit field but stored in a Byte column, so it has to fit in 0
// to 255. Here it comes from the struct itself, whereas the tables below the group level get it as
// the writer's argument.
constexpr ColumnDef kColumns[] = {
    Date("datetime", Role::Key, Src::RowKey),
    Number("groupNumber", DbType::Byte, Role::Key, Src::Field, MOX_INT(number)),
    Text("groupName", 10, true, Role::Key, MOX_TEXT(name, 0)),
    Figure("numAllLineBusy", MOX_INT(numAllLineBusy)),
    Figure("totalTimeAllLineBusy", MOX_INT(totalTimeAllLineBusy)),
    Figure("numAllAgentBusy", MOX_INT(numAllAgentBusy)),
    Figure("totalTimeAllAgentBusy", MOX_INT(totalTimeAllAgentBusy)),
};
// The name belongs to the key, so a group renamed within an interval starts a second row, and the
// figures from before stay under the old name.
constexpr const char* kKey[] = {"datetime", "groupNumber", "groupName"};
}  // namespace group

namespace line_subgroup {
using Figures = SubgroupFigures;
// SubgroupFigures also serves the agent subgroups, so its busyCount and busyTime are neutral. The
// column names chosen here are what makes them line figures.
constexpr ColumnDef kColumns[] = {
    Date("datetime", Role::Key, Src::RowKey),
    Number("groupNumber", DbType::Byte, Role::Key, Src::Group),
    Number("lineSubgroupNumber", DbType::Byte, Role::Key, Src::Field, MOX_INT(number)),
    Text("lineSubgroupName", 10, true, Role::Key, MOX_TEXT(name, 0)),
    Figure("numAllLineBusy", MOX_INT(busyCount)),
    Figure("totalTimeAllLineBusy", MOX_INT(busyTime)),
};
// Subgroup numbers are told apart by their group: subgroup 1 of group 2 and subgroup 1 of group 3
// are two rows.
constexpr const char* kKey[] = {"datetime", "groupNumber", "lineSubgroupNumber", "lineSubgroupName"};
}  // namespace line_subgroup

namespace agent_subgroup {
using Figures = SubgroupFigures;
// Has the shape of the line subgroup table and reads the same struct fields, but writes them to
// the agent columns. A field added to SubgroupFigures has to be considered for both tables.
constexpr ColumnDef kColumns[] = {
    Date("datetime", Role::Key, Src::RowKey),
    Number("groupNumber", DbType::Byte, Role::Key, Src::Group),
    Number("agentSubgroupNumber", DbType::Byte, Role::Key, Src::Field, MOX_INT(number)),
    Text("agentSubgroupName", 10, true, Role::Key, MOX_TEXT(name, 0)),
    Figure("numAllAgentBusy", MOX_INT(busyCount)),
    Figure("totalTimeAllAgentBusy", MOX_INT(busyTime)),
};
// Names agentSubgroupNumber where the line table has lineSubgroupNumber. These strings must match
// column names above exactly, and the compiler does not check that.
constexpr const char* kKey[] = {"datetime", "groupNumber", "agentSubgroupNumber", "agentSubgroupName"};
}  // namespace agent_subgroup

namespace line {
using Figures = LineFigures;
// Column names and field names may differ, as with noOutCall, which reads the field noOutcall. A
// misspelt field fails to compile, but a misspelt column name merely creates a different column.
// The two MOX_BINS lines add fourteen columns, ansCallBin0 to ansCallBin6 and abnCallBin0 to
// abnCallBin6.
constexpr ColumnDef kColumns[] = {
    Date("datetime", Role::Key, Src::RowKey),
    Number("groupNumber", DbType::Byte, Role::Key, Src::Group),
    Number("lineSubgroupNumber", DbType::Byte, Role::Key, Src::Subgroup),
    Number("lineNumber", DbType::Int16, Role::Key, Src::Field, MOX_INT(number)),
    Text("lineName", 10, true, Role::Key, MOX_TEXT(name, 0)),
    Figure("noAnsOther", MOX_INT(noAnsOther)),
    Figure("noOverflow", MOX_INT(noOverflow)),
    Figure("inCall", MOX_INT(inCall)),
    Figure("noCallAnswer", MOX_INT(noCallAnswer)),
    Figure("noOutCall", MOX_INT(noOutcall)),
    Figure("abandonCall", MOX_INT(abandonCall)),
    Figure("noCallAD", MOX_INT(noCallAD)),
    Figure("noCallABT", MOX_INT(noCallABT)),
    Figure("noHelpcall", MOX_INT(noHelpcall)),
    Figure("noTxcall", MOX_INT(noTxcall)),
    Figure("noNtcall", MOX_INT(noNtcall)),
    Figure("totalInNormalTime", MOX_INT(totalInNormalTime)),
    Figure("totalOutNormalTime", MOX_INT(totalOutNormalTime)),
    Figure("totalHoldNormalTime", MOX_INT(totalHoldNormalTime)),
    Figure("totalAbandonTime", MOX_INT(totalAbandonTime)),
    Figure("totalLineBusyTime", MOX_INT(totalLineBusyTime)),
    Figure("totalTransTime", MOX_INT(totalTransTime)),
    MOX_BINS("ansCallBin", ansCallBin),
    MOX_BINS("abnCallBin", abnCallBin),
};
// Group and subgroup are in the key, so a line moved to another subgroup during an interval has
// one row for each place and its figures are split between them.
constexpr const char* kKey[] = {"datetime", "groupNumber", "lineSubgroupNumber", "lineNumber", "lineName"};
}  // namespace line

namespace agent {
using Figures = AgentFigures;
// The number column is called agentNum here and in the detail agent table, but agentNumber in the
// account table. Queries have to use the spelling of the table they read.
constexpr ColumnDef kColumns[] = {
    Date("datetime", Role::Key, Src::RowKey),
    Number("groupNumber", DbType::Byte, Role::Key, Src::Group),
    Number("agentSubgroupNumber", DbType::Byte, Role::Key, Src::Subgroup),
    Number("agentNum", DbType::Int16, Role::Key, Src::Field, MOX_INT(number)),
    Text("agentName", 10, true, Role::Key, MOX_TEXT(name, 0)),
    Figure("noOverflow", MOX_INT(noOverflow)),
    Figure("inCall", MOX_INT(inCall)),
    Figure("noCallAnswer", MOX_INT(noCallAnswer)),
    Figure("noOutcall", MOX_INT(noOutcall)),
    Figure("noCallAD", MOX_INT(noCallAD)),
    Figure("noCallABT", MOX_INT(noCallABT)),
    Figure("noHelpcall", MOX_INT(noHelpcall)),
    Figure("noTxcall", MOX_INT(noTxcall)),
    Figure("totalInNormalTime", MOX_INT(totalInNormalTime)),
    Figure("totalSigninTime", MOX_INT(totalSigninTime)),
    Figure("totalOutNormalTime", MOX_INT(totalOutNormalTime)),
    Figure("totalActiveTime", MOX_INT(totalActiveTime)),
    Figure("totalBusyTime", MOX_INT(totalBusyTime)),
    Figure("totalWrapupTime", MOX_INT(totalWrapupTime)),
    Figure("totalHelpTime", MOX_INT(totalHelpTime)),
    Figure("totalTransTime", MOX_INT(totalTransTime)),
    MOX_BINS("ansCallBin", ansCallBin),
};
// An agent who works in two subgroups has two rows for the same interval, so a total per agent has
// to add rows up.
constexpr const char* kKey[] = {"datetime", "groupNumber", "agentSubgroupNumber", "agentNum", "agentName"};
}  // namespace agent

namespace account {
using Figures = AccountFigures;
// Group, subgroup and agent are fields of the struct here, because UpdateAccount receives no such
// arguments. The account name has Role::Name and may be empty, since the account number already
// identifies the row.
constexpr ColumnDef kColumns[] = {
    Date("datetime", Role::Key, Src::RowKey),
    Number("groupNumber", DbType::Byte, Role::Key, Src::Field, MOX_INT(groupNumber)),
    Number("agentSubgroupNumber", DbType::Byte, Role::Key, Src::Field, MOX_INT(agentSubgroupNumber)),
    Number("agentNumber", DbType::Int16, Role::Key, Src::Field, MOX_INT(agentNumber)),
    Number("accountNumber", DbType::Int32, Role::Key, Src::Field, MOX_INT(accountNumber)),
    Text("accountName", 20, false, Role::Name, MOX_TEXT(accountName, 18)),
    Figure("noAccountBusy", MOX_INT(noAccountBusy)),
    Figure("noSingleAccountBusy", MOX_INT(noSingleAccountBusy)),
    Figure("totalTalkTime", MOX_INT(totalTalkTime)),
};
// Leaves the name out, so a changed account name still finds the same row and the figures go on
// accumulating there.
constexpr const char* kKey[] = {"datetime", "groupNumber", "agentSubgroupNumber", "agentNumber", "accountNumber"};
}  // namespace account

namespace customer {
using Figures = CustomerFigures;
// The name is cut to 8 characters and is also a key column, so customers of one group whose names
// agree in the first 8 characters share a row.
constexpr ColumnDef kColumns[] = {
    Date("datetime", Role::Key, Src::RowKey),
    Number("groupNumber", DbType::Byte, Role::Key, Src::Group),
    Text("customerName", 10, true, Role::Key, MOX_TEXT(name, 8)),
    Figure("answer", MOX_INT(answer)),
    Figure("abandon", MOX_INT(abandon)),
    Figure("night", MOX_INT(night)),
    Figure("totalTalkTime", MOX_INT(totalTalkTime)),
    Figure("totalAbandonTime", MOX_INT(totalAbandonTime)),
};
// There is no customer number to tell rows apart, which is why the name has to be here and is
// required above.
constexpr const char* kKey[] = {"datetime", "groupNumber", "customerName"};
}  // namespace customer

namespace customer_route {
using Figures = CustomerRouteFigures;
// The column "default" reads the field defaultRoute, because `default` is a C++ keyword and cannot
// name a member. It is a keyword in SQL as well, so statements have to quote the column name.
constexpr ColumnDef kColumns[] = {
    Date("datetime", Role::Key, Src::RowKey),
    Number("tableNumber", DbType::Int16, Role::Key, Src::Field, MOX_INT(tableNumber)),
    Text("tableName", 31, false, Role::Name, MOX_TEXT(tableName, 0)),
    Figure("inCall", MOX_INT(inCall)),
    Figure("abandon", MOX_INT(abandon)),
    Figure("message", MOX_INT(message)),
    Figure("disconnect", MOX_INT(disconnect)),
    Figure("acd", MOX_INT(acd)),
    Figure("transfer", MOX_INT(transfer)),
    Figure("recept", MOX_INT(recept)),
    Figure("default", MOX_INT(defaultRoute)),
    Figure("waitTime", MOX_INT(waitTime)),
};
// Routes belong to a table number and not to a group, so no group number takes part.
constexpr const char* kKey[] = {"datetime", "tableNumber"};
}  // namespace customer_route

namespace detail_agent {
using Figures = DetailAgentFigures;
// Keyed by the record's own start; an open sign-in period has no end yet (null).
constexpr ColumnDef kColumns[] = {
    Number("datetime", DbType::DateTime, Role::Key, Src::Field, MOX_TIME(startTime)),
    Number("datetimeEnd", DbType::DateTime, Role::Always, Src::Field, MOX_TIME(endTime)),
    Number("agentNum", DbType::Int16, Role::Key, Src::Field, MOX_INT(number)),
    Text("agentName", 16, true, Role::Key, MOX_TEXT(name, 0)),
    Figure("noOverflow", MOX_INT(noOverflow)),
    Figure("freeTime", MOX_INT(freeTime)),
    Figure("busyTime", MOX_INT(busyTime)),
    Figure("inCall", MOX_INT(inCall)),
    Figure("inCallTime", MOX_INT(inCallTime)),
    Figure("outCall", MOX_INT(outCall)),
    Figure("outCallTime", MOX_INT(outCallTime)),
    Figure("wrapupTime", MOX_INT(wrapupTime)),
};
// The end time is left out on purpose: the row of an open period can be found again by its start,
// and the end, being Role::Always, is then filled in.
constexpr const char* kKey[] = {"datetime", "agentNum", "agentName"};
}  // namespace detail_agent

namespace node_traffic {
using Figures = NodeTrafficFigures;
// Both texts have Role::Name and are optional, so a node without a name or with a new description
// keeps its row. "desc" is an SQL keyword and needs quoting in statements.
constexpr ColumnDef kColumns[] = {
    Date("datetime", Role::Key, Src::RowKey),
    Number("tableNumber", DbType::Int16, Role::Key, Src::Field, MOX_INT(tableNumber)),
    Number("nodeNumber", DbType::Int16, Role::Key, Src::Field, MOX_INT(nodeNumber)),
    Text("name", 16, false, Role::Name, MOX_TEXT(name, 0)),
    Text("desc", 31, false, Role::Name, MOX_TEXT(description, 0)),
    Figure("count", MOX_INT(count)),
};
// A node number has meaning only within its table, so both numbers are needed.
constexpr const char* kKey[] = {"datetime", "tableNumber", "nodeNumber"};
}  // namespace node_traffic

// The half-hour summary of a group, filled from the group's line-shaped figures.
namespace summary {
using Figures = LineFigures;
// Uses a selection of the line figures under names of its own: abandonCall becomes noAbandonCall
// and totalHoldNormalTime becomes totalHoldTime. The queries in report_views.cpp spell inCall,
// noCallAnswer, noCallABT and noAbandonCall as text, so renaming one of these columns means
// changing them too.
constexpr ColumnDef kColumns[] = {
    Date("datetime", Role::Key, Src::RowKey),
    Number("groupNumber", DbType::Byte, Role::Key, Src::Group),
    Figure("inCall", MOX_INT(inCall)),
    Figure("noCallAnswer", MOX_INT(noCallAnswer)),
    Figure("noCallABT", MOX_INT(noCallABT)),
    Figure("noOutgoingCall", MOX_INT(noOutcall)),
    Figure("noAbandonCall", MOX_INT(abandonCall)),
    Figure("noNtCall", MOX_INT(noNtcall)),
    Figure("noOverflow", MOX_INT(noOverflow)),
    Figure("totalTimeAllLineBusy", MOX_INT(totalLineBusyTime)),
    Figure("totalHoldTime", MOX_INT(totalHoldNormalTime)),
    Figure("totalInTime", MOX_INT(totalInNormalTime)),
    Figure("totalAbandonTime", MOX_INT(totalAbandonTime)),
};
// Holds no group name, so a reader that wants one has to look it up in "Group Report", as the
// report views do.
constexpr const char* kKey[] = {"datetime", "groupNumber"};
}  // namespace summary

// The writers keep the period-total rows (type 0); the running averages are the total
// report's own (numDays).
namespace total {
using Figures = TotalFigures;
// The group number is Int16 here, not Byte as in the other tables. answerAfterThres is written out
// in full because its column is a Double while its field is an int32_t, and Figure would declare
// the column Int32.
constexpr ColumnDef kColumns[] = {
    Date("datetime", Role::Key, Src::RowKey),
    Number("groupNumber", DbType::Int16, Role::Key, Src::Field, MOX_INT(groupNumber)),
    Number("type", DbType::Int16, Role::Key, Src::Constant, {}, 0),
    Number("weekDay", DbType::Byte, Role::Key, Src::WeekDay),
    Number("numDays", DbType::Int32, Role::Unwritten, Src::None),
    Figure("inCall", MOX_INT(inCall)),
    Figure("outCall", MOX_INT(outCall)),
    Figure("answer", MOX_INT(answer)),
    {"answerAfterThres", DbType::Double, 0, false, Role::Figure, Src::Field, MOX_INT(answerAfterThres)},
    Figure("abandon", MOX_INT(abandon)),
    Figure("night", MOX_INT(night)),
    Figure("noOverflow", MOX_INT(noOverflow)),
    Figure("answerTime", MOX_INT(answerTime)),
    Figure("abandonTime", MOX_INT(abandonTime)),
    Figure("inCallDuration", MOX_INT(inCallDuration)),
    Figure("outCallDuration", MOX_INT(outCallDuration)),
};
// The index order differs from the column order: `type` comes before groupNumber, so the rows of
// one start time and one type lie together in the index.
constexpr const char* kKey[] = {"datetime", "type", "groupNumber", "weekDay"};
}  // namespace total

#undef MOX_INT
#undef MOX_BIN
#undef MOX_TEXT
#undef MOX_TIME
#undef MOX_BINS
#undef MOX_THRESHOLDS

// Indexed by the value of ReportTable, so the order must follow that enum, and the first eight
// entries must stay the hourly tables. An entry too many does not compile, but a missing one would
// leave a zeroed descriptor at the end. The size must belong to the struct that the namespace
// calls `Figures`.
constexpr TableDef kTables[kReportTableCount] = {
    {"Report", report::kColumns, report::kKey, sizeof(ReportFigures)},
    {"Group Report", group::kColumns, group::kKey, sizeof(GroupFigures)},
    {"Line Subgroup Report", line_subgroup::kColumns, line_subgroup::kKey, sizeof(SubgroupFigures)},
    {"Agent Subgroup Report", agent_subgroup::kColumns, agent_subgroup::kKey, sizeof(SubgroupFigures)},
    {"Line Report", line::kColumns, line::kKey, sizeof(LineFigures)},
    {"Agent Report", agent::kColumns, agent::kKey, sizeof(AgentFigures)},
    {"Account Report", account::kColumns, account::kKey, sizeof(AccountFigures)},
    {"Customer Report", customer::kColumns, customer::kKey, sizeof(CustomerFigures)},
    {"Customer Route Report", customer_route::kColumns, customer_route::kKey, sizeof(CustomerRouteFigures)},
    {"Detail Agent Report", detail_agent::kColumns, detail_agent::kKey, sizeof(DetailAgentFigures)},
    {"Node Traffic Report", node_traffic::kColumns, node_traffic::kKey, sizeof(NodeTrafficFigures)},
    {"Summary Report", summary::kColumns, summary::kKey, sizeof(LineFigures)},
    {"Total Report", total::kColumns, total::kKey, sizeof(TotalFigures)},
};

}  // namespace

// The index is not checked, so the value has to lie in 0 to 12. The reference stays valid for the
// whole run, as the array is static.
const TableDef& ReportTableDef(ReportTable table) { return kTables[static_cast<int>(table)]; }

// The match is exact, including case: "noOutCall" finds a column in the line table but none in the
// agent table, which spells it "noOutcall". The pointer refers to the descriptor's own array, not
// to a copy.
const ColumnDef* FindColumn(const TableDef& table, std::string_view name) {
    for (const ColumnDef& c : table.columns)
        if (name == c.name) return &c;
    return nullptr;
}

// Roles, sources and field references are left behind, since they concern filling rows and not
// creating the table. The fields keep the order of the descriptor.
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
    // Pushed in the order of the key list, because the order of the columns in an index decides
    // which searches it can serve.
    for (const char* k : table.key) def.primaryKey.push_back(k);
    return def;
}

}  // namespace mox
