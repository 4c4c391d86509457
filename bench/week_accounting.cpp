// A simulated week of a call centre (the generator of the week test) drained through the real
// accounting and report scheduler into fresh report files: the hourly, daily, weekly and
// monthly files and the abandoned-call store, with every roll-over of the week. Prints how long
// the week takes to account, and the records per second.
//
//   bench_week_accounting [groups] [busy-hour calls per group]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "../tests/accounting/week_simulation.h"
#include "accounting/drain_accounting.h"
#include "accounting/scheduler_wiring.h"
#include "config/config_create.h"
#include "core/queue/pending_queue.h"
#include "reports/scheduler.h"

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
    FakeClock clock(params.start);
    Logs logs(clock);
    ReportSet reports(logs.server);
    Accounting acc(reports, logs.server, ConfigDatabases{".", &logs.server, &clock});
    SetTimeBins(acc, LoadTimeBins(acc.config, logs.server));
    if (StartReports(reports, logs, clock) != 1) return 1;
    for (int g = 1; g <= 50; ++g) AddGroup(acc, g);
    ConnectScheduler(reports, acc, [] { return true; });
    DrainHandlers handlers;
    InstallAccountingHandlers(handlers, acc);
    InstallReportStoreHandlers(handlers, reports);
    PendingQueue queue;
    UiLog ui;
    ui.echoStdout = false;

    const auto began = std::chrono::steady_clock::now();
    size_t from = 0;
    for (size_t end : sim.hourEnds) {
        for (size_t i = from; i < end; ++i) Enqueue(queue, sim.records[i]);
        clock.SetSeconds(RecordTimeStamp(sim.records[end - 1]));
        Drain(queue, ui, handlers);
        from = end;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    CloseReports(reports);
    std::printf("week of %d groups, %d busy-hour calls per group: %zu records (%lld abandoned calls) "
                "accounted in %.2f s, %.0f records/s\n",
                params.groups, params.busyHourCalls, sim.records.size(),
                static_cast<long long>(sim.abandonedCalls), seconds, sim.records.size() / seconds);
    std::filesystem::remove_all(tmpl);
    return 0;
}
