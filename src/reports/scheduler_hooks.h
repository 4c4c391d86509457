// What the report scheduler needs from the accounting and the live state, handed to the
// report set at start-up: the report store knows no registries and no live state of its own.
#pragma once

#include <ctime>
#include <functional>
#include <string_view>

#include "reports/abandoned_store.h"

namespace mox {

struct ReportFile;

struct SchedulerHooks {
    // The empty rows of a new interval for every group, subgroup, line and agent the
    // accounting knows, with its report-level figures.
    std::function<void(ReportFile& file)> writeEmptyRows;
    // Whether the system entry of the live state (group 0) is staffed; read without the lock.
    std::function<bool()> systemStaffed;
    // Visits every open sign-in period (one per signed-in agent); the visitor may move its start.
    using SignInVisitor = std::function<void(int agent, std::string_view name, std::time_t& start)>;
    std::function<void(const SignInVisitor& visit)> signInPeriods;
    // Names of the lines of abandoned calls.
    LineNameSource lineNames;
};

}  // namespace mox
