// The accounting dispatcher: turns one call record into the figure increments of its group,
// subgroups, line and agent and hands them to the interval accumulation. UI thread, inside
// the drain of the pending-record queue; never touches the live state.
#pragma once

#include <cstdint>
#include <ctime>

#include "core/queue/call_record.h"
#include "accounting/interval_accounting.h"

namespace mox {

// The answer-time (abandon-time) bin of a wait of d seconds: 0 when d <= t0, ... 5 when
// d <= t5, else 6.
int AnswerBin(const ReportFigures& figures, int32_t d);
int AbandonBin(const ReportFigures& figures, int32_t d);

// Accounts the record at its time stamp. Failed when the record cannot be accounted or a write
// failed (the drain then shows "FAILED!"); a record with a negative wait, talk or wrap-up time
// is refused whole, with the server-log line "Call Info - Invalid Time %d".
Status AccountCallRecord(Accounting& acc, const CallRecord& record, std::time_t stamp);

}  // namespace mox
