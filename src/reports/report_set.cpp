#include "reports/report_set.h"

namespace mox {
namespace {

ReportFile* Files(ReportSet& r, int i) {
    ReportFile* files[] = {&r.hourly, &r.daily, &r.weekly, &r.monthly};
    return files[i];
}

}  // namespace

void SetReportDir(ReportSet& reports, const std::string& dir) {
    reports.reportDir = dir;
    for (int i = 0; i < 4; ++i) Files(reports, i)->reportDir = dir;
}

void BeginDrainPass(ReportSet& reports) { reports.batch.passOpen = true; }

void BeginRecord(ReportSet& reports) {
    reports.batch.recordOpen = true;
    ++reports.batch.record;
}

void EndRecord(ReportSet& reports) {
    for (int i = 0; i < 4; ++i) ReleaseRecord(*Files(reports, i));
    reports.batch.recordOpen = false;
}

void EndDrainPass(ReportSet& reports) {
    EndRecord(reports);
    for (int i = 0; i < 4; ++i) CommitBatch(*Files(reports, i));
    reports.batch.passOpen = false;
}

Status UpdateReport(ReportSet& r, const ReportFigures& f, std::time_t endDate, bool replace) {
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
    return Both(UpdateLine(r.hourly, group, lineSubgroup, f, seekFirst, replace),
                UpdateLine(r.daily, group, lineSubgroup, f, seekFirst, replace));
}

Status UpdateAgent(ReportSet& r, int group, int agentSubgroup, const AgentFigures& f, bool seekFirst, bool replace) {
    return Both(UpdateAgent(r.hourly, group, agentSubgroup, f, seekFirst, replace),
                UpdateAgent(r.daily, group, agentSubgroup, f, seekFirst, replace));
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
    return UpdateTotalReport(r.daily, f, r.daily.intervalStart, replace);
}

}  // namespace mox
