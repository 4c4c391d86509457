// The drain of the pending-record queue, run by the queue timer (731) on the UI thread. Each
// record is handed to the operation of its kind and gets one line in the UI log:
// "%b-%d-%y %H:%M:%S - " from its time stamp and the text of its kind.
//
// The queue knows nothing above it: the operations come in as handlers that the accounting,
// the report store and the scheduler fill in. A kind whose handler is missing logs
// "FAILED!" where the kind reports a result, and does nothing otherwise.
#pragma once

#include <functional>
#include <string>

#include "core/log/ui_log.h"
#include "core/queue/pending_queue.h"
#include "platform/status.h"

namespace mox {

struct DrainHandlers {
    // Kind 0, call types 0..39: the accounting dispatcher.
    std::function<Status(const PendingRecord& record, int32_t timeStamp)> accountCall;
    // Kind 1: the account record.
    std::function<Status(const PendingRecord& record)> accountRecord;
    // Kind 2: the caller-number record, its time already copied into bytes 8-11.
    std::function<Status(const PendingRecord& record)> storeCaller;
    // Kind 3: the peak/total reset.
    std::function<void(const PeakTotalReset& reset)> resetPeakTotal;
    // Kind 4: reload the time bins and write the report-level figures.
    std::function<void()> reloadTimeBins;
    // Around the records of one pass (only when the pass has any), so that the report store
    // can give the whole pass one transaction and each record its own savepoint.
    std::function<void()> passBegin;
    std::function<void()> passEnd;
    std::function<void()> recordBegin;
    std::function<void(bool succeeded)> recordEnd;
};

// The records after which a long pass commits what it has written (passEnd) and goes on in a
// new transaction (passBegin): about half a second of report writes.
inline constexpr size_t kCommitEvery = 10000;

// One pass: every record waiting, and every record enqueued while it runs, in order, with
// passEnd and passBegin again after every kCommitEvery records. Returns at once when a pass is
// already running. Returns the number of records drained. UI thread.
size_t Drain(PendingQueue& queue, UiLog& uiLog, const DrainHandlers& handlers);

// The log line's start for a time stamp: "%b-%d-%y %H:%M:%S - " in local time.
std::string DrainTimePrefix(int32_t timeStamp);

}  // namespace mox
