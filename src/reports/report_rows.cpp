#include "reports/report_rows.h"

#include <string>

#include "db/sql_text.h"
#include "reports/report_file.h"

namespace mox {
namespace {

std::vector<const char*> Bins(const char* const (&names)[kBinCount]) { return {std::begin(names), std::end(names)}; }

constexpr const char* kAnsBins[kBinCount] = {"ansCallBin0", "ansCallBin1", "ansCallBin2", "ansCallBin3",
                                             "ansCallBin4", "ansCallBin5", "ansCallBin6"};
constexpr const char* kAbnBins[kBinCount] = {"abnCallBin0", "abnCallBin1", "abnCallBin2", "abnCallBin3",
                                             "abnCallBin4", "abnCallBin5", "abnCallBin6"};

std::vector<const char*> Join(std::initializer_list<std::vector<const char*>> parts) {
    std::vector<const char*> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<RowLayout> MakeLayouts() {
    using T = ReportTable;
    std::vector<RowLayout> l(kRowLayoutCount);
    l[int(RowLayoutId::Report)] = {
        T::Report,
        {"datetime"},
        {"datetimeEnd", "ansTime0", "ansTime1", "ansTime2", "ansTime3", "ansTime4", "ansTime5", "ansTime6", "abnTime0",
         "abnTime1", "abnTime2", "abnTime3", "abnTime4", "abnTime5", "abnTime6"},
        {"reportType", "version"},
        {"incomingTalkTime", "busyTime", "allAgentBusyCount", "allLineBusyCount", "totalTimeAllAgentBusy",
         "totalTimeAllLineBusy"}};
    l[int(RowLayoutId::Group)] = {T::Group,
                                  {"datetime", "groupNumber", "groupName"},
                                  {},
                                  {},
                                  {"numAllLineBusy", "totalTimeAllLineBusy", "numAllAgentBusy", "totalTimeAllAgentBusy"}};
    l[int(RowLayoutId::LineSubgroup)] = {T::LineSubgroup,
                                         {"datetime", "groupNumber", "lineSubgroupNumber", "lineSubgroupName"},
                                         {},
                                         {},
                                         {"numAllLineBusy", "totalTimeAllLineBusy"}};
    l[int(RowLayoutId::AgentSubgroup)] = {T::AgentSubgroup,
                                          {"datetime", "groupNumber", "agentSubgroupNumber", "agentSubgroupName"},
                                          {},
                                          {},
                                          {"numAllAgentBusy", "totalTimeAllAgentBusy"}};
    l[int(RowLayoutId::Line)] = {
        T::Line,
        {"datetime", "groupNumber", "lineSubgroupNumber", "lineNumber", "lineName"},
        {},
        {},
        Join({{"noAnsOther", "noOverflow", "inCall", "noCallAnswer", "noOutCall", "abandonCall", "noCallAD", "noCallABT",
               "noHelpcall", "noTxcall", "noNtcall"},
              Bins(kAnsBins),
              Bins(kAbnBins),
              {"totalInNormalTime", "totalOutNormalTime", "totalHoldNormalTime", "totalAbandonTime", "totalLineBusyTime",
               "totalTransTime"}})};
    l[int(RowLayoutId::Agent)] = {
        T::Agent,
        {"datetime", "groupNumber", "agentSubgroupNumber", "agentNum", "agentName"},
        {},
        {},
        Join({{"inCall", "noCallAnswer", "noOutcall", "noCallAD", "noCallABT", "noHelpcall", "noTxcall"},
              Bins(kAnsBins),
              {"totalInNormalTime", "totalSigninTime", "totalOutNormalTime", "totalActiveTime", "totalBusyTime",
               "totalWrapupTime", "totalHelpTime", "totalTransTime", "noOverflow"}})};
    l[int(RowLayoutId::DetailAgent)] = {
        T::DetailAgent,
        {"datetime", "agentNum", "agentName"},
        {"datetimeEnd"},
        {},
        {"noOverflow", "freeTime", "busyTime", "inCall", "inCallTime", "outCall", "outCallTime", "wrapupTime"}};
    l[int(RowLayoutId::Customer)] = {T::Customer,
                                     {"datetime", "groupNumber", "customerName"},
                                     {},
                                     {},
                                     {"answer", "abandon", "night", "totalTalkTime", "totalAbandonTime"}};
    l[int(RowLayoutId::Account)] = {
        T::Account,
        {"datetime", "groupNumber", "agentSubgroupNumber", "agentNumber", "accountNumber"},
        {},
        {"accountName"},
        {"noAccountBusy", "noSingleAccountBusy", "totalTalkTime"}};
    l[int(RowLayoutId::CustomerRoute)] = {
        T::CustomerRoute,
        {"datetime", "tableNumber"},
        {},
        {"tableName"},
        {"inCall", "abandon", "message", "disconnect", "acd", "transfer", "recept", "default", "waitTime"}};
    l[int(RowLayoutId::NodeTraffic)] = {
        T::NodeTraffic, {"datetime", "tableNumber", "nodeNumber"}, {}, {"name", "desc"}, {"count"}};
    l[int(RowLayoutId::Summary)] = {T::Summary,
                                    {"datetime", "groupNumber"},
                                    {},
                                    {},
                                    {"inCall", "noCallAnswer", "noCallABT", "noOutgoingCall", "noAbandonCall",
                                     "noNtCall", "noOverflow", "totalTimeAllLineBusy", "totalHoldTime", "totalInTime",
                                     "totalAbandonTime"}};
    l[int(RowLayoutId::Total)] = {T::Total,
                                  {"datetime", "type", "groupNumber", "weekDay"},
                                  {},
                                  {},
                                  {"inCall", "outCall", "answer", "answerAfterThres", "abandon", "night", "noOverflow",
                                   "answerTime", "abandonTime", "inCallDuration", "outCallDuration"}};
    return l;
}

const ColumnDef* FindColumn(const TableDef& t, std::string_view name) {
    for (const ColumnDef& c : t.columns)
        if (name == c.name) return &c;
    return nullptr;
}

}  // namespace

const RowLayout& LayoutOf(RowLayoutId id) {
    static const std::vector<RowLayout> layouts = MakeLayouts();
    return layouts[static_cast<int>(id)];
}


namespace {

std::string Param(int n) {
    std::string text = "?";
    text += std::to_string(n);
    return text;
}

// Parameters are numbered keys first, then the always-set columns, the names, the figures.
DbStatus PrepareLayout(ReportFile& file, const RowLayout& l, LayoutStatements& s) {
    const TableDef& table = ReportTableDef(l.table);
    const std::string name = QuoteIdentifier(table.name);
    std::vector<const char*> cells = Join({l.keys, l.always, l.names});
    s.cellColumns.clear();
    for (const char* c : cells) s.cellColumns.push_back(FindColumn(table, c));

    std::string cols, params;
    int n = 0;
    for (const char* c : Join({cells, l.figures})) {
        if (n) cols += ", ", params += ", ";
        cols += QuoteIdentifier(c);
        params += Param(++n);
    }
    std::string where;
    for (size_t k = 0; k < l.keys.size(); ++k) {
        where += k ? " AND " : " WHERE ";
        where += QuoteIdentifier(l.keys[k]) + " = " + Param(static_cast<int>(k) + 1);
    }

    std::string add, set;
    int p = static_cast<int>(l.keys.size());
    auto append = [](std::string& to, const std::string& part) { to += (to.empty() ? "" : ", ") + part; };
    for (const char* c : l.always) {
        ++p;
        append(add, QuoteIdentifier(c) + " = " + Param(p));
        append(set, QuoteIdentifier(c) + " = " + Param(p));
    }
    for (const char* c : l.names) append(set, QuoteIdentifier(c) + " = " + Param(++p));
    for (const char* c : l.figures) {
        const std::string q = QuoteIdentifier(c), v = Param(++p);
        // Adding 0 leaves the column as it is (null included); a stored double is truncated; a
        // sum stays within the 32 bits of the column, as every reader of the files expects.
        append(add, q + " = CASE WHEN " + v + " = 0 THEN " + q + " ELSE MIN(2147483647, MAX(-2147483648, IFNULL(CAST(" +
                        q + " AS INTEGER), 0) + " + v + ")) END");
        append(set, q + " = " + v);
    }
    if (DbStatus st = PrepareStatement(file.database, "INSERT INTO " + name + " (" + cols + ") VALUES (" + params + ")",
                                       s.insert);
        !st)
        return st;
    if (DbStatus st = PrepareStatement(file.database, "UPDATE " + name + " SET " + add + where, s.updateAdd); !st)
        return st;
    if (DbStatus st = PrepareStatement(file.database, "UPDATE " + name + " SET " + set + where, s.updateSet); !st)
        return st;
    s.prepared = true;
    return DbStatus::Ok();
}

// The layer's range and length checks of a value written by a cell.
DbStatus CheckCell(const ColumnDef* column, const Cell& cell) {
    if (!column) return DbStatus::Ok();
    if (cell.kind == Cell::Kind::Integer) {
        int64_t lo = INT32_MIN, hi = INT32_MAX;
        if (column->type == DbType::Byte) lo = 0, hi = 255;
        if (column->type == DbType::Int16) lo = INT16_MIN, hi = INT16_MAX;
        if (cell.integer < lo || cell.integer > hi)
            return DbStatus::Error(kDbNumericOverflow, std::string("Numeric field overflow in ") + column->name + ".");
    } else if (cell.kind == Cell::Kind::Text && column->type == DbType::Text && column->size > 0 &&
               cell.text.size() > static_cast<size_t>(column->size)) {
        return DbStatus::Error(kDbFieldTooSmall, std::string("The field is too small to accept the amount of data "
                                                             "you attempted to add: ") + column->name + ".");
    }
    return DbStatus::Ok();
}

void BindCell(PreparedStatement& st, int index, const Cell& cell) {
    switch (cell.kind) {
        case Cell::Kind::Null: BindNull(st, index); break;
        case Cell::Kind::Integer: BindInt(st, index, cell.integer); break;
        case Cell::Kind::Real: BindDouble(st, index, cell.real); break;
        case Cell::Kind::Text: BindText(st, index, cell.text); break;
    }
}

RowResult FromStatus(const DbStatus& st) {
    RowResult r;
    r.ok = st.ok();
    r.code = st.code;
    r.description = st.description;
    return r;
}

}  // namespace

RowResult RunRow(ReportFile& file, RowLayoutId id, RowOp op, const RowValues& v) {
    if (!file.statements) file.statements.reset(new RowStatementSet);
    LayoutStatements& s = file.statements->layouts[static_cast<int>(id)];
    const RowLayout& l = LayoutOf(id);
    if (!s.prepared)
        if (DbStatus st = PrepareLayout(file, l, s); !st) return FromStatus(st);
    if (DbStatus st = OpenWriteScope(file); !st) return FromStatus(st);

    PreparedStatement& st = op == RowOp::Insert ? s.insert : op == RowOp::UpdateAdd ? s.updateAdd : s.updateSet;
    int p = 0, c = 0;
    auto cells = [&](const Cell* list, size_t count) -> DbStatus {
        for (size_t i = 0; i < count; ++i, ++c) {
            if (DbStatus check = CheckCell(s.cellColumns[c], list[i]); !check) return check;
            BindCell(st, ++p, list[i]);
        }
        return DbStatus::Ok();
    };
    if (DbStatus e = cells(v.keys, l.keys.size()); !e) return FromStatus(e);
    if (DbStatus e = cells(v.always, l.always.size()); !e) return FromStatus(e);
    if (DbStatus e = cells(v.names, l.names.size()); !e) return FromStatus(e);
    for (size_t i = 0; i < l.figures.size(); ++i) {
        ++p;
        if (op == RowOp::Insert && v.sparseInsert && v.figures[i] == 0)
            BindNull(st, p);
        else
            BindInt(st, p, v.figures[i]);
    }
    int64_t changes = 0;
    RowResult r = FromStatus(RunStatement(st, &changes));
    r.changes = static_cast<int>(changes);
    return r;
}

}  // namespace mox
