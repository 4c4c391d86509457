// The read side of the report files, for the console's report pages and `moxctl report
// export`: calendar days as the pages and the command line give them, the files (and the part
// of each file's period) that answer a range of days, read-only connections that never take a
// write lock, and failures said in words a supervisor understands. Any thread; nothing here
// touches the server's own open files.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "reports/report_period.h"

namespace mox {

// A calendar day, without a time zone.
struct ReportDay {
    int year = 2000, month = 1, day = 1;
    friend auto operator<=>(const ReportDay&, const ReportDay&) = default;
};

// "YYYY-MM-DD" of a real day (years 1900..9999); nullopt for anything else.
std::optional<ReportDay> ParseReportDay(std::string_view text);
std::string DayText(const ReportDay& d);           // "YYYY-MM-DD"
std::string DayKey(const ReportDay& d);            // "YYYY-MM-DD 00:00:00", a datetime key
ReportDay AddDays(const ReportDay& d, int days);
int DaysBetween(const ReportDay& from, const ReportDay& to);
// 1 = Sunday .. 7 = Saturday.
int WeekDayOf(const ReportDay& d);
// The Sunday at or before the day: weeks start on Sunday.
ReportDay WeekSunday(const ReportDay& d);
// The local day of a time.
ReportDay DayOf(std::time_t t);

// One file's share of a range of days: the rows whose datetime key k has fromKey <= k < toKey.
// Each key lies in the period of exactly one file, so rows that a new file copies from the
// file before it are read only once, from their own period's file.
struct FileSpan {
    std::string path;
    std::string fromKey, toKey;
};

// The files of `kind` under the report directory (a prefix ending in '/') whose periods meet
// the days from..to (both included), in date order. Missing files are listed too.
std::vector<FileSpan> RangeFiles(const std::string& reportDir, PeriodType kind, const ReportDay& from,
                                 const ReportDay& to);

// Opens a report file or the abandoned-call store read-only: SQLite's read-only open, and a
// wait of at most 250 ms for a lock another connection holds, so a reader never stalls.
DbStatus OpenForReading(Database& db, const std::string& path);

// What a failed read says to the person who asked: a missing file, a file being written (a lock
// that did not clear, or a file still being made, without its tables), or the engine's text.
std::string ReadFailureText(const std::string& path, const DbStatus& status);

}  // namespace mox
