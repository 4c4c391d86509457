/*
 * Turns a request for a named view into SQL, runs it on each report file that covers the wanted
 * days and gathers the results as a table of text. ReadReportView picks columns, query and file
 * spans; ReadSpan then appends each file's rows and records the file as read or as a note. The
 * week per group needs one more step, MergeGroups, since SQL can only sum within one file.
 * TableCsv writes the finished table out.
 */
#include "reports/report_views.h"

#include <cstdlib>
#include <map>

#include "db/text_rows.h"
#include "reports/csv_text.h"

namespace mox {
namespace {

// A heading and the SQL that yields its value; the expression refers to the queried table by the
// alias `s`.
struct Column {
    const char* name;
    std::string expression;
};

// Builds a whole percentage held within 0 to 100. With 50 offered, 5 late and 10 abandoned it
// gives (50 - 5 - 10) * 100 / 50 = 70. The CASE has no ELSE, so nothing offered gives null and not
// 0. With two arguments, MAX and MIN are SQLite's scalar functions, so they may enclose sums.
std::string ServiceLevel(const std::string& offered, const std::string& late, const std::string& abandoned) {
    return "CASE WHEN " + offered + " > 0 THEN MAX(0, MIN(100, (" + offered + " - " + late + " - " + abandoned +
           ") * 100 / " + offered + ")) END";
}

// Formats h:mm:ss: 3725 seconds become 1, 62 % 60 = 2 and 5, so 1:02:05. The argument is inserted
// without brackets, so it has to be a single term or a product or quotient, as in the average talk
// time.
std::string Duration(const std::string& seconds) {
    return "printf('%d:%02d:%02d', " + seconds + " / 3600, " + seconds + " / 60 % 60, " + seconds + " % 60)";
}

// A null figure counts as 0, since in SQL a null would turn the whole calculation into null.
std::string Figure(const char* column) { return std::string("IFNULL(s.\"") + column + "\", 0)"; }
std::string Sum(const char* column) { return "SUM(" + Figure(column) + ")"; }

// The newest name a group had in the span of the file being read.
const std::string kGroupName =
    "(SELECT g.groupName FROM \"Group Report\" g WHERE g.groupNumber = s.groupNumber AND g.datetime >= ?1 "
    "AND g.datetime < ?2 ORDER BY g.datetime DESC LIMIT 1)";

// Half-hour rows are shown as stored; in the other forms the figures are sums, so the query must
// have a matching GROUP BY. With both flags false the columns run from Group at 0 to Service level
// at 6, and MergeGroups relies on those positions.
std::vector<Column> GroupColumns(bool perHalfHour, bool perDay) {
    std::vector<Column> c;
    if (perHalfHour) c.push_back({"Half hour", "substr(s.datetime, 12, 5)"});
    if (perDay) c.push_back({"Day", "substr(s.datetime, 1, 10)"});
    c.push_back({"Group", "s.groupNumber"});
    c.push_back({"Name", kGroupName});
    const bool summed = !perHalfHour;
    auto fig = [&](const char* col) { return summed ? Sum(col) : Figure(col); };
    c.push_back({"Offered", fig("inCall")});
    c.push_back({"Answered", fig("noCallAnswer")});
    c.push_back({"Answered late", fig("noCallABT")});
    c.push_back({"Abandoned", fig("noAbandonCall")});
    c.push_back({"Service level %", ServiceLevel(fig("inCall"), fig("noCallABT"), fig("noAbandonCall"))});
    return c;
}

// Reads rows as stored, without sums, so an agent has a line for each group and subgroup. The
// average is null without answered calls; 600 seconds over 4 calls give 0:02:30.
std::vector<Column> AgentColumns() {
    return {
        {"Agent", "s.agentNum"},
        {"Name", "s.agentName"},
        {"Group", "s.groupNumber"},
        {"Subgroup", "s.agentSubgroupNumber"},
        {"Offered", Figure("inCall")},
        {"Answered", Figure("noCallAnswer")},
        {"Answered late", Figure("noCallABT")},
        {"Outgoing", Figure("noOutcall")},
        {"Talk time", Duration(Figure("totalInNormalTime"))},
        {"Signed-in time", Duration(Figure("totalSigninTime"))},
        {"Wrap-up time", Duration(Figure("totalWrapupTime"))},
        {"Average talk", "CASE WHEN " + Figure("noCallAnswer") + " > 0 THEN " +
                             Duration(Figure("totalInNormalTime") + " / " + Figure("noCallAnswer")) + " END"},
    };
}

std::vector<Column> AbandonedColumns() {
    return {
        {"Time", "s.datetime"},
        {"Group", "s.groupNumber"},
        {"Caller", "s.phone"},
        {"Line", "s.lineNumber"},
        {"Line name", "s.lineName"},
        {"Waited (s)", "s.waited"},
    };
}

// The span includes ?1 and excludes ?2, so adjoining spans do not count a row twice. A group of 0
// in ?3 selects all groups. Table and tail are inserted as they stand and come from literals in
// this file.
std::string SelectText(const std::vector<Column>& columns, const char* table, const char* tail) {
    std::string sql = "SELECT ";
    for (size_t k = 0; k < columns.size(); ++k) {
        if (k) sql += ", ";
        sql += columns[k].expression + " AS \"" + columns[k].name + "\"";
    }
    sql += std::string(" FROM \"") + table + "\" s WHERE s.datetime >= ?1 AND s.datetime < ?2 AND (?3 = 0 OR s.groupNumber = ?3)";
    return sql + tail;
}

// Adds the rows of one file's span to the table; a file that cannot be read becomes a note.
void ReadSpan(TextTable& table, const std::string& path, const std::string& sql, const std::string& fromKey,
              const std::string& toKey, int group) {
    Database db;
    DbStatus st = OpenForReading(db, path);
    if (st) {
        // The order matches ?1, ?2 and ?3; the group name's subquery uses the first two as well.
        const DbValue params[] = {DbValue(fromKey), DbValue(toKey), DbValue(group)};
        std::vector<std::string> columns;
        st = ReadTextRows(db, sql, params, columns, [&](std::span<const TextCell> row) {
            auto& out = table.rows.emplace_back();
            out.reserve(row.size());
            // A null cell stays nullopt, so it can still be told from an empty text.
            for (const TextCell& cell : row) out.push_back(cell ? std::optional<std::string>(std::string(*cell)) : std::nullopt);
            return true;
        });
    }
    if (st)
        table.files.push_back(path);
    else
        table.notes.push_back(ReadFailureText(path, st));
}

// Null counts as 0, which lets sums run over missing cells.
int64_t Number(const std::optional<std::string>& text) { return text ? std::strtoll(text->c_str(), nullptr, 10) : 0; }

// The week's rows per group, from the per-file sums: a week may span two daily files.
void MergeGroups(TextTable& table) {
    std::map<int64_t, std::vector<std::optional<std::string>>> byGroup;
    for (auto& row : table.rows) {
        // The first row of a group becomes its running sum, and later rows are added to it. The
        // map sorts by number, which restores the order of the query.
        auto [it, added] = byGroup.try_emplace(Number(row[0]), row);
        if (added) continue;
        auto& sum = it->second;
        if (!sum[1]) sum[1] = row[1];
        // Columns 2 to 5 are counts and can be added; the percentage in column 6 cannot. Files
        // with 10 offered and 1 late, and 30 offered and 9 late, give (40 - 10) * 100 / 40 = 75,
        // while the mean of 90 and 70 would be 80.
        for (size_t k = 2; k <= 5; ++k) sum[k] = std::to_string(Number(sum[k]) + Number(row[k]));
    }
    table.rows.clear();
    for (auto& [group, row] : byGroup) {
        const int64_t offered = Number(row[2]);
        if (offered > 0) {
            // Has to stay the same calculation as ServiceLevel, or the week's figures would
            // disagree with the other views.
            int64_t level = (offered - Number(row[4]) - Number(row[5])) * 100 / offered;
            row[6] = std::to_string(level < 0 ? 0 : level > 100 ? 100 : level);
        } else {
            row[6] = std::nullopt;
        }
        table.rows.push_back(std::move(row));
    }
}

}  // namespace

// Compares with ReportViewName, so each name is spelt once. A new view has to be added to this
// list and to that switch.
std::optional<ReportView> ReportViewNamed(std::string_view name) {
    for (ReportView v : {ReportView::HalfHours, ReportView::DayGroups, ReportView::WeekDays, ReportView::WeekGroups,
                         ReportView::Agents, ReportView::Abandoned})
        if (name == ReportViewName(v)) return v;
    return std::nullopt;
}

const char* ReportViewName(ReportView view) {
    switch (view) {
        case ReportView::HalfHours: return "halfhours";
        case ReportView::DayGroups: return "groups";
        case ReportView::WeekDays: return "week";
        case ReportView::WeekGroups: return "weekgroups";
        case ReportView::Agents: return "agents";
        case ReportView::Abandoned: return "abandoned";
    }
    return "";
}

TextTable ReadReportView(const ReportViewRequest& r) {
    TextTable table;
    std::vector<Column> columns;
    std::string sql;
    std::vector<FileSpan> spans;
    const ReportDay& d = r.day;
    switch (r.view) {
        case ReportView::HalfHours:
            columns = GroupColumns(true, false);
            sql = SelectText(columns, "Summary Report", " ORDER BY s.datetime, s.groupNumber");
            spans = RangeFiles(r.reportDir, PeriodType::Daily, d, d);
            break;
        case ReportView::DayGroups:
            columns = GroupColumns(false, false);
            sql = SelectText(columns, "Summary Report", " GROUP BY s.groupNumber ORDER BY s.groupNumber");
            spans = RangeFiles(r.reportDir, PeriodType::Daily, d, d);
            break;
        case ReportView::WeekDays:
            columns = GroupColumns(false, true);
            // Each row carries its day, so the rows of several files are simply put one after
            // another. ORDER BY 1 means the first column, the day.
            sql = SelectText(columns, "Summary Report",
                             " GROUP BY substr(s.datetime, 1, 10), s.groupNumber ORDER BY 1, s.groupNumber");
            spans = RangeFiles(r.reportDir, PeriodType::Daily, WeekSunday(d), AddDays(WeekSunday(d), 6));
            break;
        case ReportView::WeekGroups:
            columns = GroupColumns(false, false);
            // Yields one row per group and file, which is why this view alone is merged
            // afterwards.
            sql = SelectText(columns, "Summary Report", " GROUP BY s.groupNumber ORDER BY s.groupNumber");
            spans = RangeFiles(r.reportDir, PeriodType::Daily, WeekSunday(d), AddDays(WeekSunday(d), 6));
            break;
        case ReportView::Agents:
            columns = AgentColumns();
            sql = SelectText(columns, "Agent Report", " ORDER BY s.agentNum, s.groupNumber, s.agentSubgroupNumber");
            spans = RangeFiles(r.reportDir, PeriodType::Daily, d, d);
            break;
        case ReportView::Abandoned:
            columns = AbandonedColumns();
            sql = SelectText(columns, "Abandon Report", " ORDER BY s.datetime DESC, s.groupNumber");
            // Covers seven days ending with the requested one: from six days before it up to, but
            // not including, the day after.
            spans.push_back(FileSpan{r.abandonedStore, DayKey(AddDays(d, -6)), DayKey(AddDays(d, 1))});
            break;
    }
    // Filled before any file is read, so the headings are there even when no file can be opened.
    for (const Column& c : columns) table.columns.emplace_back(c.name);
    for (const FileSpan& f : spans) ReadSpan(table, f.path, sql, f.fromKey, f.toKey, r.group);
    if (r.view == ReportView::WeekGroups) MergeGroups(table);
    return table;
}

std::string TableCsv(const TextTable& table) {
    std::string out;
    AppendCsvRow(out, table.columns);
    std::vector<std::optional<std::string_view>> cells;
    for (const auto& row : table.rows) {
        cells.clear();
        // The cells are views of the row's own strings, so no text is copied, and they are cleared
        // before the next row.
        for (const auto& v : row) cells.push_back(v ? std::optional<std::string_view>(*v) : std::nullopt);
        AppendCsvRow(out, cells);
    }
    return out;
}

}  // namespace mox
