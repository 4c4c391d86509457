#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "db/cursor.h"
#include "outcome.h"
#include "platform/file.h"

namespace mox::ctl {
namespace {

struct CheckOptions {
    std::string dir = ".";
    std::string reportDir;  // empty: DIR/stats
};

// What PRAGMA integrity_check says of a file: "ok", or its findings one per line.
std::string CheckFile(const std::string& path) {
    Database db;
    if (DbStatus st = OpenDatabase(db, path, DbAccess::ReadOnly); !st) return "cannot be opened: " + st.description;
    Cursor c;
    if (DbStatus st = OpenQuery(db, c, "PRAGMA integrity_check", CursorMode::ForwardOnly); !st)
        return "cannot be checked: " + st.description;
    std::string found;
    for (; !IsEOF(c);) {
        DbValue v;
        if (DbStatus st = GetField(c, 0, v); !st) return "cannot be checked: " + st.description;
        if (!found.empty()) found += "\n";
        found += v.AsText();
        if (DbStatus st = MoveNext(c); !st) return "cannot be checked: " + st.description;
    }
    return found.empty() ? "no answer" : found;
}

void RunCheck(const CheckOptions& o, const GlobalOptions& g) {
    namespace fs = std::filesystem;
    const std::string reports = o.reportDir.empty() ? (fs::path(o.dir) / "stats").string() : o.reportDir;
    if (!IsDirectory(reports))
        Fail(g.json, kExitFailure, "the report directory " + reports + " does not exist", {{"reportDir", reports}});
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(reports, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (it->is_regular_file() && name.size() > 4 && name.compare(name.size() - 4, 4, ".MDB") == 0)
            files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    const std::string store = (fs::path(o.dir) / "ACD_Abn.mdb").string();
    if (FileExists(store)) files.push_back(store);
    nlohmann::json list = nlohmann::json::array();
    size_t bad = 0;
    for (const std::string& path : files) {
        std::string result = CheckFile(path);
        if (result != "ok") ++bad;
        list.push_back({{"path", path}, {"result", result}});
        if (!g.json) std::printf("%s: %s\n", path.c_str(), result.c_str());
    }
    if (g.json)
        PrintJson({{"success", bad == 0}, {"checked", files.size()}, {"damaged", bad}, {"files", list}});
    else
        std::printf("%zu files checked, %zu damaged\n", files.size(), bad);
    if (bad > 0) Exit(kExitFailure);
}

}  // namespace

void AddReportsCommands(CLI::App& app, std::shared_ptr<GlobalOptions> global) {
    CLI::App* reports = app.add_subcommand("reports", "Report files");
    reports->require_subcommand(1);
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
}

}  // namespace mox::ctl
