/*
 * Implements record cursors over SQLite. A table cursor holds one row and runs a keyed query for
 * each move; snapshots and dynasets read their whole result into memory and move by index; a
 * forward-only cursor steps its live statement. A write starts with AddNew or Edit, which fill the
 * edit buffer; SetField and AddToField change it and mark columns dirty, and Update stores just
 * the dirty columns. The first error of a field call is kept in sticky and comes out of Update.
 * Open cursors are listed in their database by pointer until DetachCursor takes them off.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <strings.h>

#include "db/db_impl.h"
#include "db/sql_text.h"

namespace mox {
namespace {

// Sizes the two statement caches of Seek, which keep one slot for each number of key values.
constexpr size_t kMaxSeekKeys = 13;

DbStatus NoCurrent() { return DbStatus::Error(kDbNoCurrentRecord, "No current record."); }
DbStatus NotSupported() {
    return DbStatus::Error(kDbNotSupported, "Operation is not supported for this type of object.");
}

bool SameName(std::string_view a, std::string_view b) {
    // The lengths are compared first because a string_view need not end in a NUL, so strncasecmp
    // has to be given a bound that holds for both.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Reads a row whose column 0 is the rowid and the cursor's columns follow.
void ReadRow(sqlite3_stmt* s, int64_t& rowid, std::vector<DbValue>& row) {
    rowid = sqlite3_column_int64(s, 0);
    // The row must already have one element per column; its size decides how many are read.
    for (size_t k = 0; k < row.size(); ++k) ReadColumn(s, static_cast<int>(k) + 1, row[k]);
}

// Turns a written value into what the row buffer keeps after the write: dates as their
// stored text.
void MakeStored(DbValue& v) {
    // Update applies this to the columns it wrote, so that a field reads as text whether it was
    // just written or loaded from the table. A date that formats to empty text is kept as Null.
    if (v.kind != DbValue::Kind::Date) return;
    v.s = FormatDbDate(DateTime{v.d, DateTime::Status::Valid});
    v.kind = v.s.empty() ? DbValue::Kind::Null : DbValue::Kind::Text;
}

// Drops an unfinished AddNew or Edit together with its remembered error. The moves, Seek,
// FindFirst and Delete call it, so changes not yet stored by Update are lost without a message
// when the cursor moves.
void ResetPending(CursorImpl& c) {
    c.pending = CursorImpl::Pending::None;
    c.sticky = DbStatus::Ok();
}

DbStatus CheckOpen(const Cursor& cur) {
    // A cursor whose database pointer was cleared by DetachCursor still has its impl, so both have
    // to be tested.
    return cur.impl && cur.impl->db ? DbStatus::Ok() : NotOpen();
}

// Runs a positioning statement of a table cursor: on its first row, or no current row.
DbStatus StepPosition(CursorImpl& c, Stmt& s, bool& found) {
    int rc = sqlite3_step(s.s);
    found = rc == SQLITE_ROW;
    if (found) ReadRow(s.s, c.rowid, c.row);
    // Taken before the reset, while the connection still holds the error of this step. Finding no
    // row is not an error: the status is Ok and found is false.
    DbStatus st = rc == SQLITE_ROW || rc == SQLITE_DONE ? DbStatus::Ok() : SqliteStatus(c.db->db, rc);
    // Resetting ends the read at once; otherwise the cached statement would keep its read lock on
    // the database until its next use.
    sqlite3_reset(s.s);
    sqlite3_clear_bindings(s.s);
    // Without a hit the row buffer and the rowid keep their old contents, and hasRow alone tells
    // that they are not current.
    c.hasRow = found;
    c.afterDelete = false;
    return st;
}

std::string SelectList(const CursorImpl& c) {
    // The rowid comes first because ReadRow expects it in column 0. It also identifies the row for
    // a later UPDATE or DELETE.
    std::string s = "SELECT _rowid_";
    for (const ColumnInfo& col : c.cols) s += ", " + QuoteIdentifier(col.name);
    return s + " FROM " + c.table;
}

std::string KeyList(const CursorImpl& c, size_t n, bool desc) {
    std::string s;
    // A table without a primary key is walked in rowid order, and n is not used.
    if (c.keyCols.empty()) return desc ? "_rowid_ DESC" : "_rowid_";
    for (size_t k = 0; k < n; ++k) {
        if (k) s += ", ";
        s += QuoteIdentifier(c.cols[static_cast<size_t>(c.keyCols[k])].name);
        // DESC applies to one column only in SQL, so it is repeated after each name; once at the
        // end would reverse just the last column.
        if (desc) s += " DESC";
    }
    return s;
}

std::string Placeholders(size_t n) {
    std::string s;
    // For n = 3 this gives "?, ?, ?".
    for (size_t k = 0; k < n; ++k) s += k ? ", ?" : "?";
    return s;
}

DbStatus EnsureStmt(CursorImpl& c, Stmt& s, const std::string& sql) {
    // A prepared statement is kept for the cursor's life and the new text is ignored, so each slot
    // must be used with the same SQL every time.
    if (s.s) return DbStatus::Ok();
    return PrepareRaw(*c.db, sql, s, true);
}

DbStatus TableMove(CursorImpl& c, bool last) {
    Stmt& s = last ? c.last : c.first;
    // First and last are the same query with the order turned round. An empty table gives Ok and
    // no current row.
    std::string order = KeyList(c, c.keyCols.size(), last);
    if (DbStatus st = EnsureStmt(c, s, SelectList(c) + " ORDER BY " + order + " LIMIT 1"); !st) return st;
    bool found;
    return StepPosition(c, s, found);
}

DbStatus TableNext(CursorImpl& c) {
    // After a Delete the row buffer still holds the deleted record's key, so the move can go on
    // from there although there is no current row.
    if (!c.hasRow && !c.afterDelete) return NoCurrent();
    c.afterDelete = false;
    size_t n = c.keyCols.size();
    // The row values compare column by column from the left, so from key (1, 5) the next row may
    // be (1, 6) and comes before (2, 0). A chain of single-column tests joined by AND would not
    // give this order.
    std::string where = n == 0 ? "_rowid_ > ?" : "(" + KeyList(c, n, false) + ") > (" + Placeholders(n) + ")";
    if (DbStatus st = EnsureStmt(c, c.next, SelectList(c) + " WHERE " + where + " ORDER BY " +
                                                KeyList(c, n, false) + " LIMIT 1");
        !st)
        return st;
    if (n == 0) {
        sqlite3_bind_int64(c.next.s, 1, c.rowid);
    } else {
        // The start of the search is the key in the row buffer, not a position kept in SQLite, so
        // rows that were added after it since the last move are found too.
        for (size_t k = 0; k < n; ++k)
            if (DbStatus st = BindValue(c.db->db, c.next.s, static_cast<int>(k) + 1,
                                        c.row[static_cast<size_t>(c.keyCols[k])]);
                !st)
                return st;
    }
    bool found;
    return StepPosition(c, c.next, found);
}

// Index of the first live row at or after `from` in a snapshot or dynaset.
size_t LiveFrom(const CursorImpl& c, size_t from) {
    while (from < c.rows.size() && !c.deleted.empty() && c.deleted[from]) ++from;
    return from;
}

void LoadBuffered(CursorImpl& c, size_t pos) {
    c.afterDelete = false;
    // When no live row is left, pos becomes the number of rows and hasRow turns false, while the
    // row buffer keeps its old contents.
    c.pos = LiveFrom(c, pos);
    c.hasRow = c.pos < c.rows.size();
    if (c.hasRow) {
        c.row = c.rows[c.pos];
        // A read-only set has no rowids; 0 stands in, and the calls that would use it refuse such
        // a cursor.
        c.rowid = c.rowids.empty() ? 0 : c.rowids[c.pos];
    }
}

DbStatus ForwardStep(CursorImpl& c) {
    // The statement was reset at its end, and stepping it again would start the query over from
    // the first row.
    if (c.fwdDone) {
        c.hasRow = false;
        return DbStatus::Ok();
    }
    int rc = sqlite3_step(c.query.s);
    if (rc == SQLITE_ROW) {
        // There is no extra rowid column in a forward-only query, so field k is result column k,
        // unlike in ReadRow.
        for (size_t k = 0; k < c.row.size(); ++k) ReadColumn(c.query.s, static_cast<int>(k), c.row[k]);
        c.hasRow = true;
        return DbStatus::Ok();
    }
    c.hasRow = false;
    c.fwdDone = true;
    DbStatus st = rc == SQLITE_DONE ? DbStatus::Ok() : SqliteStatus(c.db->db, rc);
    sqlite3_reset(c.query.s);
    return st;
}

const ColumnInfo* Column(const CursorImpl& c, int position) {
    if (position < 0 || static_cast<size_t>(position) >= c.cols.size()) return nullptr;
    return &c.cols[static_cast<size_t>(position)];
}

int FindColumn(const CursorImpl& c, std::string_view name) {
    // When a query returns the same name twice, the first column wins; the other one can be
    // reached by position only.
    for (size_t k = 0; k < c.cols.size(); ++k)
        if (SameName(c.cols[k].name, name)) return static_cast<int>(k);
    return -1;
}

DbStatus UnknownField(std::string_view name) {
    return DbStatus::Error(kDbItemNotFound, "Item not found in this collection: " + std::string(name) + ".");
}

// The value as its column stores it, or the error of a value the column cannot hold.
DbStatus Conform(const ColumnInfo& col, const DbValue& in, DbValue& out) {
    // The value starts as a plain copy, so what no rule below changes, such as Null or a text for
    // a number column, is passed on as it is.
    out = in;
    int64_t lo = 0, hi = 0;
    switch (col.type) {
        case DbType::Byte: lo = 0, hi = 255; break;
        case DbType::Int16: lo = std::numeric_limits<int16_t>::min(), hi = std::numeric_limits<int16_t>::max(); break;
        case DbType::Int32: lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max(); break;
        case DbType::Boolean:
            // Any non-zero number is true; stored as 1 so that every reader agrees.
            if (in.kind == DbValue::Kind::Int || in.kind == DbValue::Kind::Double) out = DbValue(in.AsDouble() != 0.0 ? 1 : 0);
            return DbStatus::Ok();
        case DbType::Text:
            // A size of 0 means no limit. The length is counted in bytes, so a UTF-8 text can be
            // refused with fewer characters than the column's size.
            if (in.kind == DbValue::Kind::Text && col.size > 0 && in.s.size() > static_cast<size_t>(col.size))
                return DbStatus::Error(kDbFieldTooSmall, "The field " + col.name +
                                                             " is too small to accept the amount of data.");
            return DbStatus::Ok();
        default: return DbStatus::Ok();
    }
    if (in.kind == DbValue::Kind::Double) {
        // The margin of a half lets through what still rounds into the range and keeps llround
        // away from values it cannot represent. For a Byte column 255.4 becomes 255; 255.5 passes
        // here, rounds to 256 and is refused by the test below.
        if (!std::isfinite(in.d) || in.d < static_cast<double>(lo) - 0.5 || in.d > static_cast<double>(hi) + 0.5)
            return DbStatus::Error(kDbNumericOverflow, "Numeric field overflow: " + col.name + ".");
        out = DbValue(static_cast<int64_t>(std::llround(in.d)));
    }
    if (out.kind == DbValue::Kind::Int && (out.i < lo || out.i > hi))
        return DbStatus::Error(kDbNumericOverflow, "Numeric field overflow: " + col.name + ".");
    return DbStatus::Ok();
}

DbStatus Remember(CursorImpl& c, DbStatus st) {
    // Only the first error is kept, as later ones often follow from it. The caller still gets its
    // own error back, so it may check each call or just Update.
    if (!st && c.sticky.ok()) c.sticky = st;
    return st;
}

// Key of the statement cache: the positions of the columns written.
std::string DirtyKey(const CursorImpl& c) {
    std::string key;
    key.reserve(16);
    // Each dirty column adds two bytes, low byte first, so columns 1 and 3 give 01 00 03 00. The
    // fixed width keeps two different sets of columns from sharing a key.
    for (size_t k = 0; k < c.dirty.size(); ++k)
        if (c.dirty[k]) key += static_cast<char>(k & 0xff), key += static_cast<char>(k >> 8);
    return key;
}

// In an updatable query such as "SELECT a AS b" the write has to go to a. Table cursors leave
// origin empty and use the name itself.
const std::string& WriteName(const ColumnInfo& col) { return col.origin.empty() ? col.name : col.origin; }

DbStatus StoreInsert(CursorImpl& c) {
    std::string key = DirtyKey(c);
    // The lookup creates an empty entry on first use, which is why a failed prepare erases it
    // again.
    Stmt& s = c.inserts[key];
    if (!s.s) {
        std::string names, marks;
        for (size_t k = 0; k < c.dirty.size(); ++k) {
            if (!c.dirty[k]) continue;
            if (!names.empty()) names += ", ", marks += ", ";
            names += QuoteIdentifier(WriteName(c.cols[k]));
            marks += "?";
        }
        // With no field set there is no column list to write, so the row is made of the table's
        // defaults. Columns that were not set are left out of the other form too, and take their
        // defaults in the same way.
        std::string sql = names.empty() ? "INSERT INTO " + c.table + " DEFAULT VALUES"
                                        : "INSERT INTO " + c.table + " (" + names + ") VALUES (" + marks + ")";
        if (DbStatus st = PrepareRaw(*c.db, sql, s, true); !st) {
            c.inserts.erase(key);
            return st;
        }
    }
    int idx = 1;
    // Parameters are numbered over the dirty columns only, in the order in which the names were
    // listed: dirty columns 1 and 3 are bound as 1 and 2.
    for (size_t k = 0; k < c.dirty.size(); ++k)
        if (c.dirty[k])
            if (DbStatus st = BindValue(c.db->db, s.s, idx++, c.edit[k]); !st) return st;
    int rc = sqlite3_step(s.s);
    DbStatus st = rc == SQLITE_DONE ? DbStatus::Ok() : SqliteStatus(c.db->db, rc);
    sqlite3_reset(s.s);
    // The new row's rowid is kept so that an Edit or Delete right after Update addresses this row.
    if (st) c.rowid = sqlite3_last_insert_rowid(c.db->db);
    return st;
}

DbStatus StoreEdit(CursorImpl& c) {
    std::string key = DirtyKey(c);
    // An Edit that set no field has nothing to store and succeeds without touching the database.
    if (key.empty()) return DbStatus::Ok();
    Stmt& s = c.updates[key];
    if (!s.s) {
        std::string sets;
        for (size_t k = 0; k < c.dirty.size(); ++k) {
            if (!c.dirty[k]) continue;
            if (!sets.empty()) sets += ", ";
            sets += QuoteIdentifier(WriteName(c.cols[k])) + " = ?";
        }
        if (DbStatus st = PrepareRaw(*c.db, "UPDATE " + c.table + " SET " + sets + " WHERE _rowid_ = ?", s, true); !st) {
            c.updates.erase(key);
            return st;
        }
    }
    int idx = 1;
    for (size_t k = 0; k < c.dirty.size(); ++k)
        if (c.dirty[k])
            if (DbStatus st = BindValue(c.db->db, s.s, idx++, c.edit[k]); !st) return st;
    // The loop leaves idx one past the last SET value, which is the place of the rowid in the
    // WHERE clause.
    sqlite3_bind_int64(s.s, idx, c.rowid);
    int rc = sqlite3_step(s.s);
    DbStatus st = rc == SQLITE_DONE ? DbStatus::Ok() : SqliteStatus(c.db->db, rc);
    sqlite3_reset(s.s);
    return st;
}

void Attach(Database& db, CursorImpl& c) {
    c.db = db.impl.get();
    // The list holds the address of the CursorImpl, not of the Cursor, so moving a Cursor does not
    // upset it. The entry must be taken off before the CursorImpl is destroyed.
    db.impl->cursors.push_back(&c);
}

DbStatus PrepareQuery(Database& db, CursorImpl& c, std::string_view sql, std::span<const DbValue> params) {
    if (DbStatus st = Prepare(*db.impl, sql, c.query, false); !st) return st;
    // SQLite reports no error for text that holds only blanks or comments; it just gives no
    // statement.
    if (!c.query.s) return DbStatus::Error(kDbSyntaxError, "Empty query text.");
    return BindAll(db.impl->db, c.query.s, params);
}

void ReadQueryColumns(CursorImpl& c, int first) {
    int n = sqlite3_column_count(c.query.s);
    c.cols.clear();
    // `first` is 1 for an updatable dynaset, whose column 0 is the added rowid and must not show
    // up as a field.
    for (int k = first; k < n; ++k) {
        ColumnInfo col;
        const char* name = sqlite3_column_name(c.query.s, k);
        col.name = name ? name : "";
        const char* decl = sqlite3_column_decltype(c.query.s, k);
        // An expression has no declared type and becomes Other, for which Conform accepts any
        // value unchanged.
        col.type = decl ? TypeFromDeclared(decl, col.size) : DbType::Other;
        c.cols.push_back(std::move(col));
    }
    c.row.assign(c.cols.size(), DbValue());
}

// A dynaset over one table keeps each row's rowid so that its rows can be changed. The
// rowid is asked for as an extra first column; SQL that cannot carry it (joins, sums)
// gives a dynaset that is read-only.
bool PrepareUpdatable(Database& db, CursorImpl& c, std::string_view sql, std::span<const DbValue> params) {
    std::string text;
    // Each failure returns false before the cursor is changed, so the caller can go on to prepare
    // the same SQL unaltered as a read-only query.
    if (!TranslateSql(sql, CurrentYear(*db.impl), text)) return false;
    size_t p = text.find_first_not_of(" \t\r\n");
    // The length test makes sure that the character after SELECT exists before it is looked at.
    if (p == std::string::npos || text.size() < p + 7 || strncasecmp(text.c_str() + p, "SELECT", 6) != 0 ||
        !std::isspace(static_cast<unsigned char>(text[p + 6])))
        return false;
    // "SELECT a FROM t" becomes "SELECT _rowid_ AS mox_rowid, a FROM t". With DISTINCT the result
    // is not valid SQL, so the prepare fails and the dynaset is read-only. FindFirst relies on the
    // alias.
    std::string rewritten = text.substr(0, p + 6) + " _rowid_ AS mox_rowid," + text.substr(p + 6);
    Stmt s;
    if (!PrepareRaw(*db.impl, rewritten, s, false)) return false;
    int n = sqlite3_column_count(s.s);
    const char* table = sqlite3_column_table_name(s.s, 0);
    if (!table) return false;
    for (int k = 1; k < n; ++k) {
        const char* t = sqlite3_column_table_name(s.s, k);
        // An expression has no table name, so a single computed column also makes the dynaset
        // read-only.
        if (!t || std::string_view(t) != table) return false;
    }
    if (!BindAll(db.impl->db, s.s, params)) return false;
    c.table = QuoteIdentifier(table);
    c.sql = rewritten;
    c.query = std::move(s);
    c.updatable = true;
    ReadQueryColumns(c, 1);
    // Writes go to the table's own column names, whatever the query called them.
    for (int k = 1; k < n; ++k) {
        const char* origin = sqlite3_column_origin_name(c.query.s, k);
        // Result column k is field k - 1, because the rowid takes the first place.
        if (origin) c.cols[static_cast<size_t>(k - 1)].origin = origin;
    }
    return true;
}

}  // namespace

// Cuts the cursor off from its database but leaves the impl in place, so the owner's Cursor stays
// usable as an object and answers as not open. The statements are dropped before db is cleared
// because they belong to that connection.
void DetachCursor(CursorImpl& c) {
    if (c.db) {
        auto& v = c.db->cursors;
        // This shortens the database's own list, so code that walks the list must not keep an
        // iterator across the call.
        v.erase(std::remove(v.begin(), v.end(), &c), v.end());
    }
    c.seekEq.clear();
    c.seekLe.clear();
    c.first = Stmt();
    c.last = Stmt();
    c.next = Stmt();
    c.inserts.clear();
    c.updates.clear();
    c.del = Stmt();
    c.query = Stmt();
    c.db = nullptr;
    c.hasRow = false;
    c.pending = CursorImpl::Pending::None;
}

Cursor::Cursor() = default;
Cursor::~Cursor() { CloseCursor(*this); }
Cursor::Cursor(Cursor&& o) noexcept : impl(std::move(o.impl)) {}
Cursor& Cursor::operator=(Cursor&& o) noexcept {
    // Without this test a self-assignment would close the cursor it is meant to keep.
    if (this != &o) {
        CloseCursor(*this);
        impl = std::move(o.impl);
    }
    return *this;
}

void CloseCursor(Cursor& cursor) {
    if (!cursor.impl) return;
    DetachCursor(*cursor.impl);
    cursor.impl.reset();
}

bool IsOpen(const Cursor& cursor) { return cursor.impl && cursor.impl->db; }

DbStatus OpenTable(Database& db, Cursor& cursor, std::string_view table) {
    CloseCursor(cursor);
    if (!db.impl) return NotOpen();
    auto c = std::make_unique<CursorImpl>();
    c->mode = CursorMode::Table;
    Stmt info;
    if (DbStatus st = PrepareRaw(*db.impl, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)", info, false); !st)
        return st;
    sqlite3_bind_text(info.s, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    std::vector<std::pair<int, int>> keys;  // (position in key, column)
    int rc;
    while ((rc = sqlite3_step(info.s)) == SQLITE_ROW) {
        ColumnInfo col;
        col.name = reinterpret_cast<const char*>(sqlite3_column_text(info.s, 0));
        const unsigned char* decl = sqlite3_column_text(info.s, 1);
        col.type = TypeFromDeclared(decl ? reinterpret_cast<const char*>(decl) : "", col.size);
        col.notNull = sqlite3_column_int(info.s, 2) != 0;
        // The position within the primary key counted from 1, or 0 for a column outside it.
        int pk = sqlite3_column_int(info.s, 3);
        if (pk > 0) keys.emplace_back(pk, static_cast<int>(c->cols.size()));
        c->cols.push_back(std::move(col));
    }
    if (rc != SQLITE_DONE) return SqliteStatus(db.impl->db, rc);
    if (c->cols.empty())
        return DbStatus::Error(kDbTableNotFound, "no such table: " + std::string(table));
    // The key order can differ from the column order. With columns a, b and PRIMARY KEY (b, a) the
    // pairs are (2, 0) and (1, 1), which sort to columns 1, 0.
    std::sort(keys.begin(), keys.end());
    for (auto& k : keys) c->keyCols.push_back(k.second);
    c->table = QuoteIdentifier(table);
    c->row.assign(c->cols.size(), DbValue());
    c->seekEq.resize(kMaxSeekKeys);
    c->seekLe.resize(kMaxSeekKeys);
    Attach(db, *c);
    cursor.impl = std::move(c);
    // A newly opened cursor stands on its first record. An empty table opens with Ok, and IsEOF is
    // true at once.
    DbStatus st = TableMove(*cursor.impl, false);
    if (!st) CloseCursor(cursor);
    return st;
}

namespace {

DbStatus OpenQueryUnguarded(Database& db, Cursor& cursor, std::string_view sql, CursorMode mode,
                            std::span<const DbValue> params) {
    if (!db.impl) return NotOpen();
    // In Table mode the text is a table name, not SQL, and the parameters are not used.
    if (mode == CursorMode::Table) return OpenTable(db, cursor, sql);
    auto c = std::make_unique<CursorImpl>();
    c->mode = mode;
    // Only a dynaset tries the form that can be changed; if that fails it is opened like a
    // snapshot, with updatable left unset.
    if (mode != CursorMode::Dynaset || !PrepareUpdatable(db, *c, sql, params)) {
        if (DbStatus st = PrepareQuery(db, *c, sql, params); !st) return st;
        ReadQueryColumns(*c, 0);
    }
    // Attached and handed over before any row is read, so that each failure from here on can be
    // cleaned up with CloseCursor.
    Attach(db, *c);
    cursor.impl = std::move(c);
    CursorImpl& ci = *cursor.impl;
    if (mode == CursorMode::ForwardOnly) {
        DbStatus st = ForwardStep(ci);
        if (!st) CloseCursor(cursor);
        return st;
    }
    int first = ci.updatable ? 1 : 0;
    int rc;
    std::vector<DbValue> row(ci.cols.size());
    while ((rc = sqlite3_step(ci.query.s)) == SQLITE_ROW) {
        // Skips the rowid column of an updatable dynaset, which is kept in rowids under the same
        // index as its row.
        for (size_t k = 0; k < row.size(); ++k) ReadColumn(ci.query.s, static_cast<int>(k) + first, row[k]);
        ci.rows.push_back(row);
        if (ci.updatable) ci.rowids.push_back(sqlite3_column_int64(ci.query.s, 0));
    }
    DbStatus st = rc == SQLITE_DONE ? DbStatus::Ok() : SqliteStatus(ci.db->db, rc);
    // All rows are in memory now, so the read is ended and does not hold its lock while the cursor
    // stays open.
    sqlite3_reset(ci.query.s);
    if (!st) {
        CloseCursor(cursor);
        return st;
    }
    ci.deleted.assign(ci.rows.size(), 0);
    // FindFirst runs the query again and needs the same parameter values.
    ci.params.assign(params.begin(), params.end());
    LoadBuffered(ci, 0);
    return DbStatus::Ok();
}

}  // namespace

DbStatus OpenQuery(Database& db, Cursor& cursor, std::string_view sql, CursorMode mode,
                   std::span<const DbValue> params) {
    CloseCursor(cursor);
    DbStatus st = Guarded([&] { return OpenQueryUnguarded(db, cursor, sql, mode, params); });
    // A failure can leave a half-built cursor behind. Closing one that is already closed does
    // nothing, so this needs no further test.
    if (!st) CloseCursor(cursor);
    return st;
}

DbStatus OpenQuery(Database& db, Cursor& cursor, std::string_view sql, CursorMode mode,
                   std::initializer_list<DbValue> params) {
    return OpenQuery(db, cursor, sql, mode, std::span<const DbValue>(params.begin(), params.size()));
}

DbStatus Seek(Cursor& cursor, SeekOp op, std::span<const DbValue> keys, bool& found) {
    found = false;
    if (DbStatus st = CheckOpen(cursor); !st) return st;
    CursorImpl& c = *cursor.impl;
    if (c.mode != CursorMode::Table) return NotSupported();
    ResetPending(c);
    size_t n = keys.size();
    // Fewer values than key columns are allowed and match on the leading ones; a table without a
    // primary key cannot be searched at all.
    if (n == 0 || n > kMaxSeekKeys || n > c.keyCols.size())
        return DbStatus::Error(kDbGeneralError, "Seek on " + std::to_string(n) + " key values; the index has " +
                                                    std::to_string(c.keyCols.size()) + ".");
    // The SQL depends on the number of values, so each count has its own statement: two values use
    // slot 1.
    Stmt& s = op == SeekOp::Equal ? c.seekEq[n - 1] : c.seekLe[n - 1];
    if (!s.s) {
        std::string where;
        // Equal takes the first row, in key order, whose leading columns match. LessEqual sorts
        // downwards, so the first row is the nearest one not above the keys: among 1, 3 and 7 a
        // search for 5 finds 3. No match is reported through found, with an Ok status.
        if (op == SeekOp::Equal) {
            for (size_t k = 0; k < n; ++k) {
                if (k) where += " AND ";
                where += QuoteIdentifier(c.cols[static_cast<size_t>(c.keyCols[k])].name) + " = ?";
            }
        } else {
            where = "(" + KeyList(c, n, false) + ") <= (" + Placeholders(n) + ")";
        }
        bool desc = op == SeekOp::LessEqual;
        std::string sql = SelectList(c) + " WHERE " + where + " ORDER BY " + KeyList(c, c.keyCols.size(), desc) + " LIMIT 1";
        if (DbStatus st = PrepareRaw(*c.db, sql, s, true); !st) return st;
    }
    for (size_t k = 0; k < n; ++k)
        if (DbStatus st = BindValue(c.db->db, s.s, static_cast<int>(k) + 1, keys[k]); !st) {
            sqlite3_reset(s.s);
            return st;
        }
    return StepPosition(c, s, found);
}

DbStatus Seek(Cursor& cursor, SeekOp op, std::initializer_list<DbValue> keys, bool& found) {
    return Seek(cursor, op, std::span<const DbValue>(keys.begin(), keys.size()), found);
}

DbStatus FindFirst(Cursor& cursor, std::string_view filter, bool& found) {
    found = false;
    if (DbStatus st = CheckOpen(cursor); !st) return st;
    CursorImpl& c = *cursor.impl;
    // The search compares rowids, which only an updatable dynaset has.
    if (c.mode != CursorMode::Dynaset || !c.updatable) return NotSupported();
    ResetPending(c);
    std::string cond;
    if (DbStatus st = TranslateSql(filter, CurrentYear(*c.db), cond); !st) return st;
    Stmt s;
    // The cursor's own query becomes a subquery, so the filter can use the names it gave its
    // columns. The filter is tested against the data now in the database, not against the rows in
    // memory, and the only parameters are those of the original query.
    if (DbStatus st = PrepareRaw(*c.db, "SELECT mox_rowid FROM (" + c.sql + ") WHERE " + cond, s, false); !st) return st;
    if (DbStatus st = BindAll(c.db->db, s.s, c.params); !st) return st;
    std::vector<int64_t> hits;
    int rc;
    while ((rc = sqlite3_step(s.s)) == SQLITE_ROW) hits.push_back(sqlite3_column_int64(s.s, 0));
    if (rc != SQLITE_DONE) return SqliteStatus(c.db->db, rc);
    // Sorted for the binary search below. The loop then goes through the rows in memory, so the
    // first hit is first in the cursor's order, and a matching row added since by others is passed
    // over.
    std::sort(hits.begin(), hits.end());
    for (size_t k = 0; k < c.rows.size(); ++k) {
        if (c.deleted[k] || !std::binary_search(hits.begin(), hits.end(), c.rowids[k])) continue;
        LoadBuffered(c, k);
        found = true;
        return DbStatus::Ok();
    }
    // Without a match there is no current row, even if there was one before the call.
    c.hasRow = false;
    return DbStatus::Ok();
}

// A closed cursor counts as being at the end, so a loop that runs until IsEOF also stops on one.
// It is true after Delete as well, until the next move.
bool IsEOF(const Cursor& cursor) { return !cursor.impl || !cursor.impl->db || !cursor.impl->hasRow; }

DbStatus MoveFirst(Cursor& cursor) {
    if (DbStatus st = CheckOpen(cursor); !st) return st;
    CursorImpl& c = *cursor.impl;
    ResetPending(c);
    switch (c.mode) {
        case CursorMode::Table: return TableMove(c, false);
        case CursorMode::ForwardOnly: return NotSupported();
        default: LoadBuffered(c, 0); return DbStatus::Ok();
    }
}

DbStatus MoveLast(Cursor& cursor) {
    if (DbStatus st = CheckOpen(cursor); !st) return st;
    CursorImpl& c = *cursor.impl;
    ResetPending(c);
    switch (c.mode) {
        case CursorMode::Table: return TableMove(c, true);
        case CursorMode::ForwardOnly: return NotSupported();
        default: {
            size_t k = c.rows.size();
            while (k > 0 && c.deleted[k - 1]) --k;
            // k is one past the last live row, so 0 means that the set is empty or wholly deleted.
            if (k == 0) {
                c.hasRow = false;
                return DbStatus::Ok();
            }
            LoadBuffered(c, k - 1);
            return DbStatus::Ok();
        }
    }
}

DbStatus MoveNext(Cursor& cursor) {
    if (DbStatus st = CheckOpen(cursor); !st) return st;
    CursorImpl& c = *cursor.impl;
    ResetPending(c);
    switch (c.mode) {
        case CursorMode::Table: return TableNext(c);
        case CursorMode::ForwardOnly:
            if (!c.hasRow) return NoCurrent();
            return ForwardStep(c);
        default:
            if (!c.hasRow && !c.afterDelete) return NoCurrent();
            c.afterDelete = false;
            // After a Delete pos still points at the deleted row, so the step leads to the row
            // that followed it. LoadBuffered passes over other deleted rows.
            LoadBuffered(c, c.pos + 1);
            return DbStatus::Ok();
    }
}

int FieldCount(const Cursor& cursor) { return cursor.impl ? static_cast<int>(cursor.impl->cols.size()) : 0; }

std::string FieldName(const Cursor& cursor, int position) {
    const ColumnInfo* col = cursor.impl ? Column(*cursor.impl, position) : nullptr;
    return col ? col->name : std::string();
}

int FieldIndex(const Cursor& cursor, std::string_view name) {
    return cursor.impl ? FindColumn(*cursor.impl, name) : -1;
}

DbStatus GetField(const Cursor& cursor, int position, DbValue& out) {
    out = DbValue();
    if (DbStatus st = CheckOpen(cursor); !st) return st;
    const CursorImpl& c = *cursor.impl;
    if (!Column(c, position)) return UnknownField("#" + std::to_string(position));
    // Between AddNew or Edit and Update the edit buffer is read, so values just set are seen.
    // After AddNew this works without a current row, and fields not yet set read as Null.
    if (c.pending != CursorImpl::Pending::None) {
        out = c.edit[static_cast<size_t>(position)];
        return DbStatus::Ok();
    }
    if (!c.hasRow) return NoCurrent();
    out = c.row[static_cast<size_t>(position)];
    return DbStatus::Ok();
}

DbStatus GetField(const Cursor& cursor, std::string_view name, DbValue& out) {
    out = DbValue();
    if (DbStatus st = CheckOpen(cursor); !st) return st;
    int k = FindColumn(*cursor.impl, name);
    if (k < 0) return UnknownField(name);
    return GetField(cursor, k, out);
}

namespace {

// The value of a column for the Field* readers; an error is remembered.
const DbValue* Peek(Cursor& cursor, std::string_view name) {
    // The pointer given back leads into the cursor's own buffers and holds only until the cursor
    // moves or is written to. On a closed cursor no error is remembered.
    if (!cursor.impl || !cursor.impl->db) return nullptr;
    CursorImpl& c = *cursor.impl;
    int k = FindColumn(c, name);
    if (k < 0) {
        // Kept for the next Update, which answers it.
        static_cast<void>(Remember(c, UnknownField(name)));
        return nullptr;
    }
    if (c.pending != CursorImpl::Pending::None) return &c.edit[static_cast<size_t>(k)];
    if (!c.hasRow) {
        // Kept for the next Update, which answers it.
        static_cast<void>(Remember(c, NoCurrent()));
        return nullptr;
    }
    return &c.row[static_cast<size_t>(k)];
}

}  // namespace

int64_t FieldInt(Cursor& cursor, std::string_view name) {
    const DbValue* v = Peek(cursor, name);
    // An error also reads as 0, so a caller that must tell it from a stored 0 has to use GetField.
    return v ? v->AsInt() : 0;
}

double FieldDouble(Cursor& cursor, std::string_view name) {
    const DbValue* v = Peek(cursor, name);
    return v ? v->AsDouble() : 0.0;
}

std::string FieldText(Cursor& cursor, std::string_view name) {
    const DbValue* v = Peek(cursor, name);
    return v ? v->AsText() : std::string();
}

DateTime FieldDate(Cursor& cursor, std::string_view name) {
    const DbValue* v = Peek(cursor, name);
    return v ? v->AsDate() : DateTime::NullValue();
}

bool FieldIsNull(Cursor& cursor, std::string_view name) {
    const DbValue* v = Peek(cursor, name);
    // An unknown field or a missing row counts as null, in line with the empty values the other
    // readers give.
    return !v || v->IsNull();
}

DbStatus AddNew(Cursor& cursor) {
    if (DbStatus st = CheckOpen(cursor); !st) return st;
    CursorImpl& c = *cursor.impl;
    if (c.mode == CursorMode::ForwardOnly || c.mode == CursorMode::Snapshot || (c.mode == CursorMode::Dynaset && !c.updatable))
        return NotSupported();
    c.pending = CursorImpl::Pending::Add;
    // An error left over from earlier reads must not make this record's Update fail.
    c.sticky = DbStatus::Ok();
    // Needs no current row: every field starts as Null and clean, and only fields set from here on
    // go into the INSERT.
    c.edit.assign(c.cols.size(), DbValue());
    c.dirty.assign(c.cols.size(), 0);
    return DbStatus::Ok();
}

DbStatus Edit(Cursor& cursor) {
    if (DbStatus st = CheckOpen(cursor); !st) return st;
    CursorImpl& c = *cursor.impl;
    if (c.mode == CursorMode::ForwardOnly || c.mode == CursorMode::Snapshot || (c.mode == CursorMode::Dynaset && !c.updatable))
        return NotSupported();
    if (!c.hasRow) return NoCurrent();
    c.pending = CursorImpl::Pending::Edit;
    c.sticky = DbStatus::Ok();
    // Works on a copy, so the current row stays as it was if the change is cancelled or fails.
    // Fields that are not set read their old values and are not written.
    c.edit = c.row;
    c.dirty.assign(c.cols.size(), 0);
    return DbStatus::Ok();
}

DbStatus SetField(Cursor& cursor, int position, const DbValue& value) {
    if (DbStatus st = CheckOpen(cursor); !st) return st;
    CursorImpl& c = *cursor.impl;
    const ColumnInfo* col = Column(c, position);
    if (!col) return Remember(c, UnknownField("#" + std::to_string(position)));
    if (c.pending == CursorImpl::Pending::None)
        return Remember(c, DbStatus::Error(kDbGeneralError, "Update or CancelUpdate without AddNew or Edit."));
    size_t k = static_cast<size_t>(position);
    // A refused value may already stand in the edit buffer; the remembered error keeps Update from
    // storing it.
    if (DbStatus st = Conform(*col, value, c.edit[k]); !st) return Remember(c, st);
    c.dirty[k] = 1;
    return DbStatus::Ok();
}

DbStatus SetField(Cursor& cursor, std::string_view name, const DbValue& value) {
    if (DbStatus st = CheckOpen(cursor); !st) return st;
    int k = FindColumn(*cursor.impl, name);
    if (k < 0) return Remember(*cursor.impl, UnknownField(name));
    return SetField(cursor, k, value);
}

DbStatus AddToField(Cursor& cursor, std::string_view name, int64_t delta) {
    if (DbStatus st = CheckOpen(cursor); !st) return st;
    CursorImpl& c = *cursor.impl;
    int k = FindColumn(c, name);
    if (k < 0) return Remember(c, UnknownField(name));
    // SetField is called only for its error here; with nothing pending it refuses before it looks
    // at the value.
    if (c.pending == CursorImpl::Pending::None) return SetField(cursor, k, DbValue());
    const DbValue& cur = c.edit[static_cast<size_t>(k)];
    // A field that holds a Double keeps its fraction; otherwise the sum is made in whole numbers.
    // Either way SetField checks it against the column's range.
    if (cur.kind == DbValue::Kind::Double) return SetField(cursor, k, DbValue(cur.d + static_cast<double>(delta)));
    return SetField(cursor, k, DbValue(cur.AsInt() + delta));
}

DbStatus AddToField(Cursor& cursor, std::string_view name, double delta) {
    if (DbStatus st = CheckOpen(cursor); !st) return st;
    CursorImpl& c = *cursor.impl;
    int k = FindColumn(c, name);
    if (k < 0) return Remember(c, UnknownField(name));
    if (c.pending == CursorImpl::Pending::None) return SetField(cursor, k, DbValue());
    // The sum is rounded by SetField when the column is an integer type: 2 plus 0.6 is stored as
    // 3.
    return SetField(cursor, k, DbValue(c.edit[static_cast<size_t>(k)].AsDouble() + delta));
}

DbStatus Update(Cursor& cursor) {
    if (DbStatus st = CheckOpen(cursor); !st) return st;
    CursorImpl& c = *cursor.impl;
    if (c.pending == CursorImpl::Pending::None)
        return DbStatus::Error(kDbGeneralError, "Update or CancelUpdate without AddNew or Edit.");
    bool adding = c.pending == CursorImpl::Pending::Add;
    DbStatus st = c.sticky;
    // Cleared before anything can fail, so a failed Update also ends the AddNew or Edit, and the
    // caller has to start again. The row buffer then still holds its old values.
    c.pending = CursorImpl::Pending::None;
    c.sticky = DbStatus::Ok();
    if (!st) return st;
    st = adding ? StoreInsert(c) : StoreEdit(c);
    if (!st) return st;
    for (size_t k = 0; k < c.dirty.size(); ++k)
        if (c.dirty[k]) MakeStored(c.edit[k]);
    if (c.mode == CursorMode::Dynaset) {
        if (adding) {
            // The new row goes to the end of the set, whatever order the query asked for, and
            // becomes the current one. The three lists must grow together because they share one
            // index.
            c.rows.push_back(c.edit);
            c.rowids.push_back(c.rowid);
            c.deleted.push_back(0);
            c.pos = c.rows.size() - 1;
        } else {
            c.rows[c.pos] = c.edit;
        }
    }
    // The stored values become the current row. The swap saves a copy, and the old row left in
    // edit does no harm because AddNew and Edit refill it.
    std::swap(c.row, c.edit);
    c.hasRow = true;
    return DbStatus::Ok();
}

void CancelUpdate(Cursor& cursor) {
    if (cursor.impl) ResetPending(*cursor.impl);
}

DbStatus Delete(Cursor& cursor) {
    if (DbStatus st = CheckOpen(cursor); !st) return st;
    CursorImpl& c = *cursor.impl;
    if (c.mode == CursorMode::ForwardOnly || c.mode == CursorMode::Snapshot || (c.mode == CursorMode::Dynaset && !c.updatable))
        return NotSupported();
    ResetPending(c);
    // A second Delete without a move in between ends here, as the first one left no current row.
    if (!c.hasRow) return NoCurrent();
    if (DbStatus st = EnsureStmt(c, c.del, "DELETE FROM " + c.table + " WHERE _rowid_ = ?"); !st) return st;
    sqlite3_bind_int64(c.del.s, 1, c.rowid);
    int rc = sqlite3_step(c.del.s);
    DbStatus st = rc == SQLITE_DONE ? DbStatus::Ok() : SqliteStatus(c.db->db, rc);
    sqlite3_reset(c.del.s);
    if (!st) return st;
    // The row is marked, not removed, so that pos and the indexes of rows and rowids stay in step.
    if (c.mode == CursorMode::Dynaset) c.deleted[c.pos] = 1;
    c.hasRow = false;
    // Lets MoveNext go on from the deleted record, by its key in a table and by its index in a
    // dynaset.
    c.afterDelete = true;
    return DbStatus::Ok();
}

}  // namespace mox
