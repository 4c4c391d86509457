// The accounting kinds of the pending-record queue: call records (kind 0), account records
// (kind 1) and the time-bin reload (kind 4), and the write scope of each drain pass.
#pragma once

#include "accounting/interval_accounting.h"
#include "core/queue/drain.h"

namespace mox {

// Fills the drain's handlers for kinds 0, 1 and 4 and its pass and record hooks, so that
// every pass writes each report file in one transaction with one savepoint per record; a record
// that failed leaves nothing in the files, and a pass whose commit failed is undone in memory
// too (passUndo), so that the drain can run it again.
void InstallAccountingHandlers(DrainHandlers& handlers, Accounting& acc);

}  // namespace mox
