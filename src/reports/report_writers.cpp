#include "reports/report_writers.h"

#include <algorithm>

#include "platform/clock.h"
#include "reports/report_rows.h"

namespace mox {
namespace {

using Id = RowLayoutId;

enum class Stage { SeekAdd, Store };

struct Outcome {
    RowResult result;
    Stage stage = Stage::Store;
};

// The common pattern: with seekFirst, add to (or with replace, overwrite) the row of the key;
// when there is none, or without seekFirst, insert a new row with every column set.
Outcome WriteRow(ReportFile& file, Id id, const RowValues& values, bool seek, bool replace) {
    Outcome out;
    if (seek) {
        out.stage = replace ? Stage::Store : Stage::SeekAdd;
        out.result = RunRow(file, id, replace ? RowOp::UpdateSet : RowOp::UpdateAdd, values);
        if (!out.result.ok || out.result.changes > 0) return out;
    }
    out.stage = Stage::Store;
    out.result = RunRow(file, id, RowOp::Insert, values);
    return out;
}

int Fail(ReportFile& file, const char* prefix, const std::string& description) {
    WriteServerLog(*file.log, std::string(prefix) + description);
    return -1;
}

int Report(ReportFile& file, const char* prefix, const Outcome& out) {
    if (out.result.ok) return 1;
    return Fail(file, prefix, out.result.description);
}

constexpr const char* kNotOpen = "the report file is not open";

void FillLineFigures(RowValues& v, const LineFigures& f) {
    int i = 0;
    for (int32_t x : {f.noAnsOther, f.noOverflow, f.inCall, f.noCallAnswer, f.noOutcall, f.abandonCall, f.noCallAD,
                      f.noCallABT, f.noHelpcall, f.noTxcall, f.noNtcall})
        v.figures[i++] = x;
    for (int32_t x : f.ansCallBin) v.figures[i++] = x;
    for (int32_t x : f.abnCallBin) v.figures[i++] = x;
    for (int32_t x : {f.totalInNormalTime, f.totalOutNormalTime, f.totalHoldNormalTime, f.totalAbandonTime,
                      f.totalLineBusyTime, f.totalTransTime})
        v.figures[i++] = x;
}

void FillAgentFigures(RowValues& v, const AgentFigures& f) {
    int i = 0;
    for (int32_t x : {f.inCall, f.noCallAnswer, f.noOutcall, f.noCallAD, f.noCallABT, f.noHelpcall, f.noTxcall})
        v.figures[i++] = x;
    for (int32_t x : f.ansCallBin) v.figures[i++] = x;
    for (int32_t x : {f.totalInNormalTime, f.totalSigninTime, f.totalOutNormalTime, f.totalActiveTime, f.totalBusyTime,
                      f.totalWrapupTime, f.totalHelpTime, f.totalTransTime, f.noOverflow})
        v.figures[i++] = x;
}

// The subgroup writers: a duplicate key on a direct insert (the empty rows of an interval that
// has them already) is skipped without a log line.
int WriteSubgroup(ReportFile& file, Id id, const char* prefix, int group, const SubgroupFigures& f, bool seekFirst,
                  bool replace) {
    if (!IsOpen(file)) return Fail(file, prefix, kNotOpen);
    RowValues v;
    v.keys[0] = Cell::Txt(file.intervalText);
    v.keys[1] = Cell::Int(group);
    v.keys[2] = Cell::Int(f.number);
    v.keys[3] = Cell::Txt(f.name.View());
    v.figures[0] = f.busyCount;
    v.figures[1] = f.busyTime;
    Outcome out = WriteRow(file, id, v, seekFirst, replace);
    if (!out.result.ok && !seekFirst && out.result.code == kDuplicateKeyCode) return -1;
    return Report(file, prefix, out);
}

// The line and agent writers: a duplicate key while storing a new row means the row is there
// already (the empty rows of an interval that has them), which is success.
int WriteLineOrAgent(ReportFile& file, Id id, const char* prefix, const RowValues& v, bool seekFirst, bool replace) {
    Outcome out = WriteRow(file, id, v, seekFirst, replace);
    if (!out.result.ok && out.stage == Stage::Store && out.result.code == kDuplicateKeyCode) return 1;
    return Report(file, prefix, out);
}

}  // namespace

namespace {

std::time_t LocalDate(int year, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mday = 1;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return FromLocalTm(tm);
}

// Whether t falls in the local year 1970. Every live write asks, so the bounds are taken once.
bool InYear1970(std::time_t t) {
    static const std::time_t from = LocalDate(1970, 0, 0, 0), to = LocalDate(1971, 0, 0, 0);
    return t >= from && t < to;
}

}  // namespace

std::time_t LiveEndDate() { return LocalDate(1970, 1, 1, 1); }

int UpdateReport(ReportFile& file, const ReportFigures& f, std::time_t endDate, bool replace) {
    static constexpr const char* kPrefix = "Update Report: ";
    if (!IsOpen(file)) return Fail(file, kPrefix, kNotOpen);
    // Live writes pass a 1970 date, which stands for the interval start.
    std::string endText = InYear1970(endDate) ? file.intervalText : DateKeyText(endDate);
    RowValues v;
    v.keys[0] = Cell::Txt(file.intervalText);
    v.always[0] = Cell::Txt(endText);
    int32_t ans[kBinCount] = {}, abn[kBinCount] = {};
    for (int i = 0; i < kBinCount - 1; ++i) ans[i] = f.ansTime[i], abn[i] = f.abnTime[i];
    for (int i = 0; i < kBinCount; ++i) {
        v.always[1 + i] = Cell::Int(ans[i]);
        v.always[1 + kBinCount + i] = Cell::Int(abn[i]);
    }
    v.names[0] = Cell::Int(static_cast<int>(file.kind));
    v.names[1] = Cell::Int(4);
    int i = 0;
    bool addsNothing = true;
    for (int32_t x : {f.incomingTalkTime, f.busyTime, f.allAgentBusyCount, f.allLineBusyCount, f.totalTimeAllAgentBusy,
                      f.totalTimeAllLineBusy}) {
        v.figures[i++] = x;
        addsNothing = addsNothing && x == 0;
    }
    // Most calls only keep the row's end and thresholds current; when the row holds them
    // already, the write would change nothing.
    ReportFile::ReportRowState& row = file.reportRow;
    if (!replace && addsNothing && row.valid && row.key == file.intervalText && row.end == endText &&
        std::equal(ans, ans + kBinCount, row.ansTime) && std::equal(abn, abn + kBinCount, row.abnTime))
        return 1;
    int result = Report(file, kPrefix, WriteRow(file, Id::Report, v, true, replace));
    row.valid = result > 0;
    if (row.valid) {
        row.key = file.intervalText;
        row.end = endText;
        std::copy(ans, ans + kBinCount, row.ansTime);
        std::copy(abn, abn + kBinCount, row.abnTime);
    }
    return result;
}

int UpdateGroup(ReportFile& file, const GroupFigures& f, bool seekFirst, bool replace) {
    static constexpr const char* kPrefix = "Update Group: ";
    if (!IsOpen(file)) return Fail(file, kPrefix, kNotOpen);
    RowValues v;
    v.keys[0] = Cell::Txt(file.intervalText);
    v.keys[1] = Cell::Int(f.number);
    v.keys[2] = Cell::Txt(f.name.View());
    v.figures[0] = f.numAllLineBusy;
    v.figures[1] = f.totalTimeAllLineBusy;
    v.figures[2] = f.numAllAgentBusy;
    v.figures[3] = f.totalTimeAllAgentBusy;
    return Report(file, kPrefix, WriteRow(file, Id::Group, v, seekFirst, replace));
}

int UpdateLineSubgroup(ReportFile& file, int group, const SubgroupFigures& f, bool seekFirst, bool replace) {
    return WriteSubgroup(file, Id::LineSubgroup, "Update Line Subgroup: ", group, f, seekFirst, replace);
}

int UpdateAgentSubgroup(ReportFile& file, int group, const SubgroupFigures& f, bool seekFirst, bool replace) {
    return WriteSubgroup(file, Id::AgentSubgroup, "Update Agent Subgroup: ", group, f, seekFirst, replace);
}

// The key of a line or agent row: interval, group, subgroup, number, name. The texts are
// views into `file` and `name`, which outlive the write.
static RowValues MemberRowKeys(const ReportFile& file, int group, int subgroup, int number, std::string_view name) {
    RowValues v;
    v.keys[0] = Cell::Txt(file.intervalText);
    v.keys[1] = Cell::Int(group);
    v.keys[2] = Cell::Int(subgroup);
    v.keys[3] = Cell::Int(number);
    v.keys[4] = Cell::Txt(name);
    return v;
}

int UpdateLine(ReportFile& file, int group, int lineSubgroup, const LineFigures& f, bool seekFirst, bool replace) {
    static constexpr const char* kPrefix = "Update Line: ";
    if (!IsOpen(file)) return Fail(file, kPrefix, kNotOpen);
    RowValues v = MemberRowKeys(file, group, lineSubgroup, f.number, f.name.View());
    FillLineFigures(v, f);
    return WriteLineOrAgent(file, Id::Line, kPrefix, v, seekFirst, replace);
}

int UpdateAgent(ReportFile& file, int group, int agentSubgroup, const AgentFigures& f, bool seekFirst, bool replace) {
    static constexpr const char* kPrefix = "Update Agent: ";
    if (!IsOpen(file)) return Fail(file, kPrefix, kNotOpen);
    RowValues v = MemberRowKeys(file, group, agentSubgroup, f.number, f.name.View());
    FillAgentFigures(v, f);
    return WriteLineOrAgent(file, Id::Agent, kPrefix, v, seekFirst, replace);
}

int UpdateDetailAgent(ReportFile& file, const DetailAgentFigures& f, bool seekFirst, bool replace) {
    static constexpr const char* kPrefix = "Update Detail Agent: ";
    if (!IsOpen(file)) return Fail(file, kPrefix, kNotOpen);
    const std::string start = DateKeyText(f.startTime);
    const std::string end = f.endTime != 0 ? DateKeyText(f.endTime) : std::string();
    RowValues v;
    v.keys[0] = Cell::Txt(start);
    v.keys[1] = Cell::Int(f.number);
    v.keys[2] = Cell::Txt(f.name.View());
    // An open sign-in period has no end yet.
    v.always[0] = f.endTime != 0 ? Cell::Txt(end) : Cell::None();
    int i = 0;
    for (int32_t x : {f.noOverflow, f.freeTime, f.busyTime, f.inCall, f.inCallTime, f.outCall, f.outCallTime, f.wrapupTime})
        v.figures[i++] = x;
    v.sparseInsert = !replace;
    return Report(file, kPrefix, WriteRow(file, Id::DetailAgent, v, seekFirst || replace, replace));
}

int UpdateCustomer(ReportFile& file, int group, const CustomerFigures& f, bool replace) {
    static constexpr const char* kPrefix = "Update Customer: ";
    if (!IsOpen(file)) return Fail(file, kPrefix, kNotOpen);
    RowValues v;
    v.keys[0] = Cell::Txt(file.intervalText);
    v.keys[1] = Cell::Int(group);
    v.keys[2] = Cell::Txt(f.name.View().substr(0, 8));
    int i = 0;
    for (int32_t x : {f.answer, f.abandon, f.night, f.totalTalkTime, f.totalAbandonTime}) v.figures[i++] = x;
    return Report(file, kPrefix, WriteRow(file, Id::Customer, v, true, replace));
}

int UpdateAccount(ReportFile& file, const AccountFigures& f, bool replace) {
    static constexpr const char* kPrefix = "Update Account: ";
    if (!IsOpen(file)) return Fail(file, kPrefix, kNotOpen);
    RowValues v;
    v.keys[0] = Cell::Txt(file.intervalText);
    v.keys[1] = Cell::Int(f.groupNumber);
    v.keys[2] = Cell::Int(f.agentSubgroupNumber);
    v.keys[3] = Cell::Int(f.agentNumber);
    v.keys[4] = Cell::Int(f.accountNumber);
    v.names[0] = Cell::Txt(f.accountName.View().substr(0, 18));
    v.figures[0] = f.noAccountBusy;
    v.figures[1] = f.noSingleAccountBusy;
    v.figures[2] = f.totalTalkTime;
    return Report(file, kPrefix, WriteRow(file, Id::Account, v, true, replace));
}

int UpdateCustomerRoute(ReportFile& file, const CustomerRouteFigures& f, bool replace) {
    static constexpr const char* kPrefix = "Update Customer Route: ";
    if (!IsOpen(file)) return Fail(file, kPrefix, kNotOpen);
    RowValues v;
    v.keys[0] = Cell::Txt(file.halfHourText);
    v.keys[1] = Cell::Int(f.tableNumber);
    v.names[0] = Cell::Txt(f.tableName.View());
    int i = 0;
    for (int32_t x : {f.inCall, f.abandon, f.message, f.disconnect, f.acd, f.transfer, f.recept, f.defaultRoute, f.waitTime})
        v.figures[i++] = x;
    v.sparseInsert = !replace;
    return Report(file, kPrefix, WriteRow(file, Id::CustomerRoute, v, true, replace));
}

int UpdateNodeTraffic(ReportFile& file, const NodeTrafficFigures& f, bool replace) {
    static constexpr const char* kPrefix = "Update Node Traffic: ";
    if (!IsOpen(file)) return Fail(file, kPrefix, kNotOpen);
    RowValues v;
    v.keys[0] = Cell::Txt(file.intervalText);
    v.keys[1] = Cell::Int(f.tableNumber);
    v.keys[2] = Cell::Int(f.nodeNumber);
    v.names[0] = Cell::Txt(f.name.View());
    v.names[1] = Cell::Txt(f.description.View());
    v.figures[0] = f.count;
    v.sparseInsert = !replace;
    return Report(file, kPrefix, WriteRow(file, Id::NodeTraffic, v, true, replace));
}

int UpdateSummary(ReportFile& file, int group, const LineFigures& f, bool replace) {
    static constexpr const char* kPrefix = "Update Summary: ";
    if (!IsOpen(file)) return Fail(file, kPrefix, kNotOpen);
    RowValues v;
    v.keys[0] = Cell::Txt(file.halfHourText);
    v.keys[1] = Cell::Int(group);
    int i = 0;
    for (int32_t x : {f.inCall, f.noCallAnswer, f.noCallABT, f.noOutcall, f.abandonCall, f.noNtcall, f.noOverflow,
                      f.totalLineBusyTime, f.totalHoldNormalTime, f.totalInNormalTime, f.totalAbandonTime})
        v.figures[i++] = x;
    return Report(file, kPrefix, WriteRow(file, Id::Summary, v, true, replace));
}

int UpdateTotalReport(ReportFile& file, const TotalFigures& f, std::time_t date, bool replace) {
    static constexpr const char* kPrefix = "Update Total Report: ";
    if (!IsOpen(file)) return Fail(file, kPrefix, kNotOpen);
    RowValues v;
    v.keys[0] = Cell::Txt(file.intervalText);
    v.keys[1] = Cell::Int(0);  // period total
    v.keys[2] = Cell::Int(f.groupNumber);
    v.keys[3] = Cell::Int(file.kind == PeriodType::Daily ? DayOfWeek(date) : 0);
    int i = 0;
    for (int32_t x : {f.inCall, f.outCall, f.answer, f.answerAfterThres, f.abandon, f.night, f.noOverflow, f.answerTime,
                      f.abandonTime, f.inCallDuration, f.outCallDuration})
        v.figures[i++] = x;
    return Report(file, kPrefix, WriteRow(file, Id::Total, v, true, replace));
}

int WriteEmptyRows(ReportFile& file, const ReportFigures& figures, const KnownRows& rows) {
    int result = UpdateReport(file, figures, LiveEndDate(), false);
    for (const KnownRow& r : rows.agents) {
        AgentFigures a;
        a.number = r.number;
        a.name.Set(r.name.View());
        UpdateAgent(file, r.group, r.subgroup, a, false, false);
    }
    for (const KnownRow& r : rows.lines) {
        LineFigures l;
        l.number = r.number;
        l.name.Set(r.name.View());
        UpdateLine(file, r.group, r.subgroup, l, false, false);
    }
    for (const KnownRow& r : rows.agentSubgroups) {
        SubgroupFigures s;
        s.number = r.subgroup;
        s.name.Set(r.name.View());
        UpdateAgentSubgroup(file, r.group, s, false, false);
    }
    for (const KnownRow& r : rows.lineSubgroups) {
        SubgroupFigures s;
        s.number = r.subgroup;
        s.name.Set(r.name.View());
        UpdateLineSubgroup(file, r.group, s, false, false);
    }
    for (const KnownRow& r : rows.groups) {
        GroupFigures g;
        g.number = r.number;
        g.name.Set(r.name.View());
        UpdateGroup(file, g, false, false);
    }
    return result;
}

}  // namespace mox
