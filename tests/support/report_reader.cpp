/*
 * Each query opens its own read-only connection and copies the rows into memory. A file that
 * cannot be opened, a query that fails to open and a query without rows all give the same empty
 * list, which QueryValue turns into null.
 */
#include "support/report_reader.h"

#include "platform/clock.h"

namespace mox::test {

std::vector<std::vector<DbValue>> QueryRows(const std::string& path, const std::string& sql,
                                            std::vector<DbValue> params) {
    std::vector<std::vector<DbValue>> rows;
    Database db;
    if (!OpenDatabase(db, path, DbAccess::ReadOnly)) return rows;
    Cursor c;
    if (!OpenQuery(db, c, sql, CursorMode::ForwardOnly, params)) return rows;
    while (!IsEOF(c)) {
        std::vector<DbValue> row;
        for (int i = 0; i < FieldCount(c); ++i) {
            DbValue v;
            // A failed GetField leaves the value null, which is what is copied.
            static_cast<void>(GetField(c, i, v));
            row.push_back(v);
        }
        rows.push_back(std::move(row));
        if (!MoveNext(c)) break;
    }
    return rows;
}

DbValue QueryValue(const std::string& path, const std::string& sql, std::vector<DbValue> params) {
    auto rows = QueryRows(path, sql, std::move(params));
    if (rows.empty() || rows[0].empty()) return DbValue();
    return rows[0][0];
}

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    // A tm counts years from 1900 and months from 0: December 2026 is 126 and 11.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value leaves it open whether daylight saving applies.
    tm.tm_isdst = -1;
    return FromLocalTm(tm);
}

}  // namespace mox::test
