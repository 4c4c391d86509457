// Reading report files back in tests, through a connection of its own as any client would.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "db/cursor.h"

namespace mox::test {

// The rows of a query, each column as read; an empty list when the query fails.
std::vector<std::vector<DbValue>> QueryRows(const std::string& path, const std::string& sql,
                                            std::vector<DbValue> params = {});
// The single value of a query, null when there is no row.
DbValue QueryValue(const std::string& path, const std::string& sql, std::vector<DbValue> params = {});
// Local calendar time in seconds since 1970.
std::time_t LocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace mox::test
