// Hands the report scheduler and the abandoned-call store what they need from the
// accounting (empty rows, sign-in periods, line names), and fills the queue drain's handlers
// for caller-number records (kind 2) and peak/total resets (kind 3).
#pragma once

#include <functional>

#include "accounting/interval_accounting.h"
#include "core/queue/drain.h"
#include "reports/report_set.h"

namespace mox {

// `systemStaffed` tells whether group 0 of the live state is staffed.
void ConnectScheduler(ReportSet& reports, Accounting& acc, std::function<bool()> systemStaffed);

// Call after InstallAccountingHandlers: the store's pass hooks run together with theirs.
void InstallReportStoreHandlers(DrainHandlers& handlers, ReportSet& reports);

}  // namespace mox
