/*
 * Gives the report scheduler its view of the accounting registries and adds the abandoned store to
 * the drain's handlers. The hooks hold references and read the registries when they are called, so
 * acc and reports must outlive them. The pass hooks wrap those already in handlers, so other pass
 * hooks must be installed first or they would replace the store's part.
 */
#include "accounting/scheduler_wiring.h"

#include <algorithm>

#include "reports/abandoned_store.h"
#include "reports/scheduler.h"

namespace mox {

void ConnectScheduler(ReportSet& reports, Accounting& acc, std::function<bool()> systemStaffed) {
    SchedulerHooks& hooks = reports.hooks;
    // The empty rows' writers log their own failures; the interval starts with what was written.
    hooks.writeEmptyRows = [&acc](ReportFile& file) {
        static_cast<void>(WriteEmptyRows(file, acc.figures, RowsOf(acc)));
    };
    hooks.systemStaffed = std::move(systemStaffed);
    hooks.signInPeriods = [&acc](const SchedulerHooks::SignInVisitor& visit) {
        for (SignInPeriod& p : acc.periods) visit(p.agent, p.name.View(), p.start);
    };
    hooks.lineNames.accounted = [&acc](int line) -> std::optional<std::string> {
        auto it = std::find_if(acc.lines.begin(), acc.lines.end(), [&](const KnownRow& r) { return r.number == line; });
        // No value means the line is not registered, which differs from a registered line with an
        // empty name.
        if (it == acc.lines.end()) return std::nullopt;
        return std::string(it->name.View());
    };
    hooks.lineNames.configured = [&acc](int line) {
        // Calling an empty std::function would throw, so a missing lookup gives an empty name.
        return acc.names.lineName ? acc.names.lineName(line) : std::string();
    };
}

void InstallReportStoreHandlers(DrainHandlers& handlers, ReportSet& reports) {
    handlers.storeCaller = [&reports](const PendingRecord& record) {
        std::span<const uint8_t, kCallerRecordBodySize> body(record.bytes + kPendingBodyOffset, kCallerRecordBodySize);
        return StoreCallerRecord(reports.abandoned, DecodeCallerRecord(body), reports.hooks.lineNames,
                                 *reports.daily.log);
    };
    handlers.resetPeakTotal = [&reports](const PeakTotalReset& reset) {
        ResetPeakTotal(reports, reset.group, reset.peakSelector, reset.reportFile);
    };
    // The store's rows of a pass share one transaction, like the report files' writes.
    handlers.passBegin = [&reports, next = std::move(handlers.passBegin)] {
        if (next) next();
        BeginStorePass(reports.abandoned);
    };
    handlers.passEnd = [&reports, next = std::move(handlers.passEnd)] {
        DbStatus store = EndStorePass(reports.abandoned, *reports.daily.log);
        DrainCommit commit = next ? next() : DrainCommit{};
        // A store failure fails a pass whose files were committed; if both fail, the files' own
        // description is kept.
        if (!store && commit.ok) commit = DrainCommit{false, store.description};
        return commit;
    };
    handlers.passUndo = [&reports, next = std::move(handlers.passUndo)] {
        // The store's rows are rolled back before the earlier hook undoes its part.
        RollbackStorePass(reports.abandoned);
        if (next) next();
    };
}

}  // namespace mox
