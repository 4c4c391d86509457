// The scheduler and the abandoned-call store wired to the accounting and the queue drain:
// caller-number records (kind 2), peak/total resets (kind 3), and the empty rows and line
// names the scheduler takes from the accounting's registries.
#include "accounting/drain_accounting.h"
#include "accounting/scheduler_wiring.h"
#include "accounting_fixture.h"
#include "core/queue/pending_queue.h"
#include "reports/total_report.h"

namespace mox {
namespace {

using test::AccountingFixture;
using test::QueryRows;
using test::QueryValue;
using test::Record;

struct Wired : AccountingFixture {
    PendingQueue queue;
    UiLog ui;
    DrainHandlers handlers;
    bool staffed = true;
    Wired() : AccountingFixture(true) {
        reports.abandoned.path = dir.File(kAbandonedStoreName);
        EXPECT_EQ(OpenStore(reports.abandoned, log), 1);
        SetReportClock(reports.reportClock, now);
        reports.lastRollOver = now;
        for (int g = 1; g <= 50; ++g) AddGroup(acc, g);
        InstallAccountingHandlers(handlers, acc);
        ConnectScheduler(reports, acc, [this] { return staffed; });
        InstallReportStoreHandlers(handlers, reports);
        ui.echoStdout = false;
        OpenUiLog(ui);
    }
    void Caller(std::time_t t, int group, int line, const char* phone) {
        PendingRecord r;
        SetRecordKind(r, kKindCallerRecord);
        SetRecordTimeStamp(r, static_cast<int32_t>(t));
        WriteI32(r, caller::kGroup, group);
        r.bytes[caller::kLineGroup] = 1;
        WriteI32(r, caller::kLine, line);
        std::memcpy(r.bytes + caller::kPhone, phone, std::strlen(phone));
        WriteI16(r, caller::kWaited, 42);
        ASSERT_EQ(Enqueue(queue, r), 0);
    }
    std::vector<std::string> Lines() {
        uint64_t next = 0;
        return UiLogLines(ui, 0, &next);
    }
};

TEST(SchedulerWiring, CallerRecordsReachTheStoreWithTheirLineNames) {
    Wired w;
    ASSERT_EQ(Enqueue(w.queue, PackCallRecord(Record(SIGNIN_LINE, 2, 1, 33, 0, 0), static_cast<int32_t>(w.now))), 0);
    w.Caller(w.now + 5, 2, 33, "01619460001");
    w.Caller(w.now + 5, 2, 1000, "01619460002");  // the same group and second
    w.Caller(w.now + 6, 3, 55, "01619460003");
    EXPECT_EQ(Drain(w.queue, w.ui, w.handlers), 4u);
    auto lines = w.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "Mar-13-02 10:40:05 - CLID Info > Success");
    EXPECT_EQ(lines[3], "Mar-13-02 10:40:06 - CLID Info > Success");
    EXPECT_EQ(TransactionDepth(w.reports.abandoned.db), 0) << "the pass's rows are committed";

    auto rows = QueryRows(w.reports.abandoned.path,
                          "SELECT datetime, groupNumber, phone, lineNumber, lineName, waited FROM [Abandon Report] "
                          "ORDER BY datetime, groupNumber");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0].AsText(), "2002-03-13 10:40:05");
    EXPECT_EQ(rows[0][2].AsText(), "01619460001");
    EXPECT_EQ(rows[0][4].AsText(), std::string(w.acc.lines.at(0).name.View())) << "the accumulation's name";
    EXPECT_EQ(rows[0][5].AsInt(), 42);
    EXPECT_EQ(rows[1][0].AsText(), "2002-03-13 10:40:06") << "moved to the group's next free second";
    EXPECT_EQ(rows[1][1].AsInt(), 2);
    EXPECT_EQ(rows[1][3].AsInt(), 232);
    EXPECT_EQ(rows[1][4].AsText(), "NON_MON");
    EXPECT_EQ(rows[2][4].AsText(), w.acc.names.lineName(55)) << "the configuration's name";
    EXPECT_EQ(w.Count("Update CLID - Line 55 does not exist"), 1u);
    EXPECT_EQ(w.Count("Update CLID - Line 33 does not exist"), 0u);
}

TEST(SchedulerWiring, ResetRecordsAndTheEmptyRowsOfANewHour) {
    Wired w;
    ASSERT_EQ(Enqueue(w.queue, PackCallRecord(Record(SIGNIN_LINE, 2, 1, 33, 0, 0), static_cast<int32_t>(w.now))), 0);
    ASSERT_EQ(Enqueue(w.queue, PackCallRecord(Record(ABANDONCALL, 2, 1, 33, 0, kNoAgent, 10, 0, 2),
                                              static_cast<int32_t>(w.now + 60))),
              0);
    EXPECT_EQ(Drain(w.queue, w.ui, w.handlers), 2u);
    ASSERT_EQ(ComputeDailyTotalReport(w.reports.daily, w.now), Status::Ok);
    const char* running = "SELECT inCall FROM [Total Report] WHERE type = 1 AND groupNumber = 2";
    ASSERT_EQ(QueryValue(w.Daily(), running).AsInt(), 1);

    ASSERT_EQ(Enqueue(w.queue, PackPeakTotalReset({2, 0, 0}, static_cast<int32_t>(w.now + 70))), 0);
    // The hour record of 11:00 moves the report clock: the new hour gets its empty rows.
    ASSERT_EQ(Enqueue(w.queue, PackCallRecord(Record(HELP_CALL, 0, 0, 0, 0, 0), static_cast<int32_t>(w.now + 1200))), 0);
    EXPECT_EQ(Drain(w.queue, w.ui, w.handlers), 2u);
    auto lines = w.Lines();
    EXPECT_EQ(lines.at(2), "Mar-13-02 10:41:10 - Reset Peak/Total");
    EXPECT_EQ(QueryValue(w.Daily(), running).AsInt(), 0);
    auto newHour = QueryRows(w.Hourly(), "SELECT abandonCall FROM [Line Report] WHERE lineNumber = 33 AND "
                                         "datetime = '2002-03-13 11:00:00'");
    ASSERT_EQ(newHour.size(), 1u) << "an empty row for the registered line";
    EXPECT_EQ(newHour[0][0].AsInt(), 0);
    EXPECT_EQ(w.reports.reportClock.time, w.now + 1200);
}

}  // namespace
}  // namespace mox
