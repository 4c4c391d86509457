// What the fault runs share: a working directory with the demonstration configuration, the
// real moxserver started in it (again and again), ccsim flooding it with whole calls, and the
// report files read back: the answered calls they hold and their integrity.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace mox::test {

struct FaultRig {
    TempDir dir;
    int starts = 0;
    std::unique_ptr<ChildProcess> server;
    std::string port;

    // Writes the configuration and moxserver.ini with these extra settings lines.
    explicit FaultRig(const std::string& extraSettings = "");
    // Starts moxserver; false when it printed no port.
    bool Start();
    // The server's standard output so far.
    std::string ServerOut() const;
    // Starts ccsim flooding whole calls at `rate` calls per second (0: as fast as the link takes them).
    std::unique_ptr<ChildProcess> Flood(double rate, double seconds, const std::string& name);
    // The report directory.
    std::string Stats() const { return dir.File("stats"); }
};

// The figures ccsim printed: whole calls sent and acknowledged.
struct FloodFigures {
    uint64_t sent = 0;
    uint64_t acknowledged = 0;
};
FloodFigures ParseFlood(const std::string& out);

// Adds to `out` every report file (a name ending in ".MDB") under `dir`, at any depth.
void ReportFiles(const std::string& dir, std::vector<std::string>& out);
// The answered calls of every daily file under the report directory.
int64_t AnsweredCalls(const std::string& stats);
// Every report file under the directory and the abandoned-call store beside it, with what
// PRAGMA integrity_check said of each that did not say "ok" ("" when all are sound).
std::string IntegrityProblems(const std::string& stats, const std::string& store);
// The environment's number, or the default.
long EnvNumber(const char* name, long fallback);

}  // namespace mox::test
