/*
 * Brings the weekly and monthly files up to date from the daily file. UpdatePeriodFiles works out
 * the range of each open target and runs four steps on it through UpdateOne: the sum steps, then
 * the summary rows, the detail-agent rows and the period totals. Each step has its own transaction
 * on the target, so a failed step loses only its own writes. The daily file is the source, and
 * failures go to the target's log.
 */
#include "reports/period_files.h"

#include "platform/clock.h"
#include "reports/report_set.h"
#include "reports/report_writers.h"
#include "reports/rollups.h"

namespace mox {
namespace {

DbStatus NotOpenStatus() { return DbStatus::Error(kDbNotOpen, "Object invalid or no longer set."); }

// Steps to the first of the next month and takes one second off, so month lengths need no table: a
// day in April gives 1 May 00:00:00, then 30 April 23:59:59. For December tm_mon becomes 12, which
// FromLocalTm has to carry into the next year.
std::time_t EndOfMonth(std::time_t t) {
    std::tm tm = LocalTm(MonthStart(t));
    tm.tm_mon += 1;
    return FromLocalTm(tm) - 1;
}

void UpdateOne(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to) {
    // Each step has logged its own failure and rolled its own transaction back; the steps are
    // independent, so one that fails never keeps the others from running.
    static_cast<void>(SumReportAll(daily, target, from, to));
    static_cast<void>(InsertSummaryTable(daily, target, from, to));
    static_cast<void>(InsertDetailAgentTable(daily, target, from, to));
    static_cast<void>(UpdateTotalReportUsingDaily(daily, target, from, to));
}

}  // namespace

// With the daily interval on Wednesday the 10th, the weekly range runs from Sunday the 7th
// 00:00:00 to Saturday the 13th 23:59:59, and the monthly one from the 1st to the month's last
// second. A target that is not open is skipped without a log line.
void UpdatePeriodFiles(ReportSet& reports) {
    const std::time_t d = reports.daily.intervalStart;
    if (IsOpen(reports.weekly)) {
        std::tm end = LocalTm(WeekStart(d));
        // Seven calendar days are added, not 604800 seconds, because a week in which the clocks
        // change has another length.
        end.tm_mday += 7;
        UpdateOne(reports.daily, reports.weekly, WeekStart(d), FromLocalTm(end) - 1);
    }
    if (IsOpen(reports.monthly)) UpdateOne(reports.daily, reports.monthly, MonthStart(d), EndOfMonth(d));
}

Status SumReportAll(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to) {
    WriteServerLogF(*target.log,
                    target.kind == PeriodType::Weekly ? "Updating Weekly Report (%s - %s)."
                                                      : "Updating Monthly Report (%s - %s).",
                    FormatLocalTime(from, "%y/%m/%d %H:%M").c_str(), FormatLocalTime(to, "%y/%m/%d %H:%M").c_str());
    if (!IsOpen(target)) {
        WriteServerLog(*target.log, "Sum Report All: DB error, rolling back; " + NotOpenStatus().description);
        return Status::Failed;
    }
    DbStatus st = BeginTrans(target.database);
    // Remembers whether this call opened a transaction, so that a failed BeginTrans does not lead
    // to rolling back something it did not start.
    const bool began = st.ok();
    DbStatus failure;
    // RunSumSteps answers only a Status; the database error behind it arrives through failure and
    // becomes the text that is logged.
    if (began) st = IsOk(RunSumSteps(daily, target, from, to, &failure)) ? CommitTrans(target.database) : failure;
    if (st) return Status::Ok;
    WriteServerLog(*target.log, "Sum Report All: DB error, rolling back; " + st.description);
    // The failure may already have ended the transaction, so the depth is checked before rolling
    // back. A failed rollback gets its own line, and the result is Failed either way.
    if (began && TransactionDepth(target.database) > 0) {
        DbStatus rb = Rollback(target.database);
        if (!rb) WriteServerLog(*target.log, "Sum Report All: Unable to rollback; " + rb.description);
    }
    return Status::Failed;
}

Status InsertSummaryTable(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to) {
    static constexpr const char* kKeys[] = {"datetime", "groupNumber"};
    static constexpr const char* kCopied[] = {"inCall",        "noCallAnswer",         "noCallABT",     "noOutgoingCall",
                                              "noAbandonCall", "noNtCall",             "noOverflow",    "totalTimeAllLineBusy",
                                              "totalHoldTime", "totalInTime",          "totalAbandonTime"};
    // Both files are checked before InTransaction is called, so a closed one gives the not-open
    // error without a transaction being started.
    DbStatus st = IsOpen(daily) && IsOpen(target) ? InTransaction(target.database, [&] {
        return CopyQueryRows(daily.database, "SELECT * FROM [Summary Report] WHERE datetime >= ? AND datetime <= ?",
                             {DateParam(from), DateParam(to)}, target.tables[static_cast<int>(ReportTable::Summary)],
                             kKeys, kCopied);
    })
                                                  : NotOpenStatus();
    if (st) return Status::Ok;
    WriteServerLog(*target.log, "Insert Summary Table to " + target.path + ": " + st.description);
    return Status::Failed;
}

// The second half of the condition picks up sign-in periods that cross the start of the range: for
// a week from Sunday 00:00, one from Saturday 22:00 to Sunday 06:00 is taken by its end. The five
// parameters are bound by position, so they must follow the order of the placeholders. A row that
// meets both halves is still returned once.
Status InsertDetailAgentTable(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to) {
    static constexpr const char* kKeys[] = {"datetime", "agentNum", "agentName"};
    static constexpr const char* kCopied[] = {"datetimeEnd", "noOverflow", "freeTime",    "busyTime",  "inCall",
                                              "inCallTime",  "outCall",    "outCallTime", "wrapupTime"};
    DbStatus st = IsOpen(daily) && IsOpen(target) ? InTransaction(target.database, [&] {
        // Periods that start in the range, and periods that began before it and end in it.
        return CopyQueryRows(daily.database,
                             "SELECT * FROM [Detail Agent Report] WHERE ( datetime >= ? AND datetime <= ? ) OR "
                             "( datetimeEnd >= ? AND datetimeEnd <= ? AND datetime <= ? )",
                             {DateParam(from), DateParam(to), DateParam(from), DateParam(to), DateParam(from)},
                             target.tables[static_cast<int>(ReportTable::DetailAgent)], kKeys, kCopied);
    })
                                                  : NotOpenStatus();
    if (st) return Status::Ok;
    WriteServerLog(*target.log, "Insert Detail Agent Table to " + target.path + ": " + st.description);
    return Status::Failed;
}

// Works in two passes inside one transaction: the target's rows of type 0 at the start of the
// range are set to 0, then the daily rows of the whole range are passed on one by one. Clearing
// first keeps a repeated run from building on the totals of the run before, and sharing the
// transaction keeps a failure from leaving the zeros behind.
Status UpdateTotalReportUsingDaily(ReportFile& daily, ReportFile& target, std::time_t from, std::time_t to) {
    static constexpr const char* kFigures[] = {"inCall",  "outCall",     "answer",         "answerAfterThres",
                                               "abandon", "night",       "noOverflow",     "answerTime",
                                               "abandonTime", "inCallDuration", "outCallDuration"};
    DbStatus st = IsOpen(daily) && IsOpen(target) ? InTransaction(target.database, [&] {
        Cursor old;
        DbStatus s = OpenQuery(target.database, old, "SELECT * FROM [Total Report] WHERE type = 0 AND datetime = ?",
                               CursorMode::Dynaset, {DateParam(from)});
        for (; s && !IsEOF(old); s = MoveNext(old)) {
            s = Edit(old);
            // A failed SetField is remembered by the cursor, and the Update that follows answers it.
            for (const char* col : kFigures) static_cast<void>(SetField(old, col, 0));
            if (s) s = Update(old);
            // Leaves before the loop's MoveNext could overwrite the error in s; the later query
            // and loop are then skipped.
            if (!s) break;
        }
        Cursor src;
        if (s)
            s = OpenQuery(daily.database, src,
                          "SELECT * FROM [Total Report] WHERE type = 0 AND datetime >= ? AND datetime <= ?",
                          CursorMode::ForwardOnly, {DateParam(from), DateParam(to)});
        for (; s && !IsEOF(src); s = MoveNext(src)) {
            TotalFigures f;
            f.groupNumber = static_cast<int32_t>(FieldInt(src, "groupNumber"));
            // These pointers run parallel to kFigures: index 3 is answerAfterThres in both. A
            // figure added to one list must be added to the other at the same place, or values
            // land in the wrong columns.
            int32_t* values[] = {&f.inCall,     &f.outCall,     &f.answer,     &f.answerAfterThres,
                                 &f.abandon,    &f.night,       &f.noOverflow, &f.answerTime,
                                 &f.abandonTime, &f.inCallDuration, &f.outCallDuration};
            for (size_t i = 0; i < std::size(kFigures); ++i) *values[i] = static_cast<int32_t>(FieldInt(src, kFigures[i]));
            // The totals go to target.intervalStart while the rows cleared above are those at
            // from, so the two must be the same time. The call answers only a Status, so a
            // DbStatus naming the group is made here to fail the whole transaction.
            if (!IsOk(UpdateTotalReport(target, f, target.intervalStart, false)))
                return DbStatus::Error(kDbGeneralError, "the period total of group " + std::to_string(f.groupNumber) +
                                                            " could not be written");
        }
        return s;
    })
                                                  : NotOpenStatus();
    if (st) return Status::Ok;
    WriteServerLog(*target.log, "Update Total Report Using Daily: " + st.description);
    return Status::Failed;
}

}  // namespace mox
