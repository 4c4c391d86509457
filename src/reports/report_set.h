// The server's four report files and the report clock that moves them, and the forwarding of
// each accounting write to the hourly file, the daily file or both.
#pragma once

#include <ctime>
#include <string>

#include "core/log/server_log.h"
#include "core/log/ui_log.h"
#include "platform/clock.h"
#include "reports/abandoned_store.h"
#include "reports/last_exit.h"
#include "reports/report_clock.h"
#include "reports/report_file.h"
#include "reports/report_writers.h"
#include "reports/scheduler_hooks.h"

namespace mox {

struct ReportSet {
    explicit ReportSet(ServerLog& log, std::string dir = "./stats/")
        : reportDir(std::move(dir)),
          hourly(PeriodType::Hourly, log, &batch),
          daily(PeriodType::Daily, log, &batch),
          weekly(PeriodType::Weekly, log, &batch),
          monthly(PeriodType::Monthly, log, &batch) {
        hourly.reportDir = daily.reportDir = weekly.reportDir = monthly.reportDir = reportDir;
    }
    ReportSet(const ReportSet&) = delete;
    ReportSet& operator=(const ReportSet&) = delete;

    std::string reportDir;
    WriteBatch batch;                  // the drain pass and the record being accounted
    ReportFile hourly;
    ReportFile daily;
    ReportFile weekly;
    ReportFile monthly;
    ReportClock reportClock;           // the time of the last accounted record
    LocalTimeCache localTime;          // the report clock's local fields
    std::time_t lastRollOver = 0;
    AbandonedStore abandoned;          // "ACD_Abn.mdb"
    SchedulerHooks hooks;              // what the roll-over needs from the accounting and the live state
    const Clock* clock = nullptr;      // set by StartReports
    std::string statePath = kStateFile;  // where the last-exit time is kept
    UiLog* ui = nullptr;               // the operator hears of damaged files here too
};

// The report directory of all four files: a prefix ending in '/'.
void SetReportDir(ReportSet& reports, const std::string& dir);

// A drain pass: every write until EndDrainPass goes into one transaction per file, and each
// record's writes into one savepoint, so one failed record never undoes another and a crash
// never leaves half a record. A record is given its journal sequence number (0: none); a
// record that failed (succeeded false) has its savepoints undone, and so has a record that a
// file's journal mark shows to be in that file already. UI thread.
// Looks at the hourly and daily files (damaged_file.h): a damaged one is replaced (and the
// operator told) before anything more is written to it. Every pass begins with it, and the
// queue timer runs it every tick too, so that damage is seen also while no record comes.
void CheckReportFiles(ReportSet& reports);
void BeginDrainPass(ReportSet& reports);
void BeginRecord(ReportSet& reports, uint64_t sequence = 0);
void EndRecord(ReportSet& reports, bool succeeded = true);
// Commits every file's transaction with the pass's journal mark. The writes stay visible to
// readers only from here on. The first failure of any commit of the pass (also one made in the
// middle of it, at a day's end) is the result; the files whose commit failed are rolled back.
DbStatus EndDrainPass(ReportSet& reports);

// What a pass changes in the report set's memory (the report clock, the last roll-over, the
// intervals and the periods of the hourly and daily files), kept at the start of a pass so that
// a pass whose commit failed can run again from the same start.
struct ReportSetMemory {
    ReportClock reportClock;
    std::time_t lastRollOver = 0;
    struct File {
        std::string path;
        std::time_t intervalStart = 0, halfHourStart = 0;
    } hourly, daily;
};
ReportSetMemory KeepReportSetMemory(const ReportSet& reports);
// Rolls back what is still open of the pass and puts the memory back, reopening the hourly and
// daily files of the kept periods when the pass moved them to others.
void RestoreReportSetMemory(ReportSet& reports, const ReportSetMemory& memory);

// Forwarding: the hourly and daily files, or the daily file alone, as each table is kept.
// Each answers Ok when every file took the write. UI thread.
Status UpdateReport(ReportSet& reports, const ReportFigures& figures, std::time_t endDate, bool replace);
Status UpdateGroup(ReportSet& reports, const GroupFigures& figures, bool seekFirst, bool replace);
Status UpdateAgentSubgroup(ReportSet& reports, int group, const SubgroupFigures& figures, bool seekFirst, bool replace);
Status UpdateLineSubgroup(ReportSet& reports, int group, const SubgroupFigures& figures, bool seekFirst, bool replace);
Status UpdateLine(ReportSet& reports, int group, int lineSubgroup, const LineFigures& figures, bool seekFirst,
               bool replace);
Status UpdateAgent(ReportSet& reports, int group, int agentSubgroup, const AgentFigures& figures, bool seekFirst,
                bool replace);
Status UpdateAccount(ReportSet& reports, const AccountFigures& figures, bool replace);
Status UpdateDetailAgent(ReportSet& reports, const DetailAgentFigures& figures, bool seekFirst, bool replace);
Status UpdateCustomerRoute(ReportSet& reports, const CustomerRouteFigures& figures, bool replace);
Status UpdateNodeTraffic(ReportSet& reports, const NodeTrafficFigures& figures, bool replace);
Status UpdateSummary(ReportSet& reports, int group, const LineFigures& figures, bool replace);
// Keyed by the daily file's current interval start.
Status UpdateTotalReport(ReportSet& reports, const TotalFigures& figures, bool replace);

}  // namespace mox
