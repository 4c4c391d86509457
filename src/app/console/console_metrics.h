// The metrics page on the console's port, for a Prometheus scraper:
//
//   GET /metrics   the server's counters in the Prometheus text format (docs/console.md)
#pragma once

#include <string>

namespace mox {

struct Console;
struct Server;

// The whole page: every family, HELP and TYPE first. Any thread; takes no lock longer than a
// counter read (the queue's and the journal's for their size).
std::string MetricsPage(Server& server);

void RegisterMetricsRoute(Console& c);

}  // namespace mox
