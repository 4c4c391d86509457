#include "core/queue/drain.h"

#include <span>
#include <thread>
#include <vector>

#include "core/queue/call_record.h"
#include "platform/clock.h"
#include "platform/local_time_cache.h"

namespace mox {
namespace {

constexpr const char* kDrainTimeFormat = "%b-%d-%y %H:%M:%S - ";

// Records of one burst mostly share their second, and their hour: the text is formatted once
// per second, from local fields worked out once per hour.
struct PrefixCache {
    bool valid = false;
    int32_t timeStamp = 0;
    LocalTimeCache localTime;
    char text[128] = {};
    size_t size = 0;

    std::string_view For(int32_t t) {
        if (!valid || t != timeStamp) {
            const std::tm tm = LocalTm(localTime, static_cast<std::time_t>(t));
            size = strftime(text, sizeof text, kDrainTimeFormat, &tm);
            timeStamp = t;
            valid = true;
        }
        return {text, size};
    }
};

constexpr size_t kYieldEvery = 1024;

const char* Outcome(bool ok) { return ok ? "Success" : "FAILED!"; }

// Hands one record to the operation of its kind and appends its texts to the log line.
// Returns false when the operation reported failure.
bool HandleRecord(PendingRecord record, const DrainHandlers& h, std::string& line) {
    int32_t timeStamp = RecordTimeStamp(record);
    switch (RecordKind(record)) {
        case kKindCallRecord: {
            int32_t type = ReadI32(record, callrec::kCallType);
            if (type < 0 || type > kLastCallType) {
                line += "Invalid Call Type";
                return false;
            }
            line += "Call Info( ";
            line += CallTypeName(type);
            line += " ) > ";
            bool ok = h.accountCall && IsOk(h.accountCall(record, timeStamp));
            line += Outcome(ok);
            return ok;
        }
        case kKindAccountRecord: {
            line += "Account Info > ";
            bool ok = h.accountRecord && IsOk(h.accountRecord(record));
            line += Outcome(ok);
            return ok;
        }
        case kKindCallerRecord: {
            line += "CLID Info > ";
            WriteI32(record, caller::kTime, timeStamp);
            bool ok = h.storeCaller && IsOk(h.storeCaller(record));
            line += Outcome(ok);
            return ok;
        }
        case kKindPeakTotalReset:
            line += "Reset Peak/Total";
            if (h.resetPeakTotal) h.resetPeakTotal(UnpackPeakTotalReset(record));
            return true;
        case kKindTimeBinReload:
            line += "Reload Time Bin";
            if (h.reloadTimeBins) h.reloadTimeBins();
            return true;
        case kKindWallboardInfo:
            line += "Load Wallboard Info";
            return true;
        default:
            line += "Invalid Record Type!";
            return false;
    }
}

}  // namespace

std::string DrainTimePrefix(int32_t timeStamp) {
    return FormatLocalTime(static_cast<std::time_t>(timeStamp), kDrainTimeFormat);
}

namespace {

// The strings of the log lines, borrowed from the thread's pool for one pass and given back
// after it.
struct LineBuffers {
    static std::vector<std::string>& Pool() {
        thread_local std::vector<std::string> pool;
        return pool;
    }
    std::vector<std::string> lines = std::move(Pool());
    ~LineBuffers() { Pool() = std::move(lines); }
};

size_t ChainLength(const PendingNode* n) {
    size_t count = 0;
    for (; n; n = n->next) ++count;
    return count;
}

}  // namespace

size_t Drain(PendingQueue& queue, UiLog& uiLog, const DrainHandlers& h) {
    // A handler that waits may let the UI loop fire the queue timer again.
    if (queue.draining) return 0;
    queue.draining = true;

    // The drain's own producers (the clock step, client records) are written to the journal
    // here; the link writes its records itself before it acknowledges them.
    SyncQueueJournal(queue);

    PrefixCache prefix;
    // The log lines of the batch. Their strings are reused from batch to batch and from pass
    // to pass (each is assigned afresh before use), so that a record's line needs no heap.
    LineBuffers buffers;
    std::vector<std::string>& lineBuffers = buffers.lines;
    size_t lineCount = 0;
    size_t committed = 0;
    // The queue lock is held only to take the waiting records; they are handled without it, so
    // a slow database write never holds up a producer (who may hold the live-state lock).
    PendingNode* next = queue.held;
    queue.held = nullptr;
    queue.passCut = false;
    for (;;) {
        if (!next) next = TakeDurable(queue);
        if (!next) break;
        // One batch of at most kCommitEvery records, taking in what producers add meanwhile:
        // one transaction, committed before its lines go out, so that a line never says
        // "Success" for a record that a crash could still lose.
        if (h.passBegin) h.passBegin();
        lineCount = 0;
        PendingNode* batch = next;
        PendingNode* last = nullptr;
        while (lineCount < kCommitEvery) {
            if (!next) {
                next = TakeDurable(queue);
                if (!next) break;
                last->next = next;
            }
            if (lineCount == lineBuffers.size()) lineBuffers.emplace_back();
            std::string& line = lineBuffers[lineCount++];
            line.assign(prefix.For(RecordTimeStamp(next->record)));
            if (h.recordBegin) h.recordBegin(next->sequence);
            bool ok = false;
            try {
                ok = HandleRecord(next->record, h, line);
            } catch (...) {
                // An operation that throws fails its record; the drain goes on with the next.
                line += line.back() == ' ' ? "FAILED!" : " FAILED!";
            }
            if (h.recordEnd) h.recordEnd(ok);
            last = next;
            next = next->next;
            // Producers never wait for the drain's processing, only for a link; a yield every
            // few records is enough to let them in on a loaded machine.
            if ((committed + lineCount) % kYieldEvery == 0) std::this_thread::yield();
        }
        const std::span<std::string> lines(lineBuffers.data(), lineCount);
        DrainCommit commit = h.passEnd ? h.passEnd() : DrainCommit{};
        if (!commit.ok) {
            if (h.passUndo) h.passUndo();
            // The batch and everything behind it (still linked to it) wait, in order and ahead
            // of the queue, for the next pass.
            queue.held = batch;
            if (!queue.commitFailing) {
                for (std::string& line : lines) {
                    // What the record's operation answered does not count: nothing of it stays.
                    size_t gt = line.rfind(" > ");
                    if (gt != std::string::npos && line.compare(gt + 3, std::string::npos, "Success") == 0)
                        line.replace(gt + 3, std::string::npos, "FAILED!");
                }
                AddUiLinesTrimmed(uiLog, lines);
                AddUiLine(uiLog, "Unable to commit " + std::to_string(ChainLength(batch)) + " records: " +
                                     commit.reason + ". They are kept and written again at the next pass.");
                queue.commitFailing = true;
            }
            queue.draining = false;
            return committed;
        }
        if (queue.commitFailing) {
            queue.commitFailing = false;
            AddUiLine(uiLog, "Commits resumed: " + std::to_string(ChainLength(batch) + QueueCount(queue)) +
                                 " records caught up.");
        }
        AddUiLinesTrimmed(uiLog, lines);
        committed += lines.size();
        queue.committed = last->sequence;
        queue.backlog.fetch_sub(lines.size(), std::memory_order_relaxed);
        last->next = nullptr;
        ReleaseNodes(queue, batch);
        // At the exit what is not yet written stays in the journal, which the next start
        // writes; without one the drain goes on, or the records would be lost.
        const bool stopped = queue.stopAsked && queue.journal;
        if (stopped || (queue.passRecords > 0 && committed >= queue.passRecords)) {
            queue.held = next;
            queue.passCut = !stopped && QueueBacklog(queue) > 0;
            break;
        }
    }
    // After a burst one block stays for the next; an idle tick gives the last one back.
    ShrinkQueueMemory(queue, committed > 0);
    queue.draining = false;
    return committed;
}

size_t DrainAll(PendingQueue& queue, UiLog& uiLog, const DrainHandlers& h) {
    size_t committed = 0;
    do {
        committed += Drain(queue, uiLog, h);
    } while (queue.passCut);
    return committed;
}

}  // namespace mox
