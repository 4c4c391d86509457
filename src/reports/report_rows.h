// How the writers reach a table: a row layout names the key columns, the columns set whenever
// the row is written, the name columns set on insert or replace, and the figure columns; each
// layout has three statements per open file (insert, add to a found row, set a found row),
// prepared once and reused for the life of the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/prepared_statement.h"
#include "reports/report_figures.h"
#include "reports/report_schema.h"

namespace mox {

struct ReportFile;

enum class RowLayoutId : int {
    Report,
    Group,
    LineSubgroup,
    AgentSubgroup,
    Line,
    Agent,
    DetailAgent,
    Customer,
    Account,
    CustomerRoute,
    NodeTraffic,
    Summary,
    Total,
};
inline constexpr int kRowLayoutCount = 13;

struct RowLayout {
    ReportTable table;
    std::vector<const char*> keys;
    std::vector<const char*> always;   // set on insert and whenever a found row is written
    std::vector<const char*> names;    // set on insert, and on a found row only with replace
    std::vector<const char*> figures;  // 32-bit figures: added or set
};

const RowLayout& LayoutOf(RowLayoutId id);

// One value of a key, name or set column.
struct Cell {
    enum class Kind : uint8_t { Null, Integer, Real, Text } kind = Kind::Null;
    int64_t integer = 0;
    double real = 0;
    std::string_view text;

    static Cell Int(int64_t v) { return Cell{Kind::Integer, v, 0, {}}; }
    static Cell Txt(std::string_view v) { return Cell{Kind::Text, 0, 0, v}; }
    static Cell None() { return Cell{}; }
};

inline constexpr int kMaxCells = 16;
inline constexpr int kMaxFigures = 32;

// The values of one write, in the layout's column order.
struct RowValues {
    Cell keys[kMaxCells];
    Cell always[kMaxCells];
    Cell names[kMaxCells];
    int32_t figures[kMaxFigures] = {};
    // Insert: a figure of 0 stays null (rows created while adding detail, route and node figures).
    bool sparseInsert = false;
};

enum class RowOp : int { Insert, UpdateAdd, UpdateSet };

struct RowResult {
    bool ok = true;
    int changes = 0;       // rows an update touched: 0 means the key was not found
    int code = 0;          // engine error code (3022 duplicate key)
    std::string description;
};

// The three statements of one layout on one file, and the columns of its cells.
struct LayoutStatements {
    bool prepared = false;
    PreparedStatement insert, updateAdd, updateSet;
    std::vector<const ColumnDef*> cellColumns;  // keys, always, names in parameter order
};

struct RowStatementSet {
    LayoutStatements layouts[kRowLayoutCount];
};

// Runs one statement of the layout on the open file. Caller has checked that the file is open.
RowResult RunRow(ReportFile& file, RowLayoutId id, RowOp op, const RowValues& values);

}  // namespace mox
