// A simulated week of a call centre (the generator of the week test) drained through the real
// accounting and report scheduler into fresh report files: the hourly, daily, weekly and
// monthly files and the abandoned-call store, with every roll-over of the week. Prints how long
// the week takes to account, and the records per second.
//
//   bench_week_accounting [groups] [busy-hour calls per group] [keep]
//
// With "keep" the files stay in the directory named on the last line, for a look afterwards.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "../tests/accounting/week_simulation.h"
#include "config/config_create.h"

int main(int argc, char** argv) {
    using namespace mox;
    setenv("TZ", "UTC", 1);  // the generator keys hours in UTC
    tzset();
    test::SimParams params;
    params.start = DateTime::FromFields(2002, 3, 3, 0, 0, 0).ToTimeT();  // a Sunday
    params.days = 7;
    params.groups = argc > 1 ? std::atoi(argv[1]) : 20;
    params.busyHourCalls = argc > 2 ? std::atoi(argv[2]) : 60;
    params.linesPerGroup = 10;
    params.agentsPerGroup = 10;
    const test::WeekSimulation sim(params);

    char tmpl[] = "/tmp/mox-week-XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0) return 1;
    if (!CreateConfigDatabases(".", true, false).ok) return 1;
    double seconds = -1;
    {
        test::SimServer server(params.start);
        if (server.started) seconds = server.Play(sim);
    }
    if (seconds < 0) return 1;
    std::printf("week of %d groups, %d busy-hour calls per group: %zu records (%lld abandoned calls) "
                "accounted in %.2f s, %.0f records/s\n",
                params.groups, params.busyHourCalls, sim.records.size(),
                static_cast<long long>(sim.abandonedCalls), seconds, sim.records.size() / seconds);
    if (argc > 3 && std::string(argv[3]) == "keep")
        std::printf("files kept in %s\n", tmpl);
    else
        std::filesystem::remove_all(tmpl);
    return 0;
}
