/*
 * Turns a request for one table and a range of days into CSV rows read from SQLite files.
 * PlanExport checks the request and settles the table name, sort order and files; a plan whose
 * error is set has nothing to read. ExportQuery, ExportCommand and RunExport then work from that
 * plan alone, so the printed command and the rows delivered rest on the same spans and the same
 * note of which files exist.
 */
#include "reports/report_export.h"

#include <strings.h>

#include "db/text_rows.h"
#include "platform/file.h"
#include "platform/format.h"
#include "reports/abandoned_store.h"
#include "reports/csv_text.h"
#include "reports/report_file.h"
#include "reports/report_schema.h"

namespace mox {
namespace {

// The abandoned-call store's key, as OpenStore creates it.
constexpr const char* kAbandonedKey[] = {"datetime", "groupNumber"};

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string ShellQuoted(const std::string& text) {
    std::string out = "'";
    for (char ch : text) {
        if (ch == '\'')
            out += "'\\''";
        else
            out.push_back(ch);
    }
    return out + "'";
}

// The bounds are pasted in as they come, so the caller passes either parameter marks or literals
// already quoted. The upper bound is excluded.
std::string Where(const std::string& from, const std::string& to) {
    return " WHERE [datetime] >= " + from + " AND [datetime] < " + to;
}

}  // namespace

ExportPlan PlanExport(const ExportRequest& r) {
    ExportPlan plan;
    if (r.to < r.from) {
        plan.error = "the range ends (" + DayText(r.to) + ") before it starts (" + DayText(r.from) + ")";
        return plan;
    }
    std::vector<std::string> key;
    if (strcasecmp(r.table.c_str(), kAbandonedTable) == 0) {
        plan.table = kAbandonedTable;
        key.assign(std::begin(kAbandonedKey), std::end(kAbandonedKey));
        // The last day is included in the request but the upper key is excluded, hence the day
        // after: 3 to 5 March reads from the 3rd up to, not including, the 6th.
        plan.parts.push_back({FileSpan{r.abandonedStore, DayKey(r.from), DayKey(AddDays(r.to, 1))}, false});
    } else {
        const int tables = TableCount(r.kind);
        for (int i = 0; i < kReportTableCount && plan.table.empty(); ++i) {
            const TableDef& t = ReportTableDef(i);
            if (strcasecmp(r.table.c_str(), t.name) != 0) continue;
            // The table's index decides whether this kind of file holds it, so the tables of an
            // hourly file must stay first in the schema's order.
            if (i >= tables) {
                plan.error = std::string("an hourly report file has no table \"") + t.name + "\"";
                return plan;
            }
            plan.table = t.name;
            key.assign(t.key.begin(), t.key.end());
        }
        if (plan.table.empty()) {
            std::string names;
            for (int i = 0; i < kReportTableCount; ++i) names += std::string(i ? ", \"" : "\"") + ReportTableDef(i).name + "\"";
            plan.error = "no report table is named \"" + r.table + "\"; the tables are " + names + " and \"" +
                         kAbandonedTable + "\"";
            return plan;
        }
        for (FileSpan& f : RangeFiles(r.reportDir, r.kind, r.from, r.to)) plan.parts.push_back({std::move(f), false});
    }
    // For the abandoned-call store this gives [datetime], [groupNumber].
    for (size_t k = 0; k < key.size(); ++k) plan.orderBy += (k ? ", [" : "[") + key[k] + "]";
    for (ExportPart& p : plan.parts) p.present = FileExists(p.span.path);
    return plan;
}

std::string ExportQuery(const ExportPlan& plan) {
    return "SELECT * FROM [" + plan.table + "]" + Where("?1", "?2") + " ORDER BY " + plan.orderBy;
}

std::string ExportQueryText(const ExportPlan& plan, const FileSpan& span) {
    return "SELECT * FROM [" + plan.table + "]" + Where("'" + span.fromKey + "'", "'" + span.toKey + "'") +
           " ORDER BY " + plan.orderBy;
}

std::string ExportCommand(const ExportPlan& plan, bool header) {
    std::vector<const FileSpan*> files;
    for (const ExportPart& p : plan.parts)
        if (p.present) files.push_back(&p.span);
    if (files.empty()) return "";
    std::string cmd = std::string("sqlite3 ") + (header ? "-header " : "") + "-csv " + ShellQuoted(files[0]->path) + " \"";
    if (files.size() == 1) return cmd + ExportQueryText(plan, *files[0]) + "\"";
    std::string select;
    for (size_t k = 0; k < files.size(); ++k) {
        std::string schema = "main";
        // The first file is the shell's own database, main; the second is attached as f2, the
        // third as f3.
        if (k) schema = Format("f%zu", k + 1);
        if (k) {
            cmd += "ATTACH " + ShellQuoted(files[k]->path) + " AS " + schema + "; ";
            select += " UNION ALL ";
        }
        select += "SELECT * FROM " + schema + ".[" + plan.table + "]" +
                  Where("'" + files[k]->fromKey + "'", "'" + files[k]->toKey + "'");
    }
    return cmd + "SELECT * FROM (" + select + ") ORDER BY " + plan.orderBy + "\"";
}

bool RunExport(const ExportPlan& plan, bool header, const std::function<void(std::string_view)>& sink,
               std::string& error) {
    const std::string sql = ExportQuery(plan);
    // Kept across the files, so the header waits for the first row even when the earlier files
    // give none.
    bool headerDue = header;
    std::string out;
    for (const ExportPart& part : plan.parts) {
        if (!part.present) continue;
        Database db;
        DbStatus st = OpenForReading(db, part.span.path);
        if (st) {
            const DbValue params[] = {DbValue(part.span.fromKey), DbValue(part.span.toKey)};
            std::vector<std::string> columns;
            st = ReadTextRows(db, sql, params, columns, [&](std::span<const TextCell> row) {
                if (headerDue) {
                    AppendCsvRow(out, columns);
                    headerDue = false;
                }
                AppendCsvRow(out, row);
                // Tested after a whole row, so a piece never splits one and may run past 65536
                // bytes. The buffer is reused, so the sink must take what it needs before it
                // returns.
                if (out.size() >= 65536) {
                    sink(out);
                    out.clear();
                }
                return true;
            });
        }
        // Comes before the status check, so rows gathered ahead of a failure still reach the sink.
        if (!out.empty()) sink(out);
        out.clear();
        if (!st) {
            error = ReadFailureText(part.span.path, st);
            return false;
        }
    }
    return true;
}

}  // namespace mox
