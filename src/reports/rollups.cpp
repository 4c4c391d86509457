/*
 * Refills report files from rows already stored, either as sums over a range of daily rows or as
 * copies. A summing step pairs a SumQuery, which holds the SQL column lists, with a lambda that
 * writes one result row; RunStep runs the query on the daily file and feeds the rows to that
 * lambda. CopyPeriodRows runs a similar loop per table, but moves the file's row keys along with
 * the rows. The cursor layer answers DbStatus and the steps answer Status, with RunStep
 * translating between them. No step opens a transaction, so a caller that needs all or nothing
 * wraps the calls in InTransaction.
 */
#include "reports/rollups.h"

#include <cctype>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime.h"
#include "reports/report_rows.h"
#include "reports/report_writers.h"

namespace mox {
namespace {

// Keeps only the low 32 bits of the field, so the stored number has to fit an int32_t.
int32_t I32(Cursor& c, const char* name) { return static_cast<int32_t>(FieldInt(c, name)); }

// A column without a valid date gives 0 rather than an error, so callers cannot tell it from the
// epoch itself.
std::time_t RowTime(Cursor& c, std::string_view column) {
    DateTime d = FieldDate(c, column);
    return d.IsValid() ? d.ToTimeT() : 0;
}

// A stored row as the figure struct of its table.
template <class Figures>
Figures ReadStored(Cursor& c, ReportTable table) {
    Figures f;
    ReadStoredFields(c, table, &f);
    return f;
}

// A row of a sum query (see SumQuery) as the figure struct of its table.
template <class Figures>
Figures ReadSummed(Cursor& c, ReportTable table, std::span<const char* const> grouped) {
    Figures f;
    ReadSummedFields(c, table, &f, grouped);
    return f;
}

// The role filter restricts the read to the Always columns, so the sums already in `f` survive the
// call.
void ReadThresholds(Cursor& c, ReportFigures& f) {
    static constexpr ColumnRole kThresholds = ColumnRole::Always;
    ReadStoredFields(c, ReportTable::Report, &f, &kThresholds);
}

// The columns of a sum step's query: the grouping columns, then the sum of every figure
// column under its alias.
std::string SumColumns(ReportTable table, std::span<const char* const> grouped) {
    std::string s;
    // The separator depends on whether anything has been written yet, so an empty `grouped` still
    // gives a valid list that starts with the first SUM.
    for (const char* g : grouped) s += std::string(s.empty() ? "" : ", ") + g;
    // The alias gives each sum a known column name to be read back by; a bare SQL aggregate has no
    // dependable name.
    for (const char* col : ColumnNames(table, ColumnRole::Figure))
        s += std::string(s.empty() ? "" : ", ") + "SUM(" + col + ") as " + SumAlias(col);
    return s;
}

// Has to list the same columns as the unsummed part of SumColumns, because SQL wants each plain
// column of a grouped query in its GROUP BY. No columns give an empty string, which RunStep takes
// as "no grouping".
std::string Grouping(std::span<const char* const> grouped) {
    std::string s;
    for (const char* g : grouped) s += std::string(s.empty() ? "" : ", ") + g;
    return s;
}

using RowWriter = std::function<Status(Cursor&)>;

// One sum step: the query over the daily rows of the range, each result row written by `write`.
Status RunStep(ReportFile& daily, ReportFile& target, const std::string& columns, const char* table,
            const std::string& grouping, std::time_t from, std::time_t to, const char* message, DbStatus* failure,
            const RowWriter& write) {
    // A closed file becomes an ordinary error status, so it skips the query and ends in the same
    // logging and reporting as a failed one.
    DbStatus st = IsOpen(daily) && IsOpen(target) ? DbStatus::Ok()
                                                  : DbStatus::Error(kDbNotOpen, "Object invalid or no longer set.");
    if (st) {
        // The brackets are needed because table names contain spaces. Both ends of the range are
        // included.
        std::string sql = "SELECT " + columns + " FROM [" + table + "] WHERE datetime >= ? AND datetime <= ?";
        // Without a GROUP BY an aggregate query answers exactly one row, even when no daily row
        // matches; with one, an empty range answers no rows and the step succeeds without writing.
        if (!grouping.empty()) sql += " GROUP BY " + grouping;
        Cursor c;
        st = OpenQuery(daily.database, c, sql, CursorMode::ForwardOnly, {DateParam(from), DateParam(to)});
        // MoveNext puts its result in `st`, so a read that fails halfway ends the loop as a
        // failure and not as the end of the rows.
        for (; st && !IsEOF(c); st = MoveNext(c)) {
            // The writer has logged the engine's description already.
            if (!IsOk(write(c))) {
                // A writer answers only Status, so the step's message stands in as the
                // description. Leaving the loop here skips MoveNext, which would overwrite this
                // error.
                st = DbStatus::Error(kDbGeneralError, message);
                break;
            }
        }
    }
    if (st) return Status::Ok;
    // The log line names only the step. The engine's own description of a failed query reaches the
    // caller through `failure` alone.
    WriteServerLog(*target.log, message);
    // Written on failure only, so a caller has to initialise it before relying on it.
    if (failure) *failure = st;
    return Status::Failed;
}

// Sets the file's interval or half-hour key for rows copied from another file.
void SetRowKey(ReportFile& file, std::time_t t, bool halfHour) {
    // The time and its text form describe the same moment and have to change together. The other
    // key pair is left alone.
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
    // The values are handed to Seek by position, so `keys` has to follow the column order of the
    // index `to` is using.
    std::vector<DbValue> key(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        if (DbStatus st = GetField(from, keys[i], key[i]); !st) return st;
    // The key is read completely before the target is touched, so an unreadable key leaves the
    // target row as it was.
    bool found = false;
    DbStatus st = Seek(to, SeekOp::Equal, key, found);
    if (!st) return st;
    st = found ? Edit(to) : AddNew(to);
    if (!st) return st;
    // An edited row was found by these very values, so only a new row needs them set.
    if (!found)
        // A failed SetField is remembered by the cursor, and the Update that follows answers it.
        for (size_t i = 0; i < keys.size(); ++i) static_cast<void>(SetField(to, keys[i], key[i]));
    for (const char* col : columns) {
        DbValue v;
        // A failed GetField leaves the value null, which is what is copied.
        static_cast<void>(GetField(from, col, v));
        // A failed SetField is remembered by the cursor, and the Update that follows answers it.
        static_cast<void>(SetField(to, col, v));
    }
    // This status speaks for the whole row, because the results of the SetField calls above were
    // dropped.
    return Update(to);
}

DbStatus CopyQueryRows(Database& source, std::string_view sql, std::initializer_list<DbValue> params, Cursor& to,
                       std::span<const char* const> keys, std::span<const char* const> columns) {
    Cursor c;
    DbStatus st = OpenQuery(source, c, sql, CursorMode::ForwardOnly, params);
    // On a failed copy the break comes before MoveNext can replace the error in `st`. Rows copied
    // earlier stay unless the caller's transaction is rolled back, and a query without rows
    // succeeds.
    for (; st && !IsEOF(c); st = MoveNext(c))
        if (st = CopyRowByKey(c, to, keys, columns); !st) break;
    return st;
}

// The body has to report failure through its status: an exception leaving it would pass both the
// commit and the rollback.
DbStatus InTransaction(Database& db, const std::function<DbStatus()>& body) {
    DbStatus st = BeginTrans(db);
    if (!st) return st;
    st = body();
    if (st) {
        st = CommitTrans(db);
        // A failed commit does not return here; it goes on to the rollback below, and its status
        // is then the answer.
        if (st) return st;
    }
    // The failure already in hand is the one answered; a rollback that fails too adds nothing.
    static_cast<void>(Rollback(db));
    return st;
}

DbStatus FindLatestReport(ReportFile& file, std::time_t date, bool& found) {
    // Set first so that every failure path leaves a defined value. Finding nothing is not a
    // failure: the status is then ok and `found` stays false.
    found = false;
    if (!IsOpen(file)) {
        WriteServerLog(*file.log, "Find Latest Report: Throwing exception");
        return DbStatus::Error(kDbNotOpen, "Object invalid or no longer set.");
    }
    // Moves the file's shared Report cursor, which the caller then reads from. With rows for days
    // 7 and 9, a date of day 10 lands on day 9, and a date of day 6 finds nothing.
    DbStatus st = Seek(file.tables[static_cast<int>(ReportTable::Report)], SeekOp::LessEqual, {DateParam(date)}, found);
    if (!st) WriteServerLog(*file.log, "Find Latest Report: Throwing exception");
    return st;
}

// One sum step of a table: its rows summed per distinct value of the grouping columns.
struct SumQuery {
    // The order of the members matters: `columns` and `grouping` are initialised from `table` and
    // `grouped`, so those two have to be declared first.
    ReportTable table;
    // A view that owns nothing. The steps keep their SumQuery in a static, so the array behind it
    // has to be static too.
    std::span<const char* const> grouped;
    std::string columns = SumColumns(table, grouped);
    std::string grouping = Grouping(grouped);
    const char* name() const { return ReportTableDef(table).name; }
};

Status SumReport(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    // With no grouping columns the whole range collapses into one row.
    static const SumQuery q{ReportTable::Report, {}};
    return RunStep(daily, target, q.columns, q.name(), q.grouping, from, to, "Sum Report: Throwing exception", failure,
                   [&](Cursor& c) {
                       // Sums come first and thresholds second, since the thresholds are laid over
                       // the finished struct. Three daily rows with a threshold of 20 should give
                       // 20, not 60.
                       ReportFigures f = ReadSummed<ReportFigures>(c, q.table, q.grouped);
                       // The thresholds are labels: those of the newest daily row of the range.
                       bool found = false;
                       if (!FindLatestReport(daily, to, found)) return Status::Failed;
                       if (found) ReadThresholds(daily.tables[static_cast<int>(ReportTable::Report)], f);
                       // The end of the range is passed as the report's end time, where
                       // CopyPeriodRows passes the one stored in the row.
                       return UpdateReport(target, f, to, true);
                   });
}

Status SumGroup(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    static constexpr const char* kGrouped[] = {"groupNumber", "groupName"};
    static const SumQuery q{ReportTable::Group, kGrouped};
    return RunStep(daily, target, q.columns, q.name(), q.grouping, from, to, "Sum Group: Throwing exception", failure,
                   [&](Cursor& c) {
                       return UpdateGroup(target, ReadSummed<GroupFigures>(c, q.table, q.grouped), true, true);
                   });
}

Status SumLineSubgroup(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    // groupNumber has to stay in this list: the writer takes it as a separate argument, and I32
    // can read it only if the query selects it.
    static constexpr const char* kGrouped[] = {"groupNumber", "lineSubgroupNumber", "lineSubgroupName"};
    static const SumQuery q{ReportTable::LineSubgroup, kGrouped};
    return RunStep(daily, target, q.columns, q.name(), q.grouping, from, to, "Sum Line Subgroup: Throwing exception",
                   failure, [&](Cursor& c) {
                       return UpdateLineSubgroup(target, I32(c, "groupNumber"),
                                                 ReadSummed<SubgroupFigures>(c, q.table, q.grouped), true, true);
                   });
}

Status SumAgentSubgroup(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    static constexpr const char* kGrouped[] = {"groupNumber", "agentSubgroupNumber", "agentSubgroupName"};
    static const SumQuery q{ReportTable::AgentSubgroup, kGrouped};
    return RunStep(daily, target, q.columns, q.name(), q.grouping, from, to, "Sum Agent Subgroup: Throwing exception",
                   failure, [&](Cursor& c) {
                       return UpdateAgentSubgroup(target, I32(c, "groupNumber"),
                                                  ReadSummed<SubgroupFigures>(c, q.table, q.grouped), true, true);
                   });
}

Status SumLine(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    // Both parent numbers, group and line subgroup, are read from the result row for the writer,
    // so neither can be dropped from the grouping.
    static constexpr const char* kGrouped[] = {"groupNumber", "lineSubgroupNumber", "lineNumber", "lineName"};
    static const SumQuery q{ReportTable::Line, kGrouped};
    return RunStep(daily, target, q.columns, q.name(), q.grouping, from, to, "Sum Line: Throwing exception", failure,
                   [&](Cursor& c) {
                       return UpdateLine(target, I32(c, "groupNumber"), I32(c, "lineSubgroupNumber"),
                                         ReadSummed<LineFigures>(c, q.table, q.grouped), true, true);
                   });
}

Status SumAgent(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    // The group and agent subgroup numbers serve as writer arguments as well as grouping columns,
    // as in SumLine.
    static constexpr const char* kGrouped[] = {"groupNumber", "agentSubgroupNumber", "agentNum", "agentName"};
    static const SumQuery q{ReportTable::Agent, kGrouped};
    return RunStep(daily, target, q.columns, q.name(), q.grouping, from, to, "Sum Agent: Throwing exception", failure,
                   [&](Cursor& c) {
                       return UpdateAgent(target, I32(c, "groupNumber"), I32(c, "agentSubgroupNumber"),
                                          ReadSummed<AgentFigures>(c, q.table, q.grouped), true, true);
                   });
}

Status SumAccount(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    // One row per group and account: agent subgroup and agent are written as 0.
    static constexpr const char* kGrouped[] = {"groupNumber", "accountNumber", "accountName"};
    // Rows that differ only by agent merge here: if agents 11 and 12 have 4 and 5 calls for
    // account 7 of group 3, the result is one row with 9.
    static const SumQuery q{ReportTable::Account, kGrouped};
    return RunStep(daily, target, q.columns, q.name(), q.grouping, from, to, "Sum Account: Throwing exception", failure,
                   [&](Cursor& c) {
                       return UpdateAccount(target, ReadSummed<AccountFigures>(c, q.table, q.grouped), true);
                   });
}

Status SumCustomer(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    // Customers are told apart by name within a group, so one name in two groups gives two rows.
    static constexpr const char* kGrouped[] = {"groupNumber", "customerName"};
    static const SumQuery q{ReportTable::Customer, kGrouped};
    return RunStep(daily, target, q.columns, q.name(), q.grouping, from, to, "Sum Customer: Throwing exception",
                   failure, [&](Cursor& c) {
                       return UpdateCustomer(target, I32(c, "groupNumber"),
                                             ReadSummed<CustomerFigures>(c, q.table, q.grouped), true);
                   });
}

// The half-hour rows are copied as they are, without their table name.
Status SumCustomerRoute(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    static const TableDef& def = ReportTableDef(ReportTable::CustomerRoute);
    static const std::vector<const char*> kCopied = ColumnNames(ReportTable::CustomerRoute, ColumnRole::Figure);
    // Selecting every column without grouping yields one result per daily row, with the key
    // columns CopyRowByKey needs. The key comes from the daily row, not from the target's current
    // interval.
    return RunStep(daily, target, "*", def.name, std::string(), from, to, "Sum Customer Route: Throwing exception",
                   failure, [&](Cursor& c) {
                       DbStatus st = CopyRowByKey(c, target.tables[static_cast<int>(ReportTable::CustomerRoute)],
                                                  def.key, kCopied);
                       // No Update writer is involved here, so the description is logged on the
                       // spot; RunStep relies on its callback having done that.
                       if (!st) WriteServerLog(*target.log, "Update Customer Route: " + st.description);
                       return StatusOf(st.ok());
                   });
}

Status SumNodeTraffic(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    // The description is not summed: the rows are written without it.
    static constexpr const char* kGrouped[] = {"tableNumber", "nodeNumber", "name"};
    static const SumQuery q{ReportTable::NodeTraffic, kGrouped};
    return RunStep(daily, target, q.columns, q.name(), q.grouping, from, to, "Sum Node Traffic: Throwing exception",
                   failure, [&](Cursor& c) {
                       return UpdateNodeTraffic(target, ReadSummed<NodeTrafficFigures>(c, q.table, q.grouped), true);
                   });
}

Status RunSumSteps(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure) {
    using Step = Status (*)(ReportFile&, ReportFile&, std::time_t, std::time_t, DbStatus*);
    static constexpr Step kSteps[] = {SumReport,  SumGroup,   SumLineSubgroup, SumAgentSubgroup, SumLine,
                                      SumAgent,   SumAccount, SumCustomer,     SumCustomerRoute, SumNodeTraffic};
    // Stopping at once also keeps the first error in `failure`, since later steps share that slot.
    // Rows of the steps already done remain until the caller rolls back.
    for (Step step : kSteps)
        if (!IsOk(step(daily, target, from, to, failure))) return Status::Failed;
    return Status::Ok;
}

Status CopyPeriodRows(ReportFile& file, Database& source, std::time_t from, std::time_t to) {
    // Leaves before the keys are touched, so there is nothing to restore.
    if (!IsOpen(file) || !IsOpen(source)) return Status::Failed;
    // The loop below overwrites both keys row by row, so the current ones are kept for the end.
    const std::time_t interval = file.intervalStart, halfHour = file.halfHourStart;
    struct TableCopy {
        const char* table;
        // Chooses which of the file's two keys takes the row's datetime: half-hour for Customer
        // Route and Summary, interval for the rest.
        bool halfHourKey;
        std::function<Status(Cursor&)> write;
    };
    using T = ReportTable;
    const TableCopy copies[] = {
        {"Account Report", false,
         [&](Cursor& c) { return UpdateAccount(file, ReadStored<AccountFigures>(c, T::Account), true); }},
        {"Agent Report", false,
         [&](Cursor& c) {
             return UpdateAgent(file, I32(c, "groupNumber"), I32(c, "agentSubgroupNumber"),
                                ReadStored<AgentFigures>(c, T::Agent), true, true);
         }},
        {"Agent Subgroup Report", false,
         [&](Cursor& c) {
             return UpdateAgentSubgroup(file, I32(c, "groupNumber"), ReadStored<SubgroupFigures>(c, T::AgentSubgroup),
                                        true, true);
         }},
        {"Customer Report", false,
         [&](Cursor& c) {
             return UpdateCustomer(file, I32(c, "groupNumber"), ReadStored<CustomerFigures>(c, T::Customer), true);
         }},
        {"Customer Route Report", true,
         [&](Cursor& c) {
             return UpdateCustomerRoute(file, ReadStored<CustomerRouteFigures>(c, T::CustomerRoute), true);
         }},
        {"Detail Agent Report", false,
         [&](Cursor& c) {
             return UpdateDetailAgent(file, ReadStored<DetailAgentFigures>(c, T::DetailAgent), true, true);
         }},
        {"Group Report", false,
         [&](Cursor& c) { return UpdateGroup(file, ReadStored<GroupFigures>(c, T::Group), true, true); }},
        {"Line Report", false,
         [&](Cursor& c) {
             return UpdateLine(file, I32(c, "groupNumber"), I32(c, "lineSubgroupNumber"),
                               ReadStored<LineFigures>(c, T::Line), true, true);
         }},
        {"Line Subgroup Report", false,
         [&](Cursor& c) {
             return UpdateLineSubgroup(file, I32(c, "groupNumber"), ReadStored<SubgroupFigures>(c, T::LineSubgroup),
                                       true, true);
         }},
        {"Node Traffic Report", false,
         [&](Cursor& c) { return UpdateNodeTraffic(file, ReadStored<NodeTrafficFigures>(c, T::NodeTraffic), true); }},
        {"Report", false,
         [&](Cursor& c) {
             return UpdateReport(file, ReadStored<ReportFigures>(c, T::Report), RowTime(c, "datetimeEnd"), true);
         }},
        {"Summary Report", true,
         [&](Cursor& c) { return UpdateSummary(file, I32(c, "groupNumber"), ReadStored<LineFigures>(c, T::Summary), true); }},
    };
    Status result = Status::Ok;
    for (const TableCopy& copy : copies) {
        std::string sql = std::string("SELECT * FROM [") + copy.table + "] WHERE datetime >= ? AND datetime <= ?";
        Cursor c;
        DbStatus st = OpenQuery(source, c, sql, CursorMode::ForwardOnly, {DateParam(from), DateParam(to)});
        for (; st && !IsEOF(c); st = MoveNext(c)) {
            // Has to precede the write, because the writers key a row by the file's current start.
            // A row dated the 28th thus stays under the 28th although the file's own interval may
            // be the 1st.
            SetRowKey(file, RowTime(c, "datetime"), copy.halfHourKey);
            if (!IsOk(copy.write(c))) {
                result = Status::Failed;
                break;
            }
        }
        // Catches a failed query or MoveNext; a failed write has already set the result and leaves
        // `st` ok.
        if (!st) result = Status::Failed;
        if (!IsOk(result)) break;
    }
    // Reached after failures too, because the loops break instead of returning; an early return
    // would leave the file keyed to a copied row. The texts are rebuilt from the saved times.
    SetRowKey(file, interval, false);
    SetRowKey(file, halfHour, true);
    return result;
}

}  // namespace mox
