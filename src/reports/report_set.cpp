/*
 * Brackets accounting writes in passes and records and forwards each write to the hourly file, the
 * daily file or both. The batch in the set carries the pass and record flags, the current sequence
 * number and the first failure, and all four files hold a pointer to it. Control runs
 * BeginDrainPass, then BeginRecord, the Update calls and EndRecord for each record, then
 * EndDrainPass. A caller that may have to repeat a pass takes KeepReportSetMemory before it and
 * hands the result to RestoreReportSetMemory.
 */
#include "reports/report_set.h"

#include "reports/damaged_file.h"

namespace mox {
namespace {

// Maps 0 to 3 to hourly, daily, weekly and monthly, so loops can treat the files alike; i must
// stay in that range.
ReportFile* Files(ReportSet& r, int i) {
    ReportFile* files[] = {&r.hourly, &r.daily, &r.weekly, &r.monthly};
    return files[i];
}

}  // namespace

void SetReportDir(ReportSet& reports, const std::string& dir) {
    reports.reportDir = dir;
    for (int i = 0; i < 4; ++i) Files(reports, i)->reportDir = dir;
}

void CheckReportFiles(ReportSet& reports) {
    // Never in the middle of a pass: its writes are in the file's open transaction.
    if (reports.batch.passOpen) return;
    for (ReportFile* f : {&reports.hourly, &reports.daily}) {
        std::string damage = FileDamage(*f);
        if (damage.empty()) continue;
        std::string line = ReplaceDamagedFile(*f, damage, reports.clock ? reports.clock->NowSeconds() : std::time(nullptr));
        if (reports.ui) AddUiLine(*reports.ui, line);
    }
}

void BeginDrainPass(ReportSet& reports) {
    // Must come before passOpen is set, because the check returns at once while a pass is open.
    CheckReportFiles(reports);
    reports.batch.passOpen = true;
    reports.batch.failed = false;
    reports.batch.failure.clear();
}

void BeginRecord(ReportSet& reports, uint64_t sequence) {
    reports.batch.recordOpen = true;
    ++reports.batch.record;
    reports.batch.sequence = sequence;
    reports.abandoned.recordSequence = sequence;
}

// Settles the record file by file, since the journal marks can differ. With sequence 41, a daily
// mark of 41 and an hourly mark of 38, the daily writes are undone as already stored and the
// hourly ones are kept. Sequence 0 matches no mark, so such a record is undone only when it
// failed.
void EndRecord(ReportSet& reports, bool succeeded) {
    const uint64_t sequence = reports.batch.sequence;
    for (int i = 0; i < 4; ++i) {
        ReportFile& f = *Files(reports, i);
        const bool there = sequence != 0 && sequence <= f.journalMark;
        if (!succeeded && f.inSavepoint) f.recordsFailed.Add();
        if (!succeeded || there)
            UndoRecord(f);
        else
            ReleaseRecord(f);
    }
    reports.batch.recordOpen = false;
    // A failed record moves the mark too; a lower number or 0 never takes it back.
    if (sequence > reports.batch.lastEnded) reports.batch.lastEnded = sequence;
    if (sequence > reports.abandoned.passLast) reports.abandoned.passLast = sequence;
}

DbStatus EndDrainPass(ReportSet& reports) {
    // A record still open here is ended as a success.
    if (reports.batch.recordOpen) EndRecord(reports);
    // One file's failed commit doesn't stop the others; the outcome is taken from batch.failed
    // below, not from each call.
    for (int i = 0; i < 4; ++i) (void)CommitBatch(*Files(reports, i));
    reports.batch.passOpen = false;
    if (!reports.batch.failed) return DbStatus::Ok();
    return DbStatus::Error(kDbGeneralError, reports.batch.failure);
}

ReportSetMemory KeepReportSetMemory(const ReportSet& reports) {
    ReportSetMemory m;
    m.reportClock = reports.reportClock;
    m.lastRollOver = reports.lastRollOver;
    m.hourly = {reports.hourly.path, reports.hourly.intervalStart, reports.hourly.halfHourStart};
    m.daily = {reports.daily.path, reports.daily.intervalStart, reports.daily.halfHourStart};
    return m;
}

void RestoreReportSetMemory(ReportSet& reports, const ReportSetMemory& m) {
    // Comes first, so that no transaction of the pass is open when files are closed and reopened
    // below.
    for (int i = 0; i < 4; ++i) RollbackBatch(*Files(reports, i));
    reports.batch.passOpen = reports.batch.recordOpen = false;
    reports.reportClock = m.reportClock;
    reports.lastRollOver = m.lastRollOver;
    for (auto [file, kept] : {std::pair{&reports.hourly, &m.hourly}, std::pair{&reports.daily, &m.daily}}) {
        if (kept->path.empty()) continue;
        if (file->path != kept->path || !IsOpen(*file)) {
            ClosePeriod(*file);
            // A file that cannot be opened again has logged why; its writers then fail and log.
            static_cast<void>(OpenPeriod(*file, kept->intervalStart));
        }
        // Needed even when the file stayed the same, as the pass may have moved its interval.
        SetInterval(*file, kept->intervalStart);
        file->halfHourStart = kept->halfHourStart;
        // The text is the row key of the customer route and summary writers, so it must change
        // together with halfHourStart.
        file->halfHourText = DateKeyText(kept->halfHourStart);
    }
    // Nothing is kept for these two, so they are left closed.
    ClosePeriod(reports.weekly);
    ClosePeriod(reports.monthly);
}

Status UpdateReport(ReportSet& r, const ReportFigures& f, std::time_t endDate, bool replace) {
    // Both writes are arguments of one call: each runs even if the other fails, and in no
    // guaranteed order.
    return Both(UpdateReport(r.hourly, f, endDate, replace), UpdateReport(r.daily, f, endDate, replace));
}

Status UpdateGroup(ReportSet& r, const GroupFigures& f, bool seekFirst, bool replace) {
    return Both(UpdateGroup(r.hourly, f, seekFirst, replace), UpdateGroup(r.daily, f, seekFirst, replace));
}

Status UpdateAgentSubgroup(ReportSet& r, int group, const SubgroupFigures& f, bool seekFirst, bool replace) {
    return Both(UpdateAgentSubgroup(r.hourly, group, f, seekFirst, replace),
                UpdateAgentSubgroup(r.daily, group, f, seekFirst, replace));
}

Status UpdateLineSubgroup(ReportSet& r, int group, const SubgroupFigures& f, bool seekFirst, bool replace) {
    return Both(UpdateLineSubgroup(r.hourly, group, f, seekFirst, replace),
                UpdateLineSubgroup(r.daily, group, f, seekFirst, replace));
}

Status UpdateLine(ReportSet& r, int group, int lineSubgroup, const LineFigures& f, bool seekFirst, bool replace) {
    // The two files go down in one call so that the row values are filled once and only the key is
    // changed for the second file.
    return UpdateLine(r.hourly, r.daily, group, lineSubgroup, f, seekFirst, replace);
}

Status UpdateAgent(ReportSet& r, int group, int agentSubgroup, const AgentFigures& f, bool seekFirst, bool replace) {
    return UpdateAgent(r.hourly, r.daily, group, agentSubgroup, f, seekFirst, replace);
}

Status UpdateAccount(ReportSet& r, const AccountFigures& f, bool replace) {
    return Both(UpdateAccount(r.hourly, f, replace), UpdateAccount(r.daily, f, replace));
}

Status UpdateDetailAgent(ReportSet& r, const DetailAgentFigures& f, bool seekFirst, bool replace) {
    return UpdateDetailAgent(r.daily, f, seekFirst, replace);
}

Status UpdateCustomerRoute(ReportSet& r, const CustomerRouteFigures& f, bool replace) {
    return UpdateCustomerRoute(r.daily, f, replace);
}

Status UpdateNodeTraffic(ReportSet& r, const NodeTrafficFigures& f, bool replace) {
    return UpdateNodeTraffic(r.daily, f, replace);
}

Status UpdateSummary(ReportSet& r, int group, const LineFigures& f, bool replace) {
    return UpdateSummary(r.daily, group, f, replace);
}

Status UpdateTotalReport(ReportSet& r, const TotalFigures& f, bool replace) {
    // The interval start passed here serves only to find the weekday; the row's key comes from the
    // file's interval text.
    return UpdateTotalReport(r.daily, f, r.daily.intervalStart, replace);
}

}  // namespace mox
