// The registries after a restart: the lines and agents that already have rows in the day are
// known again from the open report files, so the empty rows of the next intervals carry on as
// if the server had never stopped. UI thread, at start-up, after the report files are open.
#pragma once

#include "accounting/interval_accounting.h"

namespace mox {

// Registers every line that has a row in the current interval of the open daily or hourly
// file, and every agent that has one there and whose sign-in period is still open in the daily
// file (an agent signed out before the stop stays out); the sign-in period of such an agent
// goes on from its row's start. Registration writes what it writes at any time: zero rows by
// seek-and-add, so the rows that exist keep their figures.
void RegisterRowsOfOpenFiles(Accounting& acc);

}  // namespace mox
