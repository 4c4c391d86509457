// `moxctl report export`: the rows of one report table over a range of days, as CSV that is
// byte for byte what the sqlite3 shell prints for the same query over the same files.
//
// For a range inside one file the output equals
//     sqlite3 -header -csv FILE "SELECT * FROM [TABLE] WHERE datetime >= 'FROM 00:00:00'
//                               AND datetime < 'DAY-AFTER-TO 00:00:00' ORDER BY <key columns>"
// (without -header when the header is not wanted; the shell prints the header row only above a
// first row, so an empty result is empty). Over several files the rows of each file follow in
// date order, each file read for the days of its own period only, as one query over the files
// attached to one shell gives them (ExportCommand prints it).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db_types.h"
#include "reports/report_query.h"

namespace mox {

struct ExportRequest {
    std::string reportDir = "./stats/";     // a prefix ending in '/'
    std::string abandonedStore = "ACD_Abn.mdb";
    PeriodType kind = PeriodType::Daily;
    std::string table;                      // a report table's name, or "Abandon Report"
    ReportDay from, to;                     // both included
    bool header = true;
};

struct ExportPart {
    FileSpan span;
    bool present = false;                   // the file exists
};

struct ExportPlan {
    std::string error;                      // non-empty: refused, nothing to read; the text says why
    std::string table;                      // the table's own spelling
    std::string orderBy;                    // the key columns, quoted
    std::vector<ExportPart> parts;
};

// Checks the table against the kind of file (an hourly file has eight tables) and the dates,
// and works out the files and the part of each one's period to read.
ExportPlan PlanExport(const ExportRequest& request);

// The query run on each file, with ?1 and ?2 for its span's keys; and the same with the keys
// written in, as the sqlite3 shell is given it.
std::string ExportQuery(const ExportPlan& plan);
std::string ExportQueryText(const ExportPlan& plan, const FileSpan& span);
// The one sqlite3 command whose output the export equals, over the files present.
std::string ExportCommand(const ExportPlan& plan, bool header);

// Reads every present file and hands the CSV to `sink` in pieces. The header row comes before
// the first row, once. A file that cannot be read ends the export with its failure's text in
// `error` (false); the CSV handed over until then is what the earlier files gave.
bool RunExport(const ExportPlan& plan, bool header, const std::function<void(std::string_view)>& sink,
               std::string& error);

}  // namespace mox
