/*
 * Connects the queue drain's callbacks to one Accounting and its report set. Records pass through
 * the account handlers, which change the accounting in memory. passBegin copies that memory before
 * it opens the report set's pass, and passUndo writes the copy back.
 */
#include "accounting/drain_accounting.h"

#include <memory>

#include "accounting/account_call_record.h"

namespace mox {
namespace {

// What a pass changes in memory, kept at its start: the registries and sign-in periods of the
// accounting and the report set's clock and periods.
struct PassStart {
    ReportFigures figures;
    std::vector<KnownRow> groups, agentSubgroups, lineSubgroups, agents, lines;
    std::vector<SignInPeriod> periods;
    Accounting::SignOutMark lastSignOut;
    std::vector<RouteEntry> routes;
    std::vector<NodeEntry> nodes;
    ReportSetMemory reports;
};

// Keep and Restore must cover the same fields: one that a pass changes but these omit would hold
// its new value after an undo.
void Keep(const Accounting& acc, PassStart& p) {
    p.figures = acc.figures;
    p.groups = acc.groups;
    p.agentSubgroups = acc.agentSubgroups;
    p.lineSubgroups = acc.lineSubgroups;
    p.agents = acc.agents;
    p.lines = acc.lines;
    p.periods = acc.periods;
    p.lastSignOut = acc.lastSignOut;
    p.routes = acc.routes;
    p.nodes = acc.nodes;
    p.reports = KeepReportSetMemory(acc.reports);
}

void Restore(Accounting& acc, const PassStart& p) {
    acc.figures = p.figures;
    acc.groups = p.groups;
    acc.agentSubgroups = p.agentSubgroups;
    acc.lineSubgroups = p.lineSubgroups;
    acc.agents = p.agents;
    acc.lines = p.lines;
    acc.periods = p.periods;
    acc.lastSignOut = p.lastSignOut;
    acc.routes = p.routes;
    acc.nodes = p.nodes;
    // PassStart holds no indexes, so they may still describe the replaced rows and are marked
    // invalid.
    acc.agentIndex.valid = acc.lineIndex.valid = acc.periodIndex.valid = false;
    RestoreReportSetMemory(acc.reports, p.reports);
}

}  // namespace

// The handlers capture acc by reference, so it must outlive them.
void InstallAccountingHandlers(DrainHandlers& handlers, Accounting& acc) {
    handlers.accountCall = [&acc](const PendingRecord& record, int32_t timeStamp) {
        return AccountCallRecord(acc, UnpackCallRecord(record), static_cast<std::time_t>(timeStamp));
    };
    handlers.accountRecord = [&acc](const PendingRecord& record) {
        return UpdateAccountRow(acc, DecodeAccountRecord(record.bytes + kPendingBodyOffset));
    };
    handlers.reloadTimeBins = [&acc] { ReloadTimeBins(acc); };
    // Shared by passBegin and passUndo; each pass overwrites it, so only the latest start can be
    // restored.
    auto start = std::make_shared<PassStart>();
    handlers.passBegin = [&acc, start] {
        Keep(acc, *start);
        BeginDrainPass(acc.reports);
    };
    handlers.passEnd = [&acc] {
        DbStatus st = EndDrainPass(acc.reports);
        // A failure is only reported here with its description; memory stays changed until
        // passUndo runs.
        return st ? DrainCommit{} : DrainCommit{false, st.description};
    };
    handlers.passUndo = [&acc, start] { Restore(acc, *start); };
    handlers.recordBegin = [&acc](uint64_t sequence) { BeginRecord(acc.reports, sequence); };
    handlers.recordEnd = [&acc](bool succeeded) { EndRecord(acc.reports, succeeded); };
}

}  // namespace mox
