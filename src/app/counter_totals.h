// The report store's hour and day totals per group, in the form the live counter restore takes.
#pragma once

#include <string>

#include "core/log/server_log.h"
#include "live/upkeep.h"

namespace mox {

// Reads the hourly and daily files under `reportDir` through connections of its own, so the
// link thread never waits for the UI thread's writes (nor for anything that waits for the
// live-state lock).
CounterTotalsSource ReportStoreTotals(const std::string& reportDir, ServerLog& log);

}  // namespace mox
