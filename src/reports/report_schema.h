// The tables of a report file as data, one descriptor per table: every column in order with
// its type and size, how its writer sets it, where its value comes from (most often a field of
// the table's figure struct), and the columns of the table's "PrimaryKey" index. The schema of
// a new file, the writers' row statements and fill, and the roll-ups' read-back all derive
// from these descriptors, so each column is written down once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "db/db_types.h"

namespace mox {

// How a table's writer treats a column.
enum class ColumnRole : uint8_t {
    Key,        // a column of "PrimaryKey": set on insert, sought on update
    Always,     // set on insert and whenever a found row is written
    Name,       // set on insert, and on a found row only with replace
    Figure,     // a 32-bit figure: added to the stored one, or set with replace
    Unwritten,  // kept by other code (the notes, the period total's day count)
};

// Where a column's value comes from when a writer fills its row.
enum class ColumnSource : uint8_t {
    Field,       // the field of the figure struct named by `field`
    RowKey,      // the row's datetime: the file's interval or half-hour start
    Group,       // the writer's group argument
    Subgroup,    // the writer's subgroup argument
    EndDate,     // the end of the "Report" row
    PeriodKind,  // the file's period type
    WeekDay,     // the period total's day of week
    Constant,    // the column's `constant`
    None,        // not written by the writers
};

// A field of a figure struct: an int32_t, a ShortText<capacity> (written cut to `cut`
// characters when cut > 0), or a std::time_t written as a date-time.
struct FieldRef {
    enum class Kind : uint8_t { None, Int32, Text, Time } kind = Kind::None;
    uint16_t offset = 0;
    uint8_t capacity = 0;
    uint8_t cut = 0;
};

struct ColumnDef {
    const char* name;
    DbType type;
    int size;        // maximum length of a text column, 0 otherwise
    bool required;   // a required text column must hold a value
    ColumnRole role = ColumnRole::Unwritten;
    ColumnSource source = ColumnSource::None;
    FieldRef field = {};
    int constant = 0;
};

struct TableDef {
    const char* name;
    std::span<const ColumnDef> columns;
    std::span<const char* const> key;  // "PrimaryKey", in index order
    size_t figuresSize;                // sizeof the figure struct the columns' fields belong to
};

// The report tables in the order in which a file is created; an hourly file has the first eight.
enum class ReportTable : int {
    Report,
    Group,
    LineSubgroup,
    AgentSubgroup,
    Line,
    Agent,
    Account,
    Customer,
    CustomerRoute,
    DetailAgent,
    NodeTraffic,
    Summary,
    Total,
};

inline constexpr int kReportTableCount = 13;
inline constexpr int kHourlyTableCount = 8;

const TableDef& ReportTableDef(ReportTable table);
inline const TableDef& ReportTableDef(int index) { return ReportTableDef(static_cast<ReportTable>(index)); }
// The definition handed to the database layer to create the table.
DbTableDef ToDbTableDef(const TableDef& table);
// The column of that name, or null.
const ColumnDef* FindColumn(const TableDef& table, std::string_view name);

}  // namespace mox
