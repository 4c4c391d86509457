/*
 * Runs one reading query and hands its rows to a callback as text. The statement is prepared,
 * checked, bound and stepped inside Guarded. One vector of cells is refilled for each row with
 * views into SQLite's own memory, which the next step may overwrite, so a callback that keeps a
 * value must copy it.
 */
#include "db/text_rows.h"

#include <cstring>

#include "db/db_impl.h"

namespace mox {

DbStatus ReadTextRows(Database& db, std::string_view sql, std::span<const DbValue> params,
                      std::vector<std::string>& columns, const TextRowFn& row) {
    if (!db.impl) return NotOpen();
    return Guarded([&]() -> DbStatus {
        Stmt stmt;
        if (DbStatus st = Prepare(*db.impl, sql, stmt); !st) return st;
        // Blank or comment-only text is no error to SQLite but gives no statement to step.
        if (!stmt.s) return DbStatus::Error(kDbSyntaxError, "The query text holds no statement.");
        // This must come before the first step, since stepping is what would write.
        if (!sqlite3_stmt_readonly(stmt.s)) return DbStatus::Error(kDbReadOnly, "Only a query that reads may be run here.");
        if (DbStatus st = BindAll(db.impl->db, stmt.s, params); !st) return st;
        const int n = sqlite3_column_count(stmt.s);
        columns.clear();
        for (int k = 0; k < n; ++k) {
            const char* name = sqlite3_column_name(stmt.s, k);
            columns.emplace_back(name ? name : "");
        }
        std::vector<TextCell> cells(static_cast<size_t>(n));
        for (;;) {
            const int rc = sqlite3_step(stmt.s);
            if (rc == SQLITE_DONE) return DbStatus::Ok();
            if (rc != SQLITE_ROW) return SqliteStatus(db.impl->db, rc);
            for (int k = 0; k < n; ++k) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.s, k));
                if (!text) {
                    // SQLite returns a null pointer both for SQL null and when memory runs out;
                    // the column type and error code tell them apart.
                    if (sqlite3_column_type(stmt.s, k) != SQLITE_NULL && sqlite3_errcode(db.impl->db) == SQLITE_NOMEM)
                        return DbStatus::Error(kDbResourceExceeded, "out of memory");
                    cells[static_cast<size_t>(k)] = std::nullopt;
                } else {
                    cells[static_cast<size_t>(k)] = std::string_view(text, std::strlen(text));
                }
            }
            if (!row(cells)) return DbStatus::Ok();
        }
    });
}

}  // namespace mox
