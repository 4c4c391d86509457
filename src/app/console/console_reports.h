// The report pages' data on the console's port, each read from the report files through
// read-only connections when asked (docs/console.md):
//
//   GET /api/reports/VIEW?date=YYYY-MM-DD&group=N       the view as JSON
//   GET /api/reports/VIEW.csv?date=YYYY-MM-DD&group=N   the same table as CSV, to download
//
// VIEW is halfhours, groups, week, weekgroups, agents or abandoned; the date defaults to the
// server's today and the group to every group. Behind the console's login like every /api/ path.
#pragma once

namespace mox {

struct Console;

void RegisterReportRoutes(Console& c);

}  // namespace mox
