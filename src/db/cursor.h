// Cursors over a table or over the rows of a query.
//
// Table mode: rows in the order of the table's "PrimaryKey" index (rowid order when the
// table has none), Seek "=" or "<=" on 1 to 13 leading key values, AddNew/Edit/Update/Delete.
// After opening, the cursor is on the first row (IsEOF when the table is empty).
//
// SQL cursors: ForwardOnly reads the rows once, in order; Snapshot keeps a copy of all rows
// taken when it opens; Dynaset keeps the rows of a one-table SELECT and can FindFirst on a
// filter and Edit/Update/Delete the current row (and AddNew to that table).
//
// Field values are read by name (without regard to case) or by position. A never-set column
// reads as null; FieldInt and friends read null as 0. A read or write of a field name the
// cursor lacks, or a value its column cannot hold, is remembered and makes the next Update
// fail with that error, so a writer may set many fields and check once.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "db/database.h"

namespace mox {

struct CursorImpl;

enum class CursorMode : uint8_t { Table, ForwardOnly, Snapshot, Dynaset };
enum class SeekOp : uint8_t { Equal, LessEqual };

struct Cursor {
    Cursor();
    ~Cursor();
    Cursor(Cursor&&) noexcept;
    Cursor& operator=(Cursor&&) noexcept;
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    std::unique_ptr<CursorImpl> impl;
};

// Opens the table in table mode (current index "PrimaryKey"). A missing table gives 3078.
DbStatus OpenTable(Database& db, Cursor& cursor, std::string_view table);
// Opens a query. `params` bind the "?" of the SQL text in order.
DbStatus OpenQuery(Database& db, Cursor& cursor, std::string_view sql, CursorMode mode,
                   std::span<const DbValue> params = {});
DbStatus OpenQuery(Database& db, Cursor& cursor, std::string_view sql, CursorMode mode,
                   std::initializer_list<DbValue> params);
void CloseCursor(Cursor& cursor);
bool IsOpen(const Cursor& cursor);

// Table mode. "=": the first row whose leading key columns equal the values. "<=": the last
// row whose leading key columns are not above the values. Not found leaves no current row.
DbStatus Seek(Cursor& cursor, SeekOp op, std::span<const DbValue> keys, bool& found);
DbStatus Seek(Cursor& cursor, SeekOp op, std::initializer_list<DbValue> keys, bool& found);
// Dynaset: the first row, from the start, for which the filter (an SQL condition on the
// cursor's columns, e.g. "groupNumber = 3") holds; that row becomes current.
DbStatus FindFirst(Cursor& cursor, std::string_view filter, bool& found);

// True when there is no current row (past the last row, empty, or after a failed seek).
bool IsEOF(const Cursor& cursor);
DbStatus MoveFirst(Cursor& cursor);  // not on ForwardOnly cursors
DbStatus MoveNext(Cursor& cursor);
DbStatus MoveLast(Cursor& cursor);   // not on ForwardOnly cursors

// Columns of the cursor.
int FieldCount(const Cursor& cursor);
std::string FieldName(const Cursor& cursor, int position);
// Position of a column (without regard to case), -1 when the cursor has none of that name.
int FieldIndex(const Cursor& cursor, std::string_view name);

// Reads the current row (the pending row while adding or editing). 3021 without a current
// row, 3265 for an unknown name or position.
DbStatus GetField(const Cursor& cursor, std::string_view name, DbValue& out);
DbStatus GetField(const Cursor& cursor, int position, DbValue& out);
// The same, null and errors reading as 0, "" or a null date; an error is remembered for
// the next Update.
int64_t FieldInt(Cursor& cursor, std::string_view name);
double FieldDouble(Cursor& cursor, std::string_view name);
std::string FieldText(Cursor& cursor, std::string_view name);
DateTime FieldDate(Cursor& cursor, std::string_view name);
bool FieldIsNull(Cursor& cursor, std::string_view name);

// Starts a new pending row, every column null.
DbStatus AddNew(Cursor& cursor);
// Starts editing the current row (3021 without one).
DbStatus Edit(Cursor& cursor);
// Sets a column of the pending row; checks integer ranges and text lengths of the
// column's declared type (3349, 3163).
DbStatus SetField(Cursor& cursor, std::string_view name, const DbValue& value);
DbStatus SetField(Cursor& cursor, int position, const DbValue& value);
// Adds to a number column of the pending row (null counts as 0).
DbStatus AddToField(Cursor& cursor, std::string_view name, int64_t delta);
DbStatus AddToField(Cursor& cursor, std::string_view name, double delta);
template <std::integral T>
DbStatus AddToField(Cursor& cursor, std::string_view name, T delta) {
    return AddToField(cursor, name, static_cast<int64_t>(delta));
}
// Stores the pending row: 3022 on a duplicate key, 3314 for a required column left null.
// After success the stored row is current. After a failure the pending row is dropped.
DbStatus Update(Cursor& cursor);
void CancelUpdate(Cursor& cursor);
// Deletes the current row; afterwards there is no current row until the next move.
DbStatus Delete(Cursor& cursor);

}  // namespace mox
