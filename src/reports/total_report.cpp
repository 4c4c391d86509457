#include "reports/total_report.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/saturate.h"
#include "reports/report_period.h"
#include "reports/report_rows.h"
#include "reports/rollups.h"

namespace mox {
namespace {

constexpr int kGroups = 50;

// The figure columns of the table, in column order; "inCall" leads.
const std::vector<const ColumnDef*>& FigureColumns() { return LayoutOf(ReportTable::Total).figures; }
constexpr int kFigureCount = 11;
constexpr int kInCall = 0;

struct Totals {
    double figures[kFigureCount] = {};
    void Add(Cursor& c) {
        const auto& columns = FigureColumns();
        for (int i = 0; i < kFigureCount; ++i)
            figures[i] += columns[i]->type == DbType::Double ? FieldDouble(c, columns[i]->name)
                                                             : static_cast<double>(FieldInt(c, columns[i]->name));
    }
    void Add(const Totals& o) {
        for (int i = 0; i < kFigureCount; ++i) figures[i] += o.figures[i];
    }
    void SetInto(Cursor& c) const {
        const auto& columns = FigureColumns();
        for (int i = 0; i < kFigureCount; ++i) {
            if (columns[i]->type == DbType::Double)
                // A failed SetField is remembered by the cursor, and the Update that follows answers it.
                static_cast<void>(SetField(c, columns[i]->name, figures[i]));
            else
                // A failed SetField is remembered by the cursor, and the Update that follows answers it.
                static_cast<void>(SetField(c, columns[i]->name, static_cast<int64_t>(ClampToInt32(figures[i]))));
        }
    }
};

// Per group 1..50 the number of period-total rows and their sums; entry 0 the largest count
// and the sums over all groups.
struct GroupTotals {
    std::array<int, kGroups + 1> count{};
    std::array<Totals, kGroups + 1> sums{};
};

DbStatus Accumulate(ReportFile& file, const std::string& sql, std::initializer_list<DbValue> params, GroupTotals& out) {
    Cursor c;
    DbStatus st = OpenQuery(file.database, c, sql, CursorMode::ForwardOnly, params);
    for (; st && !IsEOF(c); st = MoveNext(c)) {
        int64_t h = FieldInt(c, "groupNumber");
        if (h < 1 || h > kGroups) continue;  // only groups 1..50 have totals of their own
        out.count[h] += 1;
        out.sums[h].Add(c);
    }
    if (!st) return st;
    for (int h = 1; h <= kGroups; ++h) {
        out.count[0] = std::max(out.count[0], out.count[h]);
        out.sums[0].Add(out.sums[h]);
    }
    return st;
}

DbStatus WriteTotals(ReportFile& file, std::time_t r, int weekDay, const GroupTotals& running, const GroupTotals& today) {
    Cursor c;
    DbStatus st = file.kind == PeriodType::Daily
                      ? OpenQuery(file.database, c, "SELECT * FROM [Total Report] WHERE weekDay = ? AND type <> 0",
                                  CursorMode::Dynaset, {weekDay})
                      : OpenQuery(file.database, c, "SELECT * FROM [Total Report] WHERE type <> 0", CursorMode::Dynaset);
    auto addRow = [&](int h, int type) {
        // A failed AddNew is remembered too, and the Update that follows answers it.
        static_cast<void>(AddNew(c));
        // A failed SetField is remembered by the cursor, and the Update that follows answers it.
        static_cast<void>(SetField(c, "datetime", DateParam(r)));
        static_cast<void>(SetField(c, "groupNumber", h));
        static_cast<void>(SetField(c, "type", type));
        static_cast<void>(SetField(c, "weekDay", weekDay));
        static_cast<void>(SetField(c, "numDays", 1));
    };
    for (int h = 0; st && h <= kGroups; ++h) {
        bool found = false;
        if (running.count[h] > 0) {
            st = FindFirst(c, Format("groupNumber = %d AND type = 1", h), found);
            if (!st) break;
            if (found) {
                st = Edit(c);
                // A failed SetField is remembered by the cursor, and the Update that follows answers it.
                static_cast<void>(SetField(c, "numDays", running.count[h]));
            } else {
                addRow(h, kRunningTotal);
            }
            running.sums[h].SetInto(c);
            if (st) st = Update(c);
        }
        if (st && today.count[h] > 0) {
            st = FindFirst(c, Format("groupNumber = %d AND type = 2", h), found);
            if (!st) break;
            if (!found) {
                addRow(h, kPeak);
                today.sums[h].SetInto(c);
                st = Update(c);
            } else if (static_cast<double>(FieldInt(c, "inCall")) < today.sums[h].figures[kInCall]) {
                // A tie keeps the older peak.
                st = Edit(c);
                // A failed SetField is remembered by the cursor, and the Update that follows answers it.
                static_cast<void>(SetField(c, "datetime", DateParam(r)));
                static_cast<void>(SetField(c, "numDays", today.count[h]));
                today.sums[h].SetInto(c);
                if (st) st = Update(c);
            }
        }
    }
    return st;
}

}  // namespace

Status ComputeDailyTotalReport(ReportFile& file, std::time_t date) {
    if (file.kind == PeriodType::Hourly) return Status::Failed;  // an hourly file keeps no totals
    DbStatus st = IsOpen(file) ? DbStatus::Ok() : DbStatus::Error(kDbNotOpen, "Object invalid or no longer set.");
    const std::time_t r = IntervalStart(file.kind, date);
    const bool daily = file.kind == PeriodType::Daily;
    const int g = DayOfWeek(r);
    GroupTotals running, today;
    if (st)
        st = daily ? Accumulate(file, "SELECT * FROM [Total Report] WHERE type = 0 AND weekDay = ?", {g}, running)
                   : Accumulate(file, "SELECT * FROM [Total Report] WHERE type = 0", {}, running);
    if (st) st = Accumulate(file, "SELECT * FROM [Total Report] WHERE datetime = ? AND type = 0", {DateParam(r)}, today);
    if (st) st = InTransaction(file.database, [&] { return WriteTotals(file, r, daily ? g : 0, running, today); });
    if (!st) {
        WriteServerLog(*file.log, "Compute Daily Total Report: " + st.description);
        return Status::Failed;
    }
    return Status::Ok;
}

Status ResetTotalReport(ReportFile& file, int group, bool peak, std::time_t now) {
    DbStatus st = IsOpen(file) ? InTransaction(file.database, [&] {
        Cursor c;
        DbStatus s = OpenQuery(file.database, c, "SELECT * FROM [Total Report] WHERE type = ? AND groupNumber = ?",
                               CursorMode::Dynaset, {static_cast<int>(peak ? kPeak : kRunningTotal), group});
        for (; s && !IsEOF(c); s = MoveNext(c)) {
            s = Edit(c);
            if (!s) break;
            // A failed SetField is remembered by the cursor, and the Update that follows answers it.
            static_cast<void>(SetField(c, "datetime", DateParam(now)));
            static_cast<void>(SetField(c, "numDays", 0));
            Totals{}.SetInto(c);
            s = Update(c);
            if (!s) break;
        }
        if (s && !peak)
            s = Execute(file.database,
                        "DELETE FROM [Total Report] WHERE type = 0 AND datetime <> ? AND groupNumber = ?",
                        {DateParam(file.intervalStart), group});
        return s;
    })
                               : DbStatus::Error(kDbNotOpen, "Object invalid or no longer set.");
    if (!st) {
        WriteServerLog(*file.log, "Reset Total Report: " + st.description);
        return Status::Failed;
    }
    return Status::Ok;
}

namespace {

DbStatus CopyTotalRows(ReportFile& file, Database& source) {
    // Every column but the key, the running averages' day count included.
    static const std::vector<const char*> kCopied = [] {
        std::vector<const char*> names;
        for (const ColumnDef& c : ReportTableDef(ReportTable::Total).columns)
            if (c.role != ColumnRole::Key) names.push_back(c.name);
        return names;
    }();
    return CopyQueryRows(source, "SELECT * FROM [Total Report]", {}, file.tables[static_cast<int>(ReportTable::Total)],
                         ReportTableDef(ReportTable::Total).key, kCopied);
}

}  // namespace

Status CarryOverTotalReport(ReportFile& file, Database& source) {
    if (!IsOpen(file) || !IsOpen(source)) {
        WriteServerLog(*file.log, "Carry Over Total Report: Object invalid or no longer set.");
        return Status::Failed;
    }
    DbStatus st = InTransaction(file.database, [&] { return CopyTotalRows(file, source); });
    if (!st) {
        WriteServerLog(*file.log, "Carry Over Total Report: " + st.description);
        return Status::Failed;
    }
    return Status::Ok;
}

}  // namespace mox
