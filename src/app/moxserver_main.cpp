// moxserver: the report database server of the call centre.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "app/server.h"
#include "app/signals.h"
#include "platform/clock.h"

int main(int argc, char** argv) {
    // Before any thread exists, so that every thread inherits the mask.
    mox::BlockStopSignals();
    // Without TZ the C library looks at /etc/localtime again on every local-time conversion,
    // which costs more than handling a record; naming the zone file once keeps its rules
    // (daylight-saving changes included) and reads it once.
    if (!std::getenv("TZ")) setenv("TZ", ":/etc/localtime", 1);

    CLI::App app{"MOXServer: the report database server of the call centre.\n"
                 "Runs in the working directory, which holds its settings, configuration databases and logs."};
    std::string dir;
    bool version = false;
    std::string traceStatements;
    app.add_option("--dir", dir, "Working directory to run in (default: the current directory)");
    app.add_flag("--version", version, "Print the version and exit");
    app.add_option("--trace-statements", traceStatements,
                   "Benchmarking aid: record every statement run on the report files (and the abandoned-call "
                   "store), with its values, in this file for a replay");
    CLI11_PARSE(app, argc, argv);
    if (version) {
        std::printf("MOXServer %s\n", mox::kServerVersion);
        return 0;
    }
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "Cannot enter the working directory %s: %s\n", dir.c_str(), std::strerror(errno));
        return 1;
    }
    mox::SystemClock clock;
    mox::Server server(clock);
    server.traceStatementsPath = traceStatements;
    return mox::RunServer(server);
}
