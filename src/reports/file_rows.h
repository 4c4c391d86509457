// What the open report files already hold for the accounting's registries: after a restart the
// registries start empty, and these rows tell which lines and agents the day already knew.
#pragma once

#include <ctime>
#include <vector>

#include "reports/report_file.h"
#include "reports/report_writers.h"

namespace mox {

// The line rows (group, line subgroup, line number, line name) and the agent rows (group,
// agent subgroup, agent number, agent name) of the file's current interval. A failed read logs
// "Read Known Rows: " and the engine's description and gives the rows read until then.
std::vector<KnownRow> LineRowsOfInterval(ReportFile& file);
std::vector<KnownRow> AgentRowsOfInterval(ReportFile& file);

// The sign-in periods still open in a daily file: the agents whose latest Detail Agent row has
// no end, with that row's start and name. Failures are logged as above.
struct OpenSignInRow {
    int agent = 0;
    ShortText<15> name;
    std::time_t start = 0;
};
std::vector<OpenSignInRow> OpenSignInRows(ReportFile& file);

}  // namespace mox
