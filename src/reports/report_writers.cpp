#include "reports/report_writers.h"

#include <algorithm>

#include "platform/clock.h"
#include "reports/report_rows.h"

namespace mox {
namespace {

using Id = ReportTable;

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

Status Fail(ReportFile& file, const char* prefix, const std::string& description) {
    // In a pass that has already failed (a file locked or unwritable) every write fails the
    // same way; the pass's failure is logged once and its records are written again later.
    if (file.batch && file.batch->passOpen && file.batch->failed) return Status::Failed;
    WriteServerLog(*file.log, std::string(prefix) + description);
    return Status::Failed;
}

Status Report(ReportFile& file, const char* prefix, const Outcome& out) {
    if (out.result.ok) return Status::Ok;
    return Fail(file, prefix, out.result.description);
}

constexpr const char* kNotOpen = "the report file is not open";

// The subgroup writers: a duplicate key on a direct insert (the empty rows of an interval that
// has them already) is skipped without a log line.
Status WriteSubgroup(ReportFile& file, Id id, const char* prefix, int group, const SubgroupFigures& f, bool seekFirst,
                  bool replace) {
    if (!IsOpen(file)) return Fail(file, prefix, kNotOpen);
    RowValues v;
    FillRow(id, f, RowContext{.rowKey = file.intervalText, .group = group}, v);
    Outcome out = WriteRow(file, id, v, seekFirst, replace);
    if (!out.result.ok && !seekFirst && out.result.code == kDuplicateKeyCode) return Status::Failed;
    return Report(file, prefix, out);
}

// The line and agent writers: a duplicate key while storing a new row means the row is there
// already (the empty rows of an interval that has them), which is success.
Status WriteLineOrAgent(ReportFile& file, Id id, const char* prefix, const RowValues& v, bool seekFirst, bool replace) {
    Outcome out = WriteRow(file, id, v, seekFirst, replace);
    if (!out.result.ok && out.stage == Stage::Store && out.result.code == kDuplicateKeyCode) return Status::Ok;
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

Status UpdateReport(ReportFile& file, const ReportFigures& f, std::time_t endDate, bool replace) {
    static constexpr const char* kPrefix = "Update Report: ";
    if (!IsOpen(file)) return Fail(file, kPrefix, kNotOpen);
    // Live writes pass a 1970 date, which stands for the interval start.
    DateKey endKey;
    const std::string_view endText =
        InYear1970(endDate) ? std::string_view(file.intervalText) : (endKey = DateKeyOf(file.localTime, endDate)).View();
    // The seventh bins have no threshold of their own.
    ReportFigures shown = f;
    shown.ansTime[kBinCount - 1] = shown.abnTime[kBinCount - 1] = 0;
    const int32_t* ans = shown.ansTime;
    const int32_t* abn = shown.abnTime;
    // Most calls only keep the row's end and thresholds current; when the row holds them
    // already, the write would change nothing.
    ReportFile::ReportRowState& row = file.reportRow;
    if (!replace && row.valid && row.key == file.intervalText && row.end == endText &&
        std::equal(ans, ans + kBinCount, row.ansTime) && std::equal(abn, abn + kBinCount, row.abnTime) &&
        AllFiguresZero(Id::Report, &shown))
        return Status::Ok;
    RowValues v;
    FillRow(Id::Report, shown,
            RowContext{.rowKey = file.intervalText, .endDate = endText, .periodKind = static_cast<int>(file.kind)}, v);
    Status result = Report(file, kPrefix, WriteRow(file, Id::Report, v, true, replace));
    row.valid = IsOk(result);
    if (row.valid) {
        row.key = file.intervalText;
        row.end = endText;
        std::copy(ans, ans + kBinCount, row.ansTime);
        std::copy(abn, abn + kBinCount, row.abnTime);
    }
    return result;
}

Status UpdateGroup(ReportFile& file, const GroupFigures& f, bool seekFirst, bool replace) {
    static constexpr const char* kPrefix = "Update Group: ";
    if (!IsOpen(file)) return Fail(file, kPrefix, kNotOpen);
    RowValues v;
    FillRow(Id::Group, f, RowContext{.rowKey = file.intervalText}, v);
    return Report(file, kPrefix, WriteRow(file, Id::Group, v, seekFirst, replace));
}

Status UpdateLineSubgroup(ReportFile& file, int group, const SubgroupFigures& f, bool seekFirst, bool replace) {
    return WriteSubgroup(file, Id::LineSubgroup, "Update Line Subgroup: ", group, f, seekFirst, replace);
}

Status UpdateAgentSubgroup(ReportFile& file, int group, const SubgroupFigures& f, bool seekFirst, bool replace) {
    return WriteSubgroup(file, Id::AgentSubgroup, "Update Agent Subgroup: ", group, f, seekFirst, replace);
}

namespace {

constexpr const char* kLinePrefix = "Update Line: ";
constexpr const char* kAgentPrefix = "Update Agent: ";

// A line or agent row on each of `files` in turn; the values are filled for the first open
// file and only take each other file's key.
template <class Figures>
Status WriteToFiles(std::span<ReportFile* const> files, Id id, const char* prefix, int group, int subgroup,
                    const Figures& f, bool seekFirst, bool replace) {
    Status result = Status::Ok;
    RowValues v;
    bool filled = false;
    for (ReportFile* file : files) {
        if (!IsOpen(*file)) {
            result = Both(result, Fail(*file, prefix, kNotOpen));
            continue;
        }
        if (filled) {
            SetRowKey(id, v, file->intervalText);
        } else {
            FillRow(id, f, RowContext{.rowKey = file->intervalText, .group = group, .subgroup = subgroup}, v);
            filled = true;
        }
        result = Both(result, WriteLineOrAgent(*file, id, prefix, v, seekFirst, replace));
    }
    return result;
}

}  // namespace

Status UpdateLine(ReportFile& file, int group, int lineSubgroup, const LineFigures& f, bool seekFirst, bool replace) {
    ReportFile* files[] = {&file};
    return WriteToFiles(files, Id::Line, kLinePrefix, group, lineSubgroup, f, seekFirst, replace);
}

Status UpdateAgent(ReportFile& file, int group, int agentSubgroup, const AgentFigures& f, bool seekFirst, bool replace) {
    ReportFile* files[] = {&file};
    return WriteToFiles(files, Id::Agent, kAgentPrefix, group, agentSubgroup, f, seekFirst, replace);
}

Status UpdateLine(ReportFile& hourly, ReportFile& daily, int group, int lineSubgroup, const LineFigures& f,
                  bool seekFirst, bool replace) {
    ReportFile* files[] = {&hourly, &daily};
    return WriteToFiles(files, Id::Line, kLinePrefix, group, lineSubgroup, f, seekFirst, replace);
}

Status UpdateAgent(ReportFile& hourly, ReportFile& daily, int group, int agentSubgroup, const AgentFigures& f,
                   bool seekFirst, bool replace) {
    ReportFile* files[] = {&hourly, &daily};
    return WriteToFiles(files, Id::Agent, kAgentPrefix, group, agentSubgroup, f, seekFirst, replace);
}

Status UpdateDetailAgent(ReportFile& file, const DetailAgentFigures& f, bool seekFirst, bool replace) {
    static constexpr const char* kPrefix = "Update Detail Agent: ";
    if (!IsOpen(file)) return Fail(file, kPrefix, kNotOpen);
    RowValues v;
    FillRow(Id::DetailAgent, f, RowContext{.localTime = &file.localTime}, v);
    v.sparseInsert = !replace;
    return Report(file, kPrefix, WriteRow(file, Id::DetailAgent, v, seekFirst || replace, replace));
}

Status UpdateCustomer(ReportFile& file, int group, const CustomerFigures& f, bool replace) {
    static constexpr const char* kPrefix = "Update Customer: ";
    if (!IsOpen(file)) return Fail(file, kPrefix, kNotOpen);
    RowValues v;
    FillRow(Id::Customer, f, RowContext{.rowKey = file.intervalText, .group = group}, v);
    return Report(file, kPrefix, WriteRow(file, Id::Customer, v, true, replace));
}

Status UpdateAccount(ReportFile& file, const AccountFigures& f, bool replace) {
    static constexpr const char* kPrefix = "Update Account: ";
    if (!IsOpen(file)) return Fail(file, kPrefix, kNotOpen);
    RowValues v;
    FillRow(Id::Account, f, RowContext{.rowKey = file.intervalText}, v);
    return Report(file, kPrefix, WriteRow(file, Id::Account, v, true, replace));
}

Status UpdateCustomerRoute(ReportFile& file, const CustomerRouteFigures& f, bool replace) {
    static constexpr const char* kPrefix = "Update Customer Route: ";
    if (!IsOpen(file)) return Fail(file, kPrefix, kNotOpen);
    RowValues v;
    FillRow(Id::CustomerRoute, f, RowContext{.rowKey = file.halfHourText}, v);
    v.sparseInsert = !replace;
    return Report(file, kPrefix, WriteRow(file, Id::CustomerRoute, v, true, replace));
}

Status UpdateNodeTraffic(ReportFile& file, const NodeTrafficFigures& f, bool replace) {
    static constexpr const char* kPrefix = "Update Node Traffic: ";
    if (!IsOpen(file)) return Fail(file, kPrefix, kNotOpen);
    RowValues v;
    FillRow(Id::NodeTraffic, f, RowContext{.rowKey = file.intervalText}, v);
    v.sparseInsert = !replace;
    return Report(file, kPrefix, WriteRow(file, Id::NodeTraffic, v, true, replace));
}

Status UpdateSummary(ReportFile& file, int group, const LineFigures& f, bool replace) {
    static constexpr const char* kPrefix = "Update Summary: ";
    if (!IsOpen(file)) return Fail(file, kPrefix, kNotOpen);
    RowValues v;
    FillRow(Id::Summary, f, RowContext{.rowKey = file.halfHourText, .group = group}, v);
    return Report(file, kPrefix, WriteRow(file, Id::Summary, v, true, replace));
}

Status UpdateTotalReport(ReportFile& file, const TotalFigures& f, std::time_t date, bool replace) {
    static constexpr const char* kPrefix = "Update Total Report: ";
    if (!IsOpen(file)) return Fail(file, kPrefix, kNotOpen);
    RowValues v;
    // Every line write asks, nearly always for the same date: the library (and its time-zone
    // lock) is asked once per date.
    ReportFile::WeekDayMemo& memo = file.weekDay;
    if (file.kind == PeriodType::Daily && (!memo.valid || memo.date != date)) memo = {true, date, DayOfWeek(date)};
    const int weekDay = file.kind == PeriodType::Daily ? memo.weekDay : 0;
    FillRow(Id::Total, f, RowContext{.rowKey = file.intervalText, .weekDay = weekDay}, v);
    return Report(file, kPrefix, WriteRow(file, Id::Total, v, true, replace));
}

Status WriteEmptyRows(ReportFile& file, const ReportFigures& figures, const KnownRows& rows) {
    Status result = UpdateReport(file, figures, LiveEndDate(), false);
    // The zero rows answer nothing: each writer logs its own failure, and one row that cannot
    // be written never holds up the others.
    for (const KnownRow& r : rows.agents) {
        AgentFigures a;
        a.number = r.number;
        a.name.Set(r.name.View());
        static_cast<void>(UpdateAgent(file, r.group, r.subgroup, a, false, false));
    }
    for (const KnownRow& r : rows.lines) {
        LineFigures l;
        l.number = r.number;
        l.name.Set(r.name.View());
        static_cast<void>(UpdateLine(file, r.group, r.subgroup, l, false, false));
    }
    for (const KnownRow& r : rows.agentSubgroups) {
        SubgroupFigures s;
        s.number = r.subgroup;
        s.name.Set(r.name.View());
        static_cast<void>(UpdateAgentSubgroup(file, r.group, s, false, false));
    }
    for (const KnownRow& r : rows.lineSubgroups) {
        SubgroupFigures s;
        s.number = r.subgroup;
        s.name.Set(r.name.View());
        static_cast<void>(UpdateLineSubgroup(file, r.group, s, false, false));
    }
    for (const KnownRow& r : rows.groups) {
        GroupFigures g;
        g.number = r.number;
        g.name.Set(r.name.View());
        static_cast<void>(UpdateGroup(file, g, false, false));
    }
    return result;
}

}  // namespace mox
