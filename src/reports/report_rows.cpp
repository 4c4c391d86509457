/*
 * Moves report rows between plain figures structs and SQL statements, driven by the column
 * definitions of each table. For a write, FillRowValues turns a struct and its context into cells,
 * and RunRow prepares the table's statements on first use, opens the file's write scope, then
 * checks, binds and runs one of them. For a read, ReadStoredFields and ReadSummedFields copy a
 * cursor's columns back to the struct offsets. Layouts, cells, SQL text and binding share one
 * parameter order, keys, always-set, names, figures, so a change to it must be made in all of
 * them.
 */
#include "reports/report_rows.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "db/sql_text.h"
#include "platform/clock.h"
#include "platform/saturate.h"
#include "reports/report_file.h"

namespace mox {
namespace {

// Builds one layout per table, placed at the table's enum value, which is how LayoutOf finds it.
// The layouts keep pointers to the column definitions, so those must outlive them.
std::vector<RowLayout> MakeLayouts() {
    std::vector<RowLayout> layouts(kReportTableCount);
    for (int t = 0; t < kReportTableCount; ++t) {
        const TableDef& def = ReportTableDef(t);
        RowLayout& l = layouts[t];
        l.table = static_cast<ReportTable>(t);
        // Keys follow the order of the definition's key list, not that of its columns; the first
        // parameters and the WHERE clause are numbered by it.
        for (const char* k : def.key) l.keys.push_back(FindColumn(def, k));
        for (const ColumnDef& c : def.columns) {
            switch (c.role) {
                // Already taken from the key list above; adding it here would name the column
                // twice in the INSERT.
                case ColumnRole::Key: break;
                case ColumnRole::Always: l.always.push_back(&c); break;
                case ColumnRole::Name: l.names.push_back(&c); break;
                case ColumnRole::Figure:
                    l.figures.push_back(&c);
                    // Pushed in step with the column pointer, so index i means the same figure in
                    // both lists and in RowValues::figures.
                    l.figureOffsets.push_back(c.field.offset);
                    break;
                // Belongs to no list, so none of the three statements mentions the column.
                case ColumnRole::Unwritten: break;
            }
        }
    }
    return layouts;
}

const char* FieldAt(const void* figures, const FieldRef& f) { return static_cast<const char*>(figures) + f.offset; }
char* FieldAt(void* figures, const FieldRef& f) { return static_cast<char*>(figures) + f.offset; }

// Copied out with memcpy because the field is known only by its byte offset; a cast pointer would
// rest on alignment and aliasing.
int32_t IntField(const void* figures, const FieldRef& f) {
    int32_t v;
    std::memcpy(&v, FieldAt(figures, f), sizeof v);
    return v;
}

std::time_t TimeField(const void* figures, const FieldRef& f) {
    std::time_t v;
    std::memcpy(&v, FieldAt(figures, f), sizeof v);
    return v;
}

// A ShortText field: its characters start the struct and end at its terminating zero.
std::string_view TextField(const void* figures, const FieldRef& f) {
    // The view points into the figures struct, so the struct must outlive any cell made from it.
    // With a cut of 3, "abcdef" yields "abc"; a cut of 0 keeps the whole text.
    std::string_view s(FieldAt(figures, f));
    return f.cut > 0 ? s.substr(0, f.cut) : s;
}

void SetIntField(void* figures, const FieldRef& f, int32_t v) { std::memcpy(FieldAt(figures, f), &v, sizeof v); }

void SetField(void* figures, const FieldRef& f, Cursor& c, const std::string& name) {
    switch (f.kind) {
        case FieldRef::Kind::None: break;
        // A stored value or a sum over many rows, held at the 32-bit limit of the figure.
        case FieldRef::Kind::Int32: SetIntField(figures, f, ClampToInt32(FieldInt(c, name))); break;
        case FieldRef::Kind::Text: {
            std::string text = FieldText(c, name);
            // Longer text is cut without an error. The capacity leaves out the terminating zero:
            // with a capacity of 10, a text of 12 bytes fills to[0] to to[9] and the zero goes to
            // to[10], so the field needs 11 bytes.
            size_t n = std::min<size_t>(text.size(), f.capacity);
            char* to = FieldAt(figures, f);
            std::memcpy(to, text.data(), n);
            to[n] = '\0';
            break;
        }
        case FieldRef::Kind::Time: {
            DateTime d = FieldDate(c, name);
            // A null or otherwise invalid date becomes 0, the value CellOf turns back into null
            // outside keys.
            std::time_t t = d.IsValid() ? d.ToTimeT() : 0;
            std::memcpy(FieldAt(figures, f), &t, sizeof t);
            break;
        }
    }
}

// The value of a key, always-set or name column. A date-time field of 0 is a date not yet
// known, written as null, except in a key.
Cell CellOf(const ColumnDef& c, const void* figures, const RowContext& ctx, RowValues& v, int& dates) {
    switch (c.source) {
        case ColumnSource::Field:
            switch (c.field.kind) {
                case FieldRef::Kind::Int32: return Cell::Int(IntField(figures, c.field));
                case FieldRef::Kind::Text: return Cell::Txt(TextField(figures, c.field));
                case FieldRef::Kind::Time: {
                    std::time_t t = TimeField(figures, c.field);
                    if (t == 0 && c.role != ColumnRole::Key) return Cell::None();
                    // Each date takes a slot of its own, since the cell only views the text;
                    // reusing a slot would change the dates of earlier cells. For the same reason
                    // a copy of the row values would still view the original's dates.
                    DateKey& text = v.dates[dates++];
                    text = ctx.localTime ? DateKeyOf(*ctx.localTime, t) : DateKeyOf(LocalTm(t));
                    return Cell::Txt(text.View());
                }
                case FieldRef::Kind::None: return Cell::None();
            }
            return Cell::None();
        case ColumnSource::RowKey: return Cell::Txt(ctx.rowKey);
        case ColumnSource::Group: return Cell::Int(ctx.group);
        case ColumnSource::Subgroup: return Cell::Int(ctx.subgroup);
        case ColumnSource::EndDate: return Cell::Txt(ctx.endDate);
        case ColumnSource::PeriodKind: return Cell::Int(ctx.periodKind);
        case ColumnSource::WeekDay: return Cell::Int(ctx.weekDay);
        case ColumnSource::Constant: return Cell::Int(c.constant);
        case ColumnSource::None: return Cell::None();
    }
    return Cell::None();
}

// Calls f(column, cell) for the key, always and name cells of `v` in the layout's column order
// (the order of the statements' parameters) until f returns false; false then.
template <class Values, class F>
bool ForEachCell(const RowLayout& l, Values& v, F f) {
    // Cells and columns are paired by index within each part. Values is a template parameter so
    // that the same walk fills a mutable row and binds a const one.
    for (auto [cells, columns] :
         {std::pair{v.keys, &l.keys}, std::pair{v.always, &l.always}, std::pair{v.names, &l.names}})
        for (size_t i = 0; i < columns->size(); ++i)
            if (!f((*columns)[i], cells[i])) return false;
    return true;
}

int32_t FigureAt(const char* figures, uint16_t offset) {
    int32_t v;
    std::memcpy(&v, figures + offset, sizeof v);
    return v;
}

}  // namespace

const RowLayout& LayoutOf(ReportTable table) {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid; the language makes this initialization thread-safe.
    static const std::vector<RowLayout> layouts = MakeLayouts();
    return layouts[static_cast<int>(table)];
}

// Integer figures are copied into v, but text cells still view the struct and the context, so both
// must stay alive and unchanged until RunRow has returned.
void FillRowValues(ReportTable table, const void* figures, const RowContext& ctx, RowValues& v) {
    const RowLayout& l = LayoutOf(table);
    int dates = 0;
    ForEachCell(l, v, [&](const ColumnDef* column, Cell& cell) {
        cell = CellOf(*column, figures, ctx, v, dates);
        return true;
    });
    const char* base = static_cast<const char*>(figures);
    for (size_t i = 0; i < l.figureOffsets.size(); ++i) v.figures[i] = FigureAt(base, l.figureOffsets[i]);
}

// Puts another row key into values already filled, so the same figures can be written under
// several keys without converting them again. The key is viewed, not copied, and must live until
// the row has run.
void SetRowKey(ReportTable table, RowValues& v, std::string_view key) {
    ForEachCell(LayoutOf(table), v, [&](const ColumnDef* column, Cell& cell) {
        if (column->source == ColumnSource::RowKey) cell = Cell::Txt(key);
        return true;
    });
}

// Looks at figure columns alone: a row with names or dates set but no counts still answers true,
// as does a table without figures.
bool AllFiguresZero(ReportTable table, const void* figures) {
    const char* base = static_cast<const char*>(figures);
    for (uint16_t offset : LayoutOf(table).figureOffsets)
        if (FigureAt(base, offset) != 0) return false;
    return true;
}

// Makes "calls" into "sumCalls". A query read by ReadSummedFields must name its sums this way. The
// column name must not be empty, and the cast is there because toupper is undefined for negative
// char values.
std::string SumAlias(std::string_view column) {
    std::string s = "sum";
    s += static_cast<char>(std::toupper(static_cast<unsigned char>(column[0])));
    s.append(column.substr(1));
    return s;
}

// A null onlyRole reads every column backed by a struct field; otherwise just those of that role.
// Fields passed over keep what the struct held before.
void ReadStoredFields(Cursor& c, ReportTable table, void* figures, const ColumnRole* onlyRole) {
    for (const ColumnDef& col : ReportTableDef(table).columns) {
        if (col.source != ColumnSource::Field || (onlyRole && col.role != *onlyRole)) continue;
        SetField(figures, col.field, c, col.name);
    }
}

// Figures come from their sum aliases. Other fields are read only when named in `grouped`, because
// a sum over many rows has no single value for a column it is not grouped by.
void ReadSummedFields(Cursor& c, ReportTable table, void* figures, std::span<const char* const> grouped) {
    for (const ColumnDef& col : ReportTableDef(table).columns) {
        if (col.source != ColumnSource::Field) continue;
        if (col.role == ColumnRole::Figure) {
            SetField(figures, col.field, c, SumAlias(col.name));
            continue;
        }
        for (const char* g : grouped)
            if (std::string_view(g) == col.name) SetField(figures, col.field, c, col.name);
    }
}

// Names come in definition order, which for keys may differ from the key order of the layout.
std::vector<const char*> ColumnNames(ReportTable table, ColumnRole role) {
    std::vector<const char*> names;
    for (const ColumnDef& c : ReportTableDef(table).columns)
        if (c.role == role) names.push_back(c.name);
    return names;
}

namespace {

// Numbered parameters let one bound value appear several times in a statement, as each figure does
// in the adding update.
std::string Param(int n) {
    std::string text = "?";
    text += std::to_string(n);
    return text;
}

// Parameters are numbered keys first, then the always-set columns, the names, the figures.
DbStatus PrepareLayout(ReportFile& file, const RowLayout& l, LayoutStatements& s) {
    const std::string name = QuoteIdentifier(ReportTableDef(l.table).name);
    std::string cols, params;
    // With two keys, one always-set column, one name and three figures, the keys are ?1 and ?2,
    // the always-set column ?3, the name ?4 and the figures ?5 to ?7. The updates below must
    // arrive at the same numbers, as RunRow binds all three statements alike.
    int n = 0;
    for (const auto* part : {&l.keys, &l.always, &l.names, &l.figures})
        for (const ColumnDef* c : *part) {
            if (n) cols += ", ", params += ", ";
            cols += QuoteIdentifier(c->name);
            params += Param(++n);
        }
    std::string where;
    for (size_t k = 0; k < l.keys.size(); ++k) {
        where += k ? " AND " : " WHERE ";
        where += QuoteIdentifier(l.keys[k]->name) + " = " + Param(static_cast<int>(k) + 1);
    }

    std::string add, set;
    int p = static_cast<int>(l.keys.size());
    auto append = [](std::string& to, const std::string& part) { to += (to.empty() ? "" : ", ") + part; };
    // Always-set columns are replaced by both updates, even the one that adds figures.
    for (const ColumnDef* c : l.always) {
        ++p;
        append(add, QuoteIdentifier(c->name) + " = " + Param(p));
        append(set, QuoteIdentifier(c->name) + " = " + Param(p));
    }
    // The adding update leaves stored names alone, yet p still advances past them so that its
    // figures keep their numbers. SQLite accepts a value bound to a skipped number below the
    // highest one used.
    for (const ColumnDef* c : l.names) append(set, QuoteIdentifier(c->name) + " = " + Param(++p));
    for (const ColumnDef* c : l.figures) {
        // Adding 100 to a stored 2147483600 gives 2147483700, which is held at 2147483647; adding
        // 5 to a null gives 5. SQLite sums in 64 bits, so the limit is applied before anything can
        // wrap.
        const std::string q = QuoteIdentifier(c->name), v = Param(++p);
        // Adding 0 leaves the column as it is (null included); a stored double is truncated; a
        // sum stays within the 32 bits of the column, as every reader of the files expects.
        append(add, q + " = CASE WHEN " + v + " = 0 THEN " + q + " ELSE MIN(2147483647, MAX(-2147483648, IFNULL(CAST(" +
                        q + " AS INTEGER), 0) + " + v + ")) END");
        // Unlike the adding form, a 0 here overwrites the stored figure.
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
    // Set only once all three are ready, so a failure part way makes the next RunRow prepare the
    // whole set again.
    s.prepared = true;
    return DbStatus::Ok();
}

// The layer's range and length checks of a value written by a cell: whether it passes, and the
// error when it does not.
bool CellFits(const ColumnDef& column, const Cell& cell) {
    // Integers are held to the column type: 255 fits a Byte column and 256 does not; types other
    // than Byte and Int16 get the 32-bit range. Text is measured in bytes, and a column size of 0
    // sets no limit. Null and real cells pass.
    if (cell.kind == Cell::Kind::Integer) {
        int64_t lo = INT32_MIN, hi = INT32_MAX;
        if (column.type == DbType::Byte) lo = 0, hi = 255;
        if (column.type == DbType::Int16) lo = INT16_MIN, hi = INT16_MAX;
        return cell.integer >= lo && cell.integer <= hi;
    }
    return !(cell.kind == Cell::Kind::Text && column.type == DbType::Text && column.size > 0 &&
             cell.size > static_cast<size_t>(column.size));
}

// Meant for a cell that CellFits has refused, so anything but an integer can only be a text that
// is too long.
DbStatus CellError(const ColumnDef& column, const Cell& cell) {
    if (cell.kind == Cell::Kind::Integer)
        return DbStatus::Error(kDbNumericOverflow, std::string("Numeric field overflow in ") + column.name + ".");
    return DbStatus::Error(kDbFieldTooSmall, std::string("The field is too small to accept the amount of data "
                                                         "you attempted to add: ") +
                                                 column.name + ".");
}

// Null is bound outright rather than skipped, because SQLite keeps the old bindings when a
// statement is reset for reuse.
void BindCell(PreparedStatement& st, int index, const Cell& cell) {
    switch (cell.kind) {
        case Cell::Kind::Null: BindNull(st, index); break;
        case Cell::Kind::Integer: BindInt(st, index, cell.integer); break;
        case Cell::Kind::Real: BindDouble(st, index, cell.real); break;
        // The cells view the figures and the row's values, which outlive the run.
        case Cell::Kind::Text: BindTextInPlace(st, index, cell.Text()); break;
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

// Writes one row and reports failure in the result. It does not undo the record's savepoint on
// failure; that is left to UndoRecord or the pass's rollback.
RowResult RunRow(ReportFile& file, ReportTable table, RowOp op, const RowValues& v) {
    // ClosePeriod drops the statements because they belong to the connection, so the set is made
    // anew after each open.
    if (!file.statements) file.statements.reset(new RowStatementSet);
    LayoutStatements& s = file.statements->layouts[static_cast<int>(table)];
    const RowLayout& l = LayoutOf(table);
    if (!s.prepared)
        if (DbStatus st = PrepareLayout(file, l, s); !st) return FromStatus(st);
    // Comes after preparing, so a statement that cannot be prepared begins no transaction. If the
    // pass has already failed, this returns that failure and the row is not written.
    if (DbStatus st = OpenWriteScope(file); !st) return FromStatus(st);

    PreparedStatement& st = op == RowOp::Insert ? s.insert : op == RowOp::UpdateAdd ? s.updateAdd : s.updateSet;
    int p = 0;
    DbStatus refused = DbStatus::Ok();
    const bool bound = ForEachCell(l, v, [&](const ColumnDef* column, const Cell& cell) {
        if (column && !CellFits(*column, cell)) {
            refused = CellError(*column, cell);
            return false;
        }
        BindCell(st, ++p, cell);
        return true;
    });
    // The first cell that does not fit ends the binding, and the statement is not run.
    if (!bound) return FromStatus(refused);
    // p now counts the keys, always-set columns and names, so the figures start at p + 1. The
    // sparse flag takes effect for inserts alone; both updates pass false whatever v holds.
    BindInts(st, p + 1, v.figures, l.figures.size(), op == RowOp::Insert && v.sparseInsert);
    int64_t changes = 0;
    RowResult r = FromStatus(RunStatement(st, &changes));
    // An update whose keys match no row still succeeds, with 0 changes, so a caller must look at
    // this count, not at ok, to learn whether the row existed.
    r.changes = static_cast<int>(changes);
    // The engine found the file corrupt: the next look at the file replaces it.
    if (r.code == kDbCorrupt || r.code == kDbNotADatabase) file.engineFoundDamage = r.description;
    return r;
}

}  // namespace mox
