/*
 * Runs moxserver and ccsim as child processes in one working directory and reads back what they
 * leave there. Start must succeed before Flood, because it fills in the port that ccsim is given.
 * The checks then walk the report tree with ReportFiles and open each database read-only.
 */
#include "faults/fault_support.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <regex>

#include "config/config_create.h"
#include "db/cursor.h"
#include "support/logged_port.h"

namespace mox::test {

// Appends without clearing `out`, in whatever order readdir gives. A directory that cannot be
// opened adds nothing, so a missing tree looks like an empty one.
void ReportFiles(const std::string& dir, std::vector<std::string>& out) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        // Following these two entries would make the recursion endless.
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        if (e->d_type == DT_DIR)
            ReportFiles(path, out);
        else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".MDB") == 0)
            out.push_back(path);
    }
    ::closedir(d);
}

FaultRig::FaultRig(const std::string& extraSettings) {
    CreateConfigDatabases(dir.Path(), true, true);
    // With port 0 the system picks a free port, which is why Start has to read the number back
    // from the server's output.
    dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n" + extraSettings);
}

// The new process is created before the assignment destroys the old one, so the previous server
// must have ended first. The counter gives each run its own output name: the second start is
// "moxserver2".
bool FaultRig::Start() {
    server = std::make_unique<ChildProcess>(std::vector<std::string>{MOXSERVER_BIN}, dir.Path(),
                                            "moxserver" + std::to_string(++starts));
    port = WaitForLoggedPort(*server, "Port Number", std::chrono::milliseconds(60000));
    return !port.empty();
}

std::string FaultRig::ServerOut() const { return server ? server->Stdout() : ""; }

std::unique_ptr<ChildProcess> FaultRig::Flood(double rate, double seconds, const std::string& name) {
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{CCSIM_BIN, "--port", port, "--config", "ACDConfig.mdb", "--ack-wait", "3", "flood",
                                 "--kind", "calls", "--rate", std::to_string(rate), "--duration",
                                 std::to_string(seconds), "--window", "1000", "--report", "1"},
        dir.Path(), name);
}

FloodFigures ParseFlood(const std::string& out) {
    FloodFigures f;
    std::smatch m;
    // The opening bracket keeps this pattern off the "acknowledged" line. A figure that is not
    // found stays 0.
    if (std::regex_search(out, m, std::regex("flood: (\\d+) whole calls \\("))) f.sent = std::stoull(m[1]);
    if (std::regex_search(out, m, std::regex("flood: (\\d+) whole calls acknowledged"))) f.acknowledged = std::stoull(m[1]);
    return f;
}

int64_t AnsweredCalls(const std::string& stats) {
    std::vector<std::string> files;
    ReportFiles(stats, files);
    int64_t calls = 0;
    for (const std::string& path : files) {
        std::string name = path.substr(path.find_last_of('/') + 1);
        if (name[0] != 'D') continue;
        Database db;
        // A file that fails to open or query adds nothing, so its calls show up as missing from
        // the total.
        if (!OpenDatabase(db, path, DbAccess::ReadOnly)) continue;
        Cursor c;
        // SQLite's total() gives 0.0 rather than null for a table without rows.
        if (OpenQuery(db, c, "SELECT total(noCallAnswer) AS n FROM [Summary Report]", CursorMode::ForwardOnly) &&
            !IsEOF(c))
            calls += static_cast<int64_t>(FieldDouble(c, "n"));
    }
    return calls;
}

std::string IntegrityProblems(const std::string& stats, const std::string& store) {
    std::vector<std::string> files;
    ReportFiles(stats, files);
    // The store is named by the caller, so it is checked even when the tree holds no report files.
    files.push_back(store);
    std::string problems;
    for (const std::string& path : files) {
        Database db;
        if (DbStatus st = OpenDatabase(db, path, DbAccess::ReadOnly); !st) {
            problems += path + ": " + st.description + "\n";
            continue;
        }
        Cursor c;
        if (DbStatus st = OpenQuery(db, c, "PRAGMA integrity_check", CursorMode::ForwardOnly); !st) {
            problems += path + ": " + st.description + "\n";
            continue;
        }
        // A failed move ends the rows; a failed read leaves v null, which is reported below.
        for (; !IsEOF(c); static_cast<void>(MoveNext(c))) {
            DbValue v;
            static_cast<void>(GetField(c, 0, v));
            // A damaged file can return several rows, and each becomes its own line.
            if (v.AsText() != "ok") problems += path + ": " + v.AsText() + "\n";
        }
    }
    return problems;
}

long EnvNumber(const char* name, long fallback) {
    const char* v = std::getenv(name);
    // Unset or empty gives the fallback, but text without leading digits gives 0.
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

}  // namespace mox::test
