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

// What a pass's commit answers: ok, or the reason it failed.
struct DrainCommit {
    bool ok = true;
    std::string reason;
};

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
    // can give the whole pass one transaction and each record its own savepoint. recordBegin
    // gets the record's sequence number (0 when it has none); recordEnd(false) undoes the
    // writes of a record whose operation failed. passEnd commits and says whether it could.
    std::function<void()> passBegin;
    std::function<DrainCommit()> passEnd;
    std::function<void(uint64_t sequence)> recordBegin;
    std::function<void(bool succeeded)> recordEnd;
    // After a pass whose commit failed: puts what the records of the pass changed in memory back
    // as it was at passBegin, so that the pass can run again as if for the first time.
    std::function<void()> passUndo;
};

// The records after which a long pass commits what it has written (passEnd) and goes on in a
// new transaction (passBegin): about half a second of report writes.
inline constexpr size_t kCommitEvery = 10000;
// The server's pass size (PendingQueue::passRecords): a pass ends at the commit that reaches it,
// so that the UI thread's other duties (the clock step, the heart-beat watchdog, the journal's
// upkeep, the console) get their turn under a backlog that the producers keep long; the caller
// runs the next pass straight after.
inline constexpr size_t kPassRecords = 5 * kCommitEvery;

// One pass: every record waiting (with a journal, every record the journal holds), and every
// record enqueued while it runs, in order, committed after every kCommitEvery records and at
// the end. The UI log lines of the records go out after their commit. A commit that fails
// keeps its records, and those behind them, for the next pass, which runs them again: the
// first failure of a streak writes the records' lines with "FAILED!" and "Unable to commit
// %zu records: %s. They are kept and written again at the next pass."; the pass that gets
// them written says "Commits resumed: %zu records caught up.". Once a stop is asked
// (AskDrainStop) and the queue has a journal, the pass ends after its next commit: the records
// it has not reached stay in order for a later pass, and in the journal for the next start.
// With queue.passRecords set a pass also ends at the commit that reaches it, with
// queue.passCut set when records still wait.
// Returns at once when a pass is already running. Returns the number of records committed.
// UI thread.
size_t Drain(PendingQueue& queue, UiLog& uiLog, const DrainHandlers& handlers);

// Passes one after another until none ends at its size: every waiting record, unless a stop or
// a failed commit ends a pass. Returns the records committed. UI thread.
size_t DrainAll(PendingQueue& queue, UiLog& uiLog, const DrainHandlers& handlers);

// The log line's start for a time stamp: "%b-%d-%y %H:%M:%S - " in local time.
std::string DrainTimePrefix(int32_t timeStamp);

}  // namespace mox
