// The report writers: each puts one figure record into its table of a report file, keyed by
// the file's current interval start (or half-hour start), adding to the stored figures or
// setting them. Every writer answers Ok, or Failed after one server-log line made of its prefix
// ("Update Line: ") and the engine's description. A writer on a closed file fails without
// effect.
//
// seekFirst: look the row up by its key first; false inserts directly (the empty rows).
// replace:   overwrite a found row's figures and names; false adds the passed figures to the
//            stored ones, where a passed 0 leaves the column untouched.
#pragma once

#include <ctime>
#include <span>

#include "platform/status.h"
#include "reports/report_figures.h"
#include "reports/report_file.h"

namespace mox {

// The end date that stands for "the current interval start" (1 January 1970 01:01:01 local).
std::time_t LiveEndDate();

Status UpdateReport(ReportFile& file, const ReportFigures& figures, std::time_t endDate, bool replace);
Status UpdateGroup(ReportFile& file, const GroupFigures& figures, bool seekFirst, bool replace);
Status UpdateLineSubgroup(ReportFile& file, int group, const SubgroupFigures& figures, bool seekFirst, bool replace);
Status UpdateAgentSubgroup(ReportFile& file, int group, const SubgroupFigures& figures, bool seekFirst, bool replace);
Status UpdateLine(ReportFile& file, int group, int lineSubgroup, const LineFigures& figures, bool seekFirst,
               bool replace);
Status UpdateAgent(ReportFile& file, int group, int agentSubgroup, const AgentFigures& figures, bool seekFirst,
                bool replace);
// The same line or agent row written to the hourly file and then the daily file, with the
// row's values filled once: what the two writes above answer together.
Status UpdateLine(ReportFile& hourly, ReportFile& daily, int group, int lineSubgroup, const LineFigures& figures,
                  bool seekFirst, bool replace);
Status UpdateAgent(ReportFile& hourly, ReportFile& daily, int group, int agentSubgroup, const AgentFigures& figures,
                   bool seekFirst, bool replace);
// Keyed by the record's own start time, not the file's interval.
Status UpdateDetailAgent(ReportFile& file, const DetailAgentFigures& figures, bool seekFirst, bool replace);
Status UpdateCustomer(ReportFile& file, int group, const CustomerFigures& figures, bool replace);
Status UpdateAccount(ReportFile& file, const AccountFigures& figures, bool replace);
// Keyed by the half-hour start.
Status UpdateCustomerRoute(ReportFile& file, const CustomerRouteFigures& figures, bool replace);
Status UpdateNodeTraffic(ReportFile& file, const NodeTrafficFigures& figures, bool replace);
// Keyed by the half-hour start; takes the line-shaped figures of a group.
Status UpdateSummary(ReportFile& file, int group, const LineFigures& figures, bool replace);
// The period-total row (type 0) of a group; weekDay is the day of week of `date` in a daily
// file and 0 in the others.
Status UpdateTotalReport(ReportFile& file, const TotalFigures& figures, std::time_t date, bool replace);

// One known row of the accounting's registries, for the empty rows of a new interval.
struct KnownRow {
    int group = 0;
    int subgroup = 0;
    int number = 0;   // line or agent number; the subgroup number for subgroups; the group for groups
    ShortText<15> name;
};

struct KnownRows {
    std::span<const KnownRow> agents;
    std::span<const KnownRow> lines;
    std::span<const KnownRow> agentSubgroups;
    std::span<const KnownRow> lineSubgroups;
    std::span<const KnownRow> groups;
};

// At a new interval: the report row with the report-level figures, then a zero row for every
// agent, line, agent subgroup, line subgroup and group, in this order. Rows that exist already
// keep their figures.
Status WriteEmptyRows(ReportFile& file, const ReportFigures& figures, const KnownRows& rows);

}  // namespace mox
