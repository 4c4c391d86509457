/*
 * Registers the report commands and runs them. Each subcommand has an options struct that the
 * parser fills and a run function that reads it: check walks a directory and puts SQLite's
 * integrity check to the files found, export plans which report files hold a range of days and
 * streams their rows, and view reads one console table and prints it as CSV. Export and view share
 * one rule for finding the report directory, while check has its own. Notes go to stderr, so that
 * redirected CSV holds only rows. The code after a Fail relies on it not returning.
 */
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "db/cursor.h"
#include "core/settings/settings.h"
#include "outcome.h"
#include "platform/file.h"
#include "reports/abandoned_store.h"
#include "reports/report_export.h"
#include "reports/report_views.h"

namespace mox::ctl {
namespace {

struct CheckOptions {
    std::string dir = ".";
    std::string reportDir;  // empty: DIR/stats
};

// What PRAGMA integrity_check says of a file: "ok", or its findings one per line.
std::string CheckFile(const std::string& path) {
    // Declared ahead of the cursor, so the cursor is destroyed first, while its connection still
    // exists.
    Database db;
    // A file that cannot be opened or read gives an error text instead of ending the command:
    // RunCheck counts any text but "ok" as damage and goes on with the next file.
    if (DbStatus st = OpenDatabase(db, path, DbAccess::ReadOnly); !st) return "cannot be opened: " + st.description;
    Cursor c;
    if (DbStatus st = OpenQuery(db, c, "PRAGMA integrity_check", CursorMode::ForwardOnly); !st)
        return "cannot be checked: " + st.description;
    std::string found;
    // Newlines go between rows and not after the last one, so a healthy file gives exactly "ok",
    // the text RunCheck compares with.
    for (; !IsEOF(c);) {
        DbValue v;
        if (DbStatus st = GetField(c, 0, v); !st) return "cannot be checked: " + st.description;
        if (!found.empty()) found += "\n";
        found += v.AsText();
        if (DbStatus st = MoveNext(c); !st) return "cannot be checked: " + st.description;
    }
    // No row at all is not taken for health: this text differs from "ok", so the file counts as
    // damaged.
    return found.empty() ? "no answer" : found;
}

void RunCheck(const CheckOptions& o, const GlobalOptions& g) {
    namespace fs = std::filesystem;
    // The default is the fixed name "stats" under the directory; unlike ServerReportDir, this does
    // not read the settings file.
    const std::string reports = o.reportDir.empty() ? (fs::path(o.dir) / "stats").string() : o.reportDir;
    // Without this test a mistyped directory would give an empty walk and could end as "0 files
    // checked, 0 damaged" with a success status.
    if (!IsDirectory(reports))
        Fail(g.json, kExitFailure, "the report directory " + reports + " does not exist", {{"reportDir", reports}});
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(reports, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The size test keeps size() - 4 from wrapping below zero and asks for at least one
        // character before the suffix: "A.MDB" passes, ".MDB" does not. The comparison is
        // case-sensitive, so the walk does not pick up ACD_Abn.mdb, which is added separately
        // below.
        if (it->is_regular_file() && name.size() > 4 && name.compare(name.size() - 4, 4, ".MDB") == 0)
            files.push_back(it->path().string());
    }
    // Directory iteration has no defined order; sorting makes the list come out the same from run
    // to run. The abandoned-call store is appended afterwards and so stands last.
    std::sort(files.begin(), files.end());
    const std::string store = (fs::path(o.dir) / "ACD_Abn.mdb").string();
    if (FileExists(store)) files.push_back(store);
    nlohmann::json list = nlohmann::json::array();
    size_t bad = 0;
    for (const std::string& path : files) {
        std::string result = CheckFile(path);
        if (result != "ok") ++bad;
        list.push_back({{"path", path}, {"result", result}});
        // Text results appear as each file is done, while the JSON form waits for the end so that
        // stdout holds one document.
        if (!g.json) std::printf("%s: %s\n", path.c_str(), result.c_str());
    }
    if (g.json)
        PrintJson({{"success", bad == 0}, {"checked", files.size()}, {"damaged", bad}, {"files", list}});
    else
        std::printf("%zu files checked, %zu damaged\n", files.size(), bad);
    // The exit comes after the report, so a script gets both the list of files and the failing
    // status.
    if (bad > 0) Exit(kExitFailure);
}

struct ExportOptions {
    std::string dir = ".";
    std::string reportDir;  // empty: the "Report Dir" of DIR/moxserver.ini, under DIR
    std::string table;
    std::string from, to;
    std::string kind = "daily";
    bool csv = false;
    bool noHeader = false;
    bool showCommand = false;
};

// The report directory of the server in `dir`: its "Report Dir" (default ./stats/), taken
// from `dir` when relative; always ending in '/'.
std::string ServerReportDir(const std::string& dir) {
    std::string reports = LoadSettings((std::filesystem::path(dir) / kSettingsFile).string()).reportDir;
    // With dir "/srv/acd", a setting of "./stats/" becomes "/srv/acd/stats/"; an absolute
    // "/var/reports" is kept and gains its slash below.
    if (!reports.empty() && reports[0] != '/') reports = (std::filesystem::path(dir) / reports).lexically_normal().string();
    if (reports.empty() || reports.back() != '/') reports += '/';
    return reports;
}

void RunExportCommand(const ExportOptions& o, const GlobalOptions& g) {
    ExportRequest r;
    // Without --to the range is the single day of --from. Both results must be tested before they
    // are dereferenced below.
    auto from = ParseReportDay(o.from);
    auto to = ParseReportDay(o.to.empty() ? o.from : o.to);
    if (!from || !to) Fail(g.json, kExitUsage, "--from and --to take a day written YYYY-MM-DD");
    r.from = *from;
    r.to = *to;
    r.table = o.table;
    // Any other word would fall through to daily, so the list checked by the --kind option must
    // stay in step with this chain.
    r.kind = o.kind == "hourly" ? PeriodType::Hourly : o.kind == "weekly" ? PeriodType::Weekly
           : o.kind == "monthly" ? PeriodType::Monthly : PeriodType::Daily;
    r.reportDir = o.reportDir.empty() ? ServerReportDir(o.dir) : o.reportDir;
    // back() needs a non-empty string: ServerReportDir returns at least a "/", and the other
    // branch is taken only for a non-empty option.
    if (r.reportDir.back() != '/') r.reportDir += '/';
    r.abandonedStore = (std::filesystem::path(o.dir) / kAbandonedStoreName).string();
    r.header = !o.noHeader;
    // The plan is made before any row is printed, so a request that cannot be met is refused with
    // stdout still empty.
    const ExportPlan plan = PlanExport(r);
    if (!plan.error.empty()) Fail(g.json, kExitUsage, plan.error);
    size_t present = 0;
    // A missing file is a note and not a failure as long as another part is present: of three
    // parts with one missing, present ends at 2 and the export goes on.
    for (const ExportPart& p : plan.parts) {
        if (p.present)
            ++present;
        else
            std::fprintf(stderr, "moxctl: there is no report file %s; its days give no rows\n", p.span.path.c_str());
    }
    if (present == 0) Fail(g.json, kExitFailure, "no report file holds those days");
    // This stands after the test for present files, so no command is printed for a range that has
    // none.
    if (o.showCommand) {
        std::printf("%s\n", ExportCommand(plan, r.header).c_str());
        return;
    }
    std::string error;
    // Pieces are written by length, not as C strings, so a NUL or a percent sign in the data
    // passes unchanged.
    const bool ok = RunExport(plan, r.header, [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); },
                              error);
    // Rows already handed over are pushed out before an error is reported; after a failure stdout
    // may therefore hold part of the CSV, and the exit status tells the two cases apart.
    std::fflush(stdout);
    if (!ok) Fail(g.json, kExitFailure, error);
}

struct ViewOptions {
    std::string dir = ".";
    std::string reportDir;
    std::string view;
    std::string date;
    // 0 stands for every group; the option accepts 1 to 50, so 0 only comes from leaving it out.
    int group = 0;
    bool csv = false;
};

// The console's report tables from the command line: the same rows, the same CSV.
void RunViewCommand(const ViewOptions& o, const GlobalOptions& g) {
    ReportViewRequest r;
    // The names accepted by the view option must all be known to ReportViewNamed, since the result
    // is dereferenced untested.
    r.view = *ReportViewNamed(o.view);  // checked by the option
    if (o.date.empty()) {
        r.day = DayOf(std::time(nullptr));
    } else if (auto day = ParseReportDay(o.date)) {
        r.day = *day;
    } else {
        Fail(g.json, kExitUsage, "--date takes a day written YYYY-MM-DD");
    }
    r.group = o.group;
    r.reportDir = o.reportDir.empty() ? ServerReportDir(o.dir) : o.reportDir;
    if (r.reportDir.back() != '/') r.reportDir += '/';
    r.abandonedStore = (std::filesystem::path(o.dir) / kAbandonedStoreName).string();
    const TextTable table = ReadReportView(r);
    for (const std::string& note : table.notes) std::fprintf(stderr, "moxctl: %s\n", note.c_str());
    // An empty file list fails only when notes explain it; without notes the table is printed as
    // it is.
    if (table.files.empty() && !table.notes.empty()) Fail(g.json, kExitFailure, "no file could be read for those days");
    const std::string csv = TableCsv(table);
    std::fwrite(csv.data(), 1, csv.size(), stdout);
}

}  // namespace

