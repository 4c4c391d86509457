// The tables of a report file as data: every column in order with its type and size, and the
// columns of each table's "PrimaryKey" index. Creating a file, the writers and the tests all
// read these definitions, so the schema is written down once.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "db/db_types.h"

namespace mox {

struct ColumnDef {
    const char* name;
    DbType type;
    int size;        // maximum length of a text column, 0 otherwise
    bool required;   // a required text column must hold a value
};

struct TableDef {
    const char* name;
    std::span<const ColumnDef> columns;
    std::span<const char* const> key;  // "PrimaryKey", in index order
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

}  // namespace mox
