#include "reports/rollups.h"

#include <cctype>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime.h"
#include "platform/saturate.h"
#include "reports/report_writers.h"

namespace mox {
namespace {

// Column names of a query: the column itself, or its sum alias ("sum" and the name with a
// capital first letter, "SUM(noAnsOther) as sumNoAnsOther").
struct Names {
    bool sums = false;
    std::string operator()(std::string_view column) const {
        if (!sums) return std::string(column);
        std::string s = "sum";
        s += static_cast<char>(std::toupper(static_cast<unsigned char>(column[0])));
        s.append(column.substr(1));
        return s;
    }
};

// A column or a sum over many rows, held at the 32-bit limit of the column it goes to.
int32_t I32(Cursor& c, const std::string& name) { return ClampToInt32(FieldInt(c, name)); }

std::time_t RowTime(Cursor& c, std::string_view column) {
    DateTime d = FieldDate(c, column);
    return d.IsValid() ? d.ToTimeT() : 0;
}

std::string Bin(const char* stem, int i) { return std::string(stem) + static_cast<char>('0' + i); }

constexpr const char* kLineFigureColumns[] = {
    "noAnsOther", "noOverflow", "inCall", "noCallAnswer", "noOutcall", "abandonCall", "noCallAD", "noCallABT",
    "noHelpcall", "noTxcall", "noNtcall"};
constexpr const char* kLineTimeColumns[] = {"totalInNormalTime", "totalOutNormalTime", "totalHoldNormalTime",
                                            "totalAbandonTime", "totalLineBusyTime", "totalTransTime"};
constexpr const char* kAgentCountColumns[] = {"inCall", "noCallAnswer", "noOutcall", "noCallAD",
                                              "noCallABT", "noHelpcall", "noTxcall"};
constexpr const char* kAgentTimeColumns[] = {"totalInNormalTime", "totalSigninTime", "totalOutNormalTime",
                                             "totalActiveTime", "totalBusyTime", "totalWrapupTime",
                                             "totalHelpTime", "totalTransTime"};

LineFigures ReadLineFigures(Cursor& c, Names n) {
    LineFigures f;
    int32_t* counts[] = {&f.noAnsOther, &f.noOverflow, &f.inCall, &f.noCallAnswer, &f.noOutcall, &f.abandonCall,
                         &f.noCallAD, &f.noCallABT, &f.noHelpcall, &f.noTxcall, &f.noNtcall};
    for (size_t i = 0; i < std::size(counts); ++i) *counts[i] = I32(c, n(kLineFigureColumns[i]));
    for (int i = 0; i < kBinCount; ++i) {
        f.ansCallBin[i] = I32(c, n(Bin("ansCallBin", i)));
        f.abnCallBin[i] = I32(c, n(Bin("abnCallBin", i)));
    }
    int32_t* times[] = {&f.totalInNormalTime, &f.totalOutNormalTime, &f.totalHoldNormalTime,
                        &f.totalAbandonTime,  &f.totalLineBusyTime,  &f.totalTransTime};
    for (size_t i = 0; i < std::size(times); ++i) *times[i] = I32(c, n(kLineTimeColumns[i]));
    f.number = I32(c, "lineNumber");
    f.name.Set(FieldText(c, "lineName"));
    return f;
}

AgentFigures ReadAgentFigures(Cursor& c, Names n) {
    AgentFigures f;
    int32_t* counts[] = {&f.inCall, &f.noCallAnswer, &f.noOutcall, &f.noCallAD, &f.noCallABT, &f.noHelpcall,
                         &f.noTxcall};
    for (size_t i = 0; i < std::size(counts); ++i) *counts[i] = I32(c, n(kAgentCountColumns[i]));
    for (int i = 0; i < kBinCount; ++i) f.ansCallBin[i] = I32(c, n(Bin("AnsCallBin", i)));
    int32_t* times[] = {&f.totalInNormalTime, &f.totalSigninTime, &f.totalOutNormalTime, &f.totalActiveTime,
                        &f.totalBusyTime,     &f.totalWrapupTime, &f.totalHelpTime,      &f.totalTransTime};
    for (size_t i = 0; i < std::size(times); ++i) *times[i] = I32(c, n(kAgentTimeColumns[i]));
    f.noOverflow = I32(c, n.sums ? "sumOverflow" : "noOverflow");
    f.number = I32(c, "agentNum");
    f.name.Set(FieldText(c, "agentName"));
    return f;
}

ReportFigures ReadReportFigures(Cursor& c, Names n) {
    ReportFigures f;
    f.incomingTalkTime = I32(c, n("incomingTalkTime"));
    f.busyTime = I32(c, n("busyTime"));
    f.allAgentBusyCount = I32(c, n("allAgentBusyCount"));
    f.allLineBusyCount = I32(c, n("allLineBusyCount"));
    f.totalTimeAllAgentBusy = I32(c, n("totalTimeAllAgentBusy"));
    f.totalTimeAllLineBusy = I32(c, n("totalTimeAllLineBusy"));
    return f;
}

void ReadThresholds(Cursor& c, ReportFigures& f) {
    for (int i = 0; i < kBinCount; ++i) {
        f.ansTime[i] = I32(c, Bin("ansTime", i));
        f.abnTime[i] = I32(c, Bin("abnTime", i));
    }
}

GroupFigures ReadGroupFigures(Cursor& c, Names n) {
    GroupFigures f;
    f.number = I32(c, "groupNumber");
    f.name.Set(FieldText(c, "groupName"));
    f.numAllLineBusy = I32(c, n("numAllLineBusy"));
    f.totalTimeAllLineBusy = I32(c, n("totalTimeAllLineBusy"));
    f.numAllAgentBusy = I32(c, n("numAllAgentBusy"));
    f.totalTimeAllAgentBusy = I32(c, n("totalTimeAllAgentBusy"));
    return f;
}

SubgroupFigures ReadSubgroupFigures(Cursor& c, Names n, bool lines) {
    SubgroupFigures f;
    f.number = I32(c, lines ? "lineSubgroupNumber" : "agentSubgroupNumber");
    f.name.Set(FieldText(c, lines ? "lineSubgroupName" : "agentSubgroupName"));
    f.busyCount = I32(c, n(lines ? "numAllLineBusy" : "numAllAgentBusy"));
    f.busyTime = I32(c, n(lines ? "totalTimeAllLineBusy" : "totalTimeAllAgentBusy"));
    return f;
}

AccountFigures ReadAccountFigures(Cursor& c, Names n) {
    AccountFigures f;
    f.groupNumber = I32(c, "groupNumber");
    f.agentSubgroupNumber = n.sums ? 0 : I32(c, "agentSubgroupNumber");
    f.agentNumber = n.sums ? 0 : I32(c, "agentNumber");
    f.accountNumber = I32(c, "accountNumber");
    f.accountName.Set(FieldText(c, "accountName"));
    f.noAccountBusy = I32(c, n("noAccountBusy"));
    f.noSingleAccountBusy = I32(c, n("noSingleAccountBusy"));
    f.totalTalkTime = I32(c, n("totalTalkTime"));
    return f;
}

CustomerFigures ReadCustomerFigures(Cursor& c, Names n) {
    CustomerFigures f;
    f.name.Set(FieldText(c, "customerName"));
    f.answer = I32(c, n("answer"));
    f.abandon = I32(c, n("abandon"));
    f.night = I32(c, n("night"));
    f.totalTalkTime = I32(c, n("totalTalkTime"));
    f.totalAbandonTime = I32(c, n("totalAbandonTime"));
    return f;
}

NodeTrafficFigures ReadNodeFigures(Cursor& c, Names n) {
    NodeTrafficFigures f;
    f.tableNumber = I32(c, "tableNumber");
    f.nodeNumber = I32(c, "nodeNumber");
    f.name.Set(FieldText(c, "name"));
    if (!n.sums) f.description.Set(FieldText(c, "desc"));
    f.count = I32(c, n("count"));
    return f;
}

CustomerRouteFigures ReadRouteFigures(Cursor& c) {
    CustomerRouteFigures f;
    f.tableNumber = I32(c, "tableNumber");
    f.tableName.Set(FieldText(c, "tableName"));
    f.inCall = I32(c, "inCall");
    f.abandon = I32(c, "abandon");
    f.message = I32(c, "message");
    f.disconnect = I32(c, "disconnect");
    f.acd = I32(c, "acd");
    f.transfer = I32(c, "transfer");
    f.recept = I32(c, "recept");
    f.defaultRoute = I32(c, "default");
    f.waitTime = I32(c, "waitTime");
    return f;
}

DetailAgentFigures ReadDetailAgentFigures(Cursor& c) {
    DetailAgentFigures f;
    f.startTime = RowTime(c, "datetime");
    f.endTime = RowTime(c, "datetimeEnd");
    f.number = I32(c, "agentNum");
    f.name.Set(FieldText(c, "agentName"));
    f.freeTime = I32(c, "freeTime");
    f.busyTime = I32(c, "busyTime");
    f.inCall = I32(c, "inCall");
    f.inCallTime = I32(c, "inCallTime");
    f.outCall = I32(c, "outCall");
    f.outCallTime = I32(c, "outCallTime");
    f.wrapupTime = I32(c, "wrapupTime");
    f.noOverflow = I32(c, "noOverflow");
    return f;
}

// The "Summary Report" row as the line-shaped figures its writer takes.
LineFigures ReadSummaryFigures(Cursor& c) {
    LineFigures f;
    f.inCall = I32(c, "inCall");
    f.noCallAnswer = I32(c, "noCallAnswer");
    f.noCallABT = I32(c, "noCallABT");
    f.noOutcall = I32(c, "noOutgoingCall");
    f.abandonCall = I32(c, "noAbandonCall");
    f.noNtcall = I32(c, "noNtCall");
    f.noOverflow = I32(c, "noOverflow");
    f.totalLineBusyTime = I32(c, "totalTimeAllLineBusy");
    f.totalHoldNormalTime = I32(c, "totalHoldTime");
    f.totalInNormalTime = I32(c, "totalInTime");
    f.totalAbandonTime = I32(c, "totalAbandonTime");
    return f;
}

std::string SumList(std::initializer_list<std::string_view> columns) {
    std::string s;
    Names n{true};
    for (auto col : columns) {
        if (!s.empty()) s += ", ";
        s += "SUM(" + std::string(col) + ") as " + n(col);
    }
    return s;
}

std::string LineSumColumns() {
    std::string s = "groupNumber, lineSubgroupNumber, lineNumber, lineName, ";
    Names n{true};
    bool first = true;
    auto add = [&](const std::string& col) {
        if (!first) s += ", ";
        first = false;
        s += "SUM(" + col + ") as " + n(col);
    };
    for (const char* col : kLineFigureColumns) add(col);
    for (int i = 0; i < kBinCount; ++i) add(Bin("ansCallBin", i));
    for (int i = 0; i < kBinCount; ++i) add(Bin("abnCallBin", i));
    for (const char* col : kLineTimeColumns) add(col);
    return s;
}

std::string AgentSumColumns() {
    std::string s = "groupNumber, agentSubgroupNumber, agentNum, agentName, SUM(noOverflow) as sumOverflow";
    Names n{true};
    auto add = [&](const std::string& col) { s += ", SUM(" + col + ") as " + n(col); };
    for (const char* col : kAgentCountColumns) add(col);
    for (int i = 0; i < kBinCount; ++i) add(Bin("AnsCallBin", i));
    for (const char* col : kAgentTimeColumns) add(col);
    return s;
}

using RowWriter = std::function<int(Cursor&)>;

// One sum step: the query over the daily rows of the range, each result row written by `write`.
int RunStep(ReportFile& daily, ReportFile& target, const std::string& columns, const char* table,
            const char* grouping, std::time_t from, std::time_t to, const char* message, DbStatus* failure,
            const RowWriter& write) {
    DbStatus st = IsOpen(daily) && IsOpen(target) ? DbStatus::Ok()
                                                  : DbStatus::Error(kDbNotOpen, "Object invalid or no longer set.");
    if (st) {
        std::string sql = "SELECT " + columns + " FROM [" + table + "] WHERE datetime >= ? AND datetime <= ?";
        if (grouping) sql += std::string(" GROUP BY ") + grouping;
        Cursor c;
        st = OpenQuery(daily.database, c, sql, CursorMode::ForwardOnly, {DateParam(from), DateParam(to)});
        for (; st && !IsEOF(c); st = MoveNext(c)) {
            // The writer has logged the engine's description already.
            if (write(c) < 0) {
                st = DbStatus::Error(kDbGeneralError, message);
                break;
            }
        }
    }
    if (st) return 1;
    WriteServerLog(*target.log, message);
    if (failure) *failure = st;
    return -1;
}

// Sets the file's interval or half-hour key for rows copied from another file.
void SetRowKey(ReportFile& file, std::time_t t, bool halfHour) {
    if (halfHour) {
        file.halfHourStart = t;
        file.halfHourText = DateKeyText(t);
    } else {
        file.intervalStart = t;
        file.intervalText = DateKeyText(t);
    }
}

}  // namespace

DbValue DateParam(std::time_t t) { return DbValue(DateTime::FromTimeT(t)); }

DbStatus CopyRowByKey(Cursor& from, Cursor& to, std::span<const char* const> keys,
                      std::span<const char* const> columns) {
    std::vector<DbValue> key(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        if (DbStatus st = GetField(from, keys[i], key[i]); !st) return st;
    bool found = false;
    DbStatus st = Seek(to, SeekOp::Equal, key, found);
    if (!st) return st;
    st = found ? Edit(to) : AddNew(to);
    if (!st) return st;
    if (!found)
        for (size_t i = 0; i < keys.size(); ++i) SetField(to, keys[i], key[i]);
    for (const char* col : columns) {
        DbValue v;
        GetField(from, col, v);
        SetField(to, col, v);
    }
    return Update(to);
}

DbStatus CopyQueryRows(Database& source, std::string_view sql, std::initializer_list<DbValue> params, Cursor& to,
                       std::span<const char* const> keys, std::span<const char* const> columns) {
    Cursor c;
    DbStatus st = OpenQuery(source, c, sql, CursorMode::ForwardOnly, params);
    for (; st && !IsEOF(c); st = MoveNext(c))
        if (st = CopyRowByKey(c, to, keys, columns); !st) break;
    return st;
}

DbStatus InTransaction(Database& db, const std::function<DbStatus()>& body) {
    DbStatus st = BeginTrans(db);
    if (!st) return st;
    st = body();
    if (st) {
        st = CommitTrans(db);
        if (st) return st;
    }
    Rollback(db);
    return st;
}

DbStatus FindLatestReport(ReportFile& file, std::time_t date, bool& found) {
    found = false;
    if (!IsOpen(file)) {
        WriteServerLog(*file.log, "Find Latest Report: Throwing exception");
        return DbStatus::Error(kDbNotOpen, "Object invalid or no longer set.");
    }
    DbStatus st = Seek(file.tables[static_cast<int>(ReportTable::Report)], SeekOp::LessEqual, {DateParam(date)}, found);
    if (!st) WriteServerLog(*file.log, "Find Latest Report: Throwing exception");
    return st;
}

int SumReport(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    static const std::string kColumns =
        SumList({"incomingTalkTime", "busyTime", "allAgentBusyCount", "allLineBusyCount", "totalTimeAllAgentBusy",
                 "totalTimeAllLineBusy"});
    return RunStep(daily, target, kColumns, "Report", nullptr, from, to, "Sum Report: Throwing exception", failure,
                   [&](Cursor& c) {
                       ReportFigures f = ReadReportFigures(c, Names{true});
                       // The thresholds are labels: those of the newest daily row of the range.
                       bool found = false;
                       if (!FindLatestReport(daily, to, found)) return -1;
                       if (found) ReadThresholds(daily.tables[static_cast<int>(ReportTable::Report)], f);
                       return UpdateReport(target, f, to, true);
                   });
}

int SumGroup(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    static const std::string kColumns =
        "groupNumber, groupName, " +
        SumList({"numAllLineBusy", "totalTimeAllLineBusy", "numAllAgentBusy", "totalTimeAllAgentBusy"});
    return RunStep(daily, target, kColumns, "Group Report", "groupNumber, groupName", from, to,
                   "Sum Group: Throwing exception", failure,
                   [&](Cursor& c) { return UpdateGroup(target, ReadGroupFigures(c, Names{true}), true, true); });
}

int SumLineSubgroup(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    static const std::string kColumns = "groupNumber, lineSubgroupNumber, lineSubgroupName, " +
                                        SumList({"numAllLineBusy", "totalTimeAllLineBusy"});
    return RunStep(daily, target, kColumns, "Line Subgroup Report", "groupNumber, lineSubgroupNumber, lineSubgroupName",
                   from, to, "Sum Line Subgroup: Throwing exception", failure, [&](Cursor& c) {
                       return UpdateLineSubgroup(target, I32(c, "groupNumber"), ReadSubgroupFigures(c, Names{true}, true),
                                                 true, true);
                   });
}

int SumAgentSubgroup(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    static const std::string kColumns = "groupNumber, agentSubgroupNumber, agentSubgroupName, " +
                                        SumList({"numAllAgentBusy", "totalTimeAllAgentBusy"});
    return RunStep(daily, target, kColumns, "Agent Subgroup Report",
                   "groupNumber, agentSubgroupNumber, agentSubgroupName", from, to,
                   "Sum Agent Subgroup: Throwing exception", failure, [&](Cursor& c) {
                       return UpdateAgentSubgroup(target, I32(c, "groupNumber"),
                                                  ReadSubgroupFigures(c, Names{true}, false), true, true);
                   });
}

int SumLine(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    static const std::string kColumns = LineSumColumns();
    return RunStep(daily, target, kColumns, "Line Report", "groupNumber, lineSubgroupNumber, lineNumber, lineName",
                   from, to, "Sum Line: Throwing exception", failure, [&](Cursor& c) {
                       return UpdateLine(target, I32(c, "groupNumber"), I32(c, "lineSubgroupNumber"),
                                         ReadLineFigures(c, Names{true}), true, true);
                   });
}

int SumAgent(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    static const std::string kColumns = AgentSumColumns();
    return RunStep(daily, target, kColumns, "Agent Report", "groupNumber, agentSubgroupNumber, agentNum, agentName",
                   from, to, "Sum Agent: Throwing exception", failure, [&](Cursor& c) {
                       return UpdateAgent(target, I32(c, "groupNumber"), I32(c, "agentSubgroupNumber"),
                                          ReadAgentFigures(c, Names{true}), true, true);
                   });
}

int SumAccount(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    static const std::string kColumns = "groupNumber, accountNumber, accountName, " +
                                        SumList({"noAccountBusy", "noSingleAccountBusy", "totalTalkTime"});
    // One row per group and account: agent subgroup and agent are written as 0.
    return RunStep(daily, target, kColumns, "Account Report", "groupNumber, accountNumber, accountName", from, to,
                   "Sum Account: Throwing exception", failure,
                   [&](Cursor& c) { return UpdateAccount(target, ReadAccountFigures(c, Names{true}), true); });
}

int SumCustomer(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    static const std::string kColumns =
        "groupNumber, customerName, " +
        SumList({"answer", "abandon", "night", "totalTalkTime", "totalAbandonTime"});
    return RunStep(daily, target, kColumns, "Customer Report", "groupNumber, customerName", from, to,
                   "Sum Customer: Throwing exception", failure, [&](Cursor& c) {
                       return UpdateCustomer(target, I32(c, "groupNumber"), ReadCustomerFigures(c, Names{true}), true);
                   });
}

// The half-hour rows are copied as they are, without their table name.
int SumCustomerRoute(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    static constexpr const char* kKeys[] = {"datetime", "tableNumber"};
    static constexpr const char* kCopied[] = {"tableNumber", "inCall", "abandon", "message", "disconnect",
                                              "acd", "transfer", "recept", "default", "waitTime"};
    return RunStep(daily, target, "*", "Customer Route Report", nullptr, from, to,
                   "Sum Customer Route: Throwing exception", failure, [&](Cursor& c) {
                       DbStatus st = CopyRowByKey(c, target.tables[static_cast<int>(ReportTable::CustomerRoute)],
                                                  kKeys, kCopied);
                       if (!st) WriteServerLog(*target.log, "Update Customer Route: " + st.description);
                       return st ? 1 : -1;
                   });
}

int SumNodeTraffic(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    static const std::string kColumns = "tableNumber, nodeNumber, name, " + SumList({"count"});
    return RunStep(daily, target, kColumns, "Node Traffic Report", "tableNumber, nodeNumber, name", from, to,
                   "Sum Node Traffic: Throwing exception", failure,
                   [&](Cursor& c) { return UpdateNodeTraffic(target, ReadNodeFigures(c, Names{true}), true); });
}

int RunSumSteps(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    using Step = int (*)(ReportFile&, ReportFile&, std::time_t, std::time_t, DbStatus*);
    static constexpr Step kSteps[] = {SumReport,  SumGroup,   SumLineSubgroup, SumAgentSubgroup, SumLine,
                                      SumAgent,   SumAccount, SumCustomer,     SumCustomerRoute, SumNodeTraffic};
    for (Step step : kSteps)
        if (step(daily, target, from, to, failure) < 0) return -1;
    return 1;
}

int CopyPeriodRows(ReportFile& file, Database& source, std::time_t from, std::time_t to) {
    if (!IsOpen(file) || !IsOpen(source)) return -1;
    const std::time_t interval = file.intervalStart, halfHour = file.halfHourStart;
    struct TableCopy {
        const char* table;
        bool halfHourKey;
        std::function<int(Cursor&)> write;
    };
    const Names n{false};
    const TableCopy copies[] = {
        {"Account Report", false, [&](Cursor& c) { return UpdateAccount(file, ReadAccountFigures(c, n), true); }},
        {"Agent Report", false,
         [&](Cursor& c) {
             return UpdateAgent(file, I32(c, "groupNumber"), I32(c, "agentSubgroupNumber"), ReadAgentFigures(c, n),
                                true, true);
         }},
        {"Agent Subgroup Report", false,
         [&](Cursor& c) {
             return UpdateAgentSubgroup(file, I32(c, "groupNumber"), ReadSubgroupFigures(c, n, false), true, true);
         }},
        {"Customer Report", false,
         [&](Cursor& c) { return UpdateCustomer(file, I32(c, "groupNumber"), ReadCustomerFigures(c, n), true); }},
        {"Customer Route Report", true, [&](Cursor& c) { return UpdateCustomerRoute(file, ReadRouteFigures(c), true); }},
        {"Detail Agent Report", false,
         [&](Cursor& c) { return UpdateDetailAgent(file, ReadDetailAgentFigures(c), true, true); }},
        {"Group Report", false, [&](Cursor& c) { return UpdateGroup(file, ReadGroupFigures(c, n), true, true); }},
        {"Line Report", false,
         [&](Cursor& c) {
             return UpdateLine(file, I32(c, "groupNumber"), I32(c, "lineSubgroupNumber"), ReadLineFigures(c, n), true,
                               true);
         }},
        {"Line Subgroup Report", false,
         [&](Cursor& c) {
             return UpdateLineSubgroup(file, I32(c, "groupNumber"), ReadSubgroupFigures(c, n, true), true, true);
         }},
        {"Node Traffic Report", false,
         [&](Cursor& c) { return UpdateNodeTraffic(file, ReadNodeFigures(c, n), true); }},
        {"Report", false,
         [&](Cursor& c) {
             ReportFigures f = ReadReportFigures(c, n);
             ReadThresholds(c, f);
             return UpdateReport(file, f, RowTime(c, "datetimeEnd"), true);
         }},
        {"Summary Report", true,
         [&](Cursor& c) { return UpdateSummary(file, I32(c, "groupNumber"), ReadSummaryFigures(c), true); }},
    };
    int result = 1;
    for (const TableCopy& copy : copies) {
        std::string sql = std::string("SELECT * FROM [") + copy.table + "] WHERE datetime >= ? AND datetime <= ?";
        Cursor c;
        DbStatus st = OpenQuery(source, c, sql, CursorMode::ForwardOnly, {DateParam(from), DateParam(to)});
        for (; st && !IsEOF(c); st = MoveNext(c)) {
            SetRowKey(file, RowTime(c, "datetime"), copy.halfHourKey);
            if (copy.write(c) < 0) {
                result = -1;
                break;
            }
        }
        if (!st) result = -1;
        if (result < 0) break;
    }
    SetRowKey(file, interval, false);
    SetRowKey(file, halfHour, true);
    return result;
}

}  // namespace mox
