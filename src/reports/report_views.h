// The reports as supervisors read them on the console: a day's figures per half-hour and per
// group, the week's per day and per group, the day's agents and the abandoned callers of the
// last seven days. Each view is a table of texts read through read-only connections with bound
// parameters, the same texts whether shown in the page or downloaded as CSV. Any thread.
//
// Offered is inCall, answered noCallAnswer, abandoned noAbandonCall of the group's "Summary
// Report" rows; the service level is the share of offered calls neither answered late
// (noCallABT) nor abandoned, in whole percent, empty when no call was offered.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reports/report_query.h"

namespace mox {

enum class ReportView : uint8_t { HalfHours, DayGroups, WeekDays, WeekGroups, Agents, Abandoned };

// "halfhours", "groups", "week", "weekgroups", "agents", "abandoned": the names in the console's
// paths and file names.
std::optional<ReportView> ReportViewNamed(std::string_view name);
const char* ReportViewName(ReportView view);

struct ReportViewRequest {
    ReportView view = ReportView::HalfHours;
    ReportDay day;                 // the day (its week, the seven days up to it)
    int group = 0;                 // 0: every group; else 1..50
    std::string reportDir = "./stats/";
    std::string abandonedStore = "ACD_Abn.mdb";
};

struct TextTable {
    std::vector<std::string> columns;
    std::vector<std::vector<std::optional<std::string>>> rows;
    std::vector<std::string> notes;  // what could not be read, in words; the table holds the rest
    std::vector<std::string> files;  // the files the rows came from
};

// The view's rows. A missing file, one being written or one without the table gives a note and
// no rows from that file, never a failure.
TextTable ReadReportView(const ReportViewRequest& request);

// The table as CSV, header row first (also when there are no rows).
std::string TableCsv(const TextTable& table);

}  // namespace mox
