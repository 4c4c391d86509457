// How the writers reach a table. Each table's row layout is derived from its descriptor: the
// key columns in "PrimaryKey" order, then the columns set whenever the row is written, the
// name columns set on insert or replace, and the figure columns; each layout has three
// statements per open file (insert, add to a found row, set a found row), prepared once and
// reused for the life of the file. The same descriptors fill a row from its figure struct and
// read a stored or summed row back into one.
#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/cursor.h"
#include "db/prepared_statement.h"
#include "reports/report_figures.h"
#include "reports/report_period.h"
#include "reports/report_schema.h"

namespace mox {

struct ReportFile;

struct RowLayout {
    ReportTable table;
    std::vector<const ColumnDef*> keys;     // in "PrimaryKey" order
    std::vector<const ColumnDef*> always;   // set on insert and whenever a found row is written
    std::vector<const ColumnDef*> names;    // set on insert, and on a found row only with replace
    std::vector<const ColumnDef*> figures;  // 32-bit figures: added or set
    std::vector<uint16_t> figureOffsets;    // where each figure lies in the figure struct
};

const RowLayout& LayoutOf(ReportTable table);

// One value of a key, name or set column. Its members have no initializers: a row's values
// hold many cells, of which a write sets and reads only those of its table, and every write
// would otherwise first clear them all.
struct Cell {
    enum class Kind : uint8_t { Null, Integer, Real, Text };
    Kind kind;
    int64_t integer;
    double real;
    const char* chars;
    size_t size;

    std::string_view Text() const { return {chars, size}; }
    static Cell Int(int64_t v) { return Cell{Kind::Integer, v, 0, nullptr, 0}; }
    static Cell Txt(std::string_view v) { return Cell{Kind::Text, 0, 0, v.data(), v.size()}; }
    static Cell None() { return Cell{Kind::Null, 0, 0, nullptr, 0}; }
};

inline constexpr int kMaxCells = 16;
inline constexpr int kMaxFigures = 32;

// The values of one write, in the layout's column order; FillRowValues sets those of the
// table's columns, and only those are read.
struct RowValues {
    Cell keys[kMaxCells];
    Cell always[kMaxCells];
    Cell names[kMaxCells];
    int32_t figures[kMaxFigures];
    // Insert: a figure of 0 stays null (rows created while adding detail, route and node figures).
    bool sparseInsert = false;
    DateKey dates[2];  // the texts of date-time fields, which the cells view
};

// What a row takes from its writer rather than from its figure struct.
struct RowContext {
    std::string_view rowKey = {};  // the row's datetime key
    int group = 0;
    int subgroup = 0;
    std::string_view endDate = {};  // the "Report" row's end
    int periodKind = 0;
    int weekDay = 0;
    LocalTimeCache* localTime = nullptr;  // for date-time fields; null: the library each time
};

// Fills every written column of the table's row: from `figures` (the table's figure struct)
// and the context. The texts of the cells view `figures`, the context and `values` itself.
void FillRowValues(ReportTable table, const void* figures, const RowContext& context, RowValues& values);
template <class Figures>
void FillRow(ReportTable table, const Figures& figures, const RowContext& context, RowValues& values) {
    assert(sizeof(Figures) == ReportTableDef(table).figuresSize);
    FillRowValues(table, &figures, context, values);
}

// Points the cells of the row's datetime key (filled from RowContext::rowKey) at `key`: the
// same values for a file with another interval.
void SetRowKey(ReportTable table, RowValues& values, std::string_view key);

// Whether every figure column of the table's row from `figures` would be 0.
bool AllFiguresZero(ReportTable table, const void* figures);

// The alias of a column's sum in the roll-up queries: "sum" and the name with a capital first
// letter ("SUM(noAnsOther) as sumNoAnsOther").
std::string SumAlias(std::string_view column);

// Reads the current row of `cursor` into the figure struct of the table: every column whose
// value is a field, by its own name. Only the columns of the given roles are read when
// `onlyRole` is set.
void ReadStoredFields(Cursor& cursor, ReportTable table, void* figures, const ColumnRole* onlyRole = nullptr);
// The same for a row of a roll-up query: the figure columns by their sum alias, the other
// field columns only when the query groups by them (the rest keep their defaults).
void ReadSummedFields(Cursor& cursor, ReportTable table, void* figures, std::span<const char* const> grouped);

// The names of the table's columns of one role, in column order.
std::vector<const char*> ColumnNames(ReportTable table, ColumnRole role);

enum class RowOp : int { Insert, UpdateAdd, UpdateSet };

struct RowResult {
    bool ok = true;
    int changes = 0;       // rows an update touched: 0 means the key was not found
    int code = 0;          // engine error code (3022 duplicate key)
    std::string description;
};

// The three statements of one layout on one file.
struct LayoutStatements {
    bool prepared = false;
    PreparedStatement insert, updateAdd, updateSet;
};

struct RowStatementSet {
    LayoutStatements layouts[kReportTableCount];
};

// Runs one statement of the layout on the open file. Caller has checked that the file is open.
RowResult RunRow(ReportFile& file, ReportTable table, RowOp op, const RowValues& values);

}  // namespace mox
