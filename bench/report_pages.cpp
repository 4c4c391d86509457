// The report pages' reads on a month-full daily file of a busy centre: 50 groups with a
// "Summary Report" row for every half hour of 31 days (74,400 rows), a "Group Report" row per
// group and day and 200 agents' "Agent Report" rows per day; each view read as the console reads
// it (a read-only connection opened, the query, the rows as text), and a month's export as CSV.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/log/server_log.h"
#include "reports/report_export.h"
#include "reports/report_file.h"
#include "reports/report_views.h"

namespace {

using namespace mox;

// Builds the month's data in a temporary directory. ok stays false on each early return and turns
// true only when the whole SQL batch succeeds, so the benchmarks must test it before reading.
struct MonthFile {
    std::string dir;
    bool ok = false;

    MonthFile() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/mox_bench_pages_XXXXXX";
        if (!mkdtemp(name)) return;
        dir = std::string(name) + "/stats/";
        FakeClock clock{0};
        ServerLog log{clock};
        ReportFile daily(PeriodType::Daily, log);
        daily.reportDir = dir;
        std::tm tm{};
        // tm counts years from 1900 and months from 0, so 11 is December. Noon keeps the date
        // clear of any clock change, and tm_isdst = -1 leaves daylight saving to mktime.
        tm.tm_year = 2026 - 1900;
        tm.tm_mon = 11;
        tm.tm_mday = 1;
        tm.tm_hour = 12;
        tm.tm_isdst = -1;
        if (OpenPeriod(daily, std::mktime(&tm)) <= 0) return;
        // The deletes come first so that only generated rows are counted. Each recursive table
        // stops at its bound: d gives 0 to 30, h 0 to 47 and g 1 to 50, so the first insert makes
        // 31 * 48 * 50 = 74,400 rows. For d = 17 and h = 21 the time is 2026-12-18 10:30:00. The
        // group rows come to 1,550 and the agent rows to 6,200; agent 49 falls in group 50 and
        // agent 50 in group 1.
        ok = Execute(daily.database,
                     "DELETE FROM [Summary Report]; DELETE FROM [Group Report]; DELETE FROM [Agent Report]; "
                     "WITH RECURSIVE d(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM d WHERE n < 30), "
                     "h(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM h WHERE n < 47), "
                     "g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < 50) "
                     "INSERT INTO [Summary Report] (datetime, groupNumber, inCall, noCallAnswer, noCallABT, noAbandonCall) "
                     "SELECT strftime('%Y-%m-%d %H:%M:%S', '2026-12-01', '+' || d.n || ' days', '+' || (h.n * 30) || "
                     "' minutes'), g.n, 12, 9, 1, 2 FROM d, h, g; "
                     "WITH RECURSIVE d(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM d WHERE n < 30), "
                     "g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < 50) "
                     "INSERT INTO [Group Report] (datetime, groupNumber, groupName) "
                     "SELECT date('2026-12-01', '+' || d.n || ' days') || ' 00:00:00', g.n, 'Group' || g.n FROM d, g; "
                     "WITH RECURSIVE d(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM d WHERE n < 30), "
                     "a(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM a WHERE n < 200) "
                     "INSERT INTO [Agent Report] (datetime, groupNumber, agentSubgroupNumber, agentNum, agentName, inCall, "
                     "noCallAnswer, totalInNormalTime, totalSigninTime) "
                     "SELECT date('2026-12-01', '+' || d.n || ' days') || ' 00:00:00', 1 + a.n % 50, 1, 100 + a.n, "
                     "'Agent' || a.n, 40, 38, 9000, 28800 FROM d, a;")
                 .ok();
        ClosePeriod(daily);
    }
    ~MonthFile() {
        if (!dir.empty()) std::filesystem::remove_all(std::filesystem::path(dir).parent_path());
    }
};

// The local static is built on the first call and shared from then on. The library may call a
// benchmark function several times while it settles the iteration count, and the file must not be
// rebuilt each time.
MonthFile& File() {
    static MonthFile f;
    return f;
}

void BM_ReportView(benchmark::State& state) {
    MonthFile& f = File();
    if (!f.ok) {
        state.SkipWithError("the month file could not be made");
        return;
    }
    ReportViewRequest r;
    // The argument is the enumerator's integer value, as registered below, so only values of
    // ReportView may be passed.
    r.view = static_cast<ReportView>(state.range(0));
    // A Friday in the middle of the month, so its whole week has rows, whether weeks start on
    // Sunday or Monday.
    r.day = ReportDay{2026, 12, 18};
    r.reportDir = f.dir;
    size_t rows = 0;
    for (auto _ : state) {
        TextTable t = ReadReportView(r);
        rows = t.rows.size();
        // A note is treated as a failure, so that a read that came back with a complaint doesn't
        // pass for a fast one.
        if (!t.notes.empty()) state.SkipWithError(t.notes[0].c_str());
        std::string csv = TableCsv(t);
        // Keeps the compiler from dropping the CSV text, which nothing else uses.
        benchmark::DoNotOptimize(csv);
    }
    state.SetLabel(std::string(ReportViewName(r.view)) + ", " + std::to_string(rows) + " rows");
}
BENCHMARK(BM_ReportView)
    ->Arg(static_cast<int>(ReportView::HalfHours))
    ->Arg(static_cast<int>(ReportView::DayGroups))
    ->Arg(static_cast<int>(ReportView::WeekDays))
    ->Arg(static_cast<int>(ReportView::WeekGroups))
    ->Arg(static_cast<int>(ReportView::Agents))
    ->Unit(benchmark::kMillisecond);

void BM_ExportMonth(benchmark::State& state) {
    MonthFile& f = File();
    if (!f.ok) {
        state.SkipWithError("the month file could not be made");
        return;
    }
    ExportRequest r;
    r.reportDir = f.dir;
    r.table = "Summary Report";
    r.from = ReportDay{2026, 12, 1};
    r.to = ReportDay{2026, 12, 31};
    // Planned once outside the loop, so the timing covers only the running of the export.
    const ExportPlan plan = PlanExport(r);
    size_t bytes = 0;
    for (auto _ : state) {
        // Reset on each pass so that bytes ends as the size of one export; it is multiplied by the
        // iterations afterwards, and a running sum would be counted many times over.
        bytes = 0;
        std::string error;
        // The callback only adds up the sizes of the pieces, so no cost of writing the CSV
        // anywhere enters the figure.
        if (!RunExport(plan, true, [&](std::string_view piece) { bytes += piece.size(); }, error))
            state.SkipWithError(error.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.SetLabel("74,400 rows, " + std::to_string(bytes) + " bytes of CSV");
}
BENCHMARK(BM_ExportMonth)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
