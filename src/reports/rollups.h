// Roll-ups from stored rows: the ten sum steps that refill a weekly or monthly file from the
// daily file, the copy of the last days of a month into the next month's daily file, and the
// look-up of the newest "Report" row. They recompute from stored rows and write with
// `replace`, so running them again for the same period leaves the same rows. UI thread.
#pragma once

#include <ctime>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>

#include "db/cursor.h"
#include "db/database.h"
#include "platform/status.h"
#include "reports/report_file.h"

namespace mox {

// A date-time key as a bound parameter of the layer (never pasted into SQL text).
DbValue DateParam(std::time_t t);

// Runs `body` in a transaction on the database (a savepoint when one is open already):
// committed when it succeeds, rolled back when it fails. Answers the body's status, or the
// status of the commit.
DbStatus InTransaction(Database& db, const std::function<DbStatus()>& body);

// Copies the current row of `from` into the table cursor `to`: the row with the same key values
// (in index order) is edited, or a new one added with them; then the named columns are copied,
// nulls included, and the row is stored.
DbStatus CopyRowByKey(Cursor& from, Cursor& to, std::span<const char* const> keys,
                      std::span<const char* const> columns);
// The same for every row of a query on `source`.
DbStatus CopyQueryRows(Database& source, std::string_view sql, std::initializer_list<DbValue> params, Cursor& to,
                       std::span<const char* const> keys, std::span<const char* const> columns);

// The sum steps: each reads the daily rows with datetime in [from, to] and writes the sums into
// `target` (keyed by its current interval start), seeking first and replacing. A failure logs
// the step's "... : Throwing exception" line and fails, so that the enclosing transaction
// is rolled back. `failure`, when given, receives what failed.
Status SumReport(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure = nullptr);
Status SumGroup(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure = nullptr);
Status SumLineSubgroup(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure = nullptr);
Status SumAgentSubgroup(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure = nullptr);
Status SumLine(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure = nullptr);
Status SumAgent(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure = nullptr);
Status SumAccount(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure = nullptr);
Status SumCustomer(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure = nullptr);
Status SumCustomerRoute(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure = nullptr);
Status SumNodeTraffic(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure = nullptr);
// The ten in their order; stops at the first failure.
Status RunSumSteps(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to, DbStatus* failure = nullptr);

// Copies the rows of the twelve tables other than "Total Report" whose datetime lies in
// [from, to] from `source` into `file`, each through its writer with seekFirst and replace.
// Logs nothing of its own: the first failure ends the copy (the rows copied so far stay) and
// fails it. The file's interval and half-hour keys are as before afterwards.
Status CopyPeriodRows(ReportFile& file, Database& source, std::time_t from, std::time_t to);

// Positions the file's "Report" cursor on the newest row whose datetime is at or before the
// date. A failure logs "Find Latest Report: Throwing exception" and is passed on.
DbStatus FindLatestReport(ReportFile& file, std::time_t date, bool& found);

}  // namespace mox