// The parser keeps references to the option fields and runs the callbacks later, during parsing,
// when this function has returned. The callbacks therefore hold the option structs by shared
// pointer, which keeps the fields alive.
void AddReportsCommands(CLI::App& app, std::shared_ptr<GlobalOptions> global) {
    CLI::App* reports = app.add_subcommand("reports", "Report files: check their integrity, export a table or a console report as CSV");
    reports->alias("report");
    reports->require_subcommand(1);
    // An option unknown to a subcommand is passed to its parent. Both levels need this for a
    // global option written after "reports check" to climb to the application.
    reports->fallthrough();
    auto options = std::make_shared<CheckOptions>();
    CLI::App* check = reports->add_subcommand(
        "check", "Run SQLite's integrity check over every report file and the abandoned-call store; exit 1 when any "
                 "is damaged");
    check->fallthrough();
    check->add_option("--dir", options->dir, "The server's working directory (it holds ACD_Abn.mdb)")
        ->capture_default_str();
    check->add_option("--report-dir", options->reportDir, "The report directory (default: DIR/stats)");
    check->callback([options, global] { RunCheck(*options, *global); });

    auto ex = std::make_shared<ExportOptions>();
    CLI::App* exportCmd = reports->add_subcommand(
        "export",
        "Print the rows of one report table over a range of days as CSV, read from the report files through "
        "read-only connections (the server may run meanwhile)");
    exportCmd->fallthrough();
    exportCmd->footer(
        "The output is byte for byte what the sqlite3 shell prints for the same query over the same files. For the\n"
        "days of one file (the daily and hourly files hold a month, a weekly file a week):\n"
        "  sqlite3 -header -csv FILE \"SELECT * FROM [TABLE] WHERE [datetime] >= 'FROM 00:00:00'\n"
        "          AND [datetime] < 'DAY-AFTER-TO 00:00:00' ORDER BY <the table's key columns>\"\n"
        "(sqlite3 -csv, without -header, with --no-header). Like the shell, it prints the header row only above a\n"
        "first row. Over several files each file gives the days of its own period, in date order;\n"
        "--show-command prints the one sqlite3 command that gives the same output.\n"
        "Example: moxctl report export --table \"Summary Report\" --from 2026-12-18 --to 2026-12-18 --csv");
    exportCmd->add_option("--table", ex->table,
                          "The table: \"Summary Report\", \"Agent Report\", ... (any of the thirteen), or \"Abandon Report\" "
                          "of ACD_Abn.mdb")
        ->required();
    exportCmd->add_option("--from", ex->from, "The first day, YYYY-MM-DD")->required();
    exportCmd->add_option("--to", ex->to, "The last day, YYYY-MM-DD (default: the first day)");
    exportCmd->add_flag("--csv", ex->csv, "Print CSV (the output format)")->required();
    exportCmd->add_option("--kind", ex->kind, "Which files: hourly, daily, weekly or monthly")
        ->capture_default_str()
        ->check(CLI::IsMember({"hourly", "daily", "weekly", "monthly"}));
    exportCmd->add_flag("--no-header", ex->noHeader, "Leave out the header row (as sqlite3 -csv without -header)");
    exportCmd->add_flag("--show-command", ex->showCommand, "Print the equivalent sqlite3 command instead of the rows");
    exportCmd->add_option("--dir", ex->dir, "The server's working directory (moxserver.ini, ACD_Abn.mdb)")
        ->capture_default_str();
    exportCmd->add_option("--report-dir", ex->reportDir, "The report directory (default: Report Dir of DIR/moxserver.ini)");
    exportCmd->callback([ex, global] { RunExportCommand(*ex, *global); });

    auto vo = std::make_shared<ViewOptions>();
    CLI::App* viewCmd = reports->add_subcommand(
        "view", "Print one of the console's report tables as CSV: the same rows as its Download CSV link");
    viewCmd->fallthrough();
    viewCmd->add_option("name", vo->view,
                        "halfhours, groups (the day), week, weekgroups (the week that holds the day), agents (the "
                        "day's), abandoned (the seven days up to the day)")
        ->required()
        ->check(CLI::IsMember({"halfhours", "groups", "week", "weekgroups", "agents", "abandoned"}));
    viewCmd->add_option("--date", vo->date, "The day, YYYY-MM-DD (default: today)");
    viewCmd->add_option("--group", vo->group, "One group, 1..50 (default: every group)")->check(CLI::Range(1, 50));
    viewCmd->add_flag("--csv", vo->csv, "Print CSV (the output format)")->required();
    viewCmd->add_option("--dir", vo->dir, "The server's working directory (moxserver.ini, ACD_Abn.mdb)")
        ->capture_default_str();
    viewCmd->add_option("--report-dir", vo->reportDir, "The report directory (default: Report Dir of DIR/moxserver.ini)");
    viewCmd->callback([vo, global] { RunViewCommand(*vo, *global); });
}

}  // namespace mox::ctl
