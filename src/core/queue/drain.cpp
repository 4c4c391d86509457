#include "core/queue/drain.h"

#include <thread>

#include "core/queue/call_record.h"
#include "platform/clock.h"

namespace mox {
namespace {

// Records of one burst mostly share their second; formatting the local time once per second
// keeps the drain far ahead of any producer.
struct PrefixCache {
    bool valid = false;
    int32_t timeStamp = 0;
    std::string text;

    const std::string& For(int32_t t) {
        if (!valid || t != timeStamp) {
            text = DrainTimePrefix(t);
            timeStamp = t;
            valid = true;
        }
        return text;
    }
};

constexpr size_t kYieldEvery = 64;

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
    return FormatLocalTime(static_cast<std::time_t>(timeStamp), "%b-%d-%y %H:%M:%S - ");
}

size_t Drain(PendingQueue& queue, UiLog& uiLog, const DrainHandlers& h) {
    // A handler that waits may let the UI loop fire the queue timer again.
    if (queue.draining) return 0;
    queue.draining = true;

    PrefixCache prefix;
    std::string line;
    size_t drained = 0;
    bool passOpen = false;
    size_t inPass = 0;
    // The queue lock is held only to take the waiting chain; the records are handled without
    // it, so a slow database write never holds up a producer (who may hold the live-state lock).
    while (PendingNode* chain = TakeAll(queue)) {
        for (PendingNode* n = chain; n; n = n->next) {
            if (!passOpen && h.passBegin) h.passBegin();
            passOpen = true;
            line = prefix.For(RecordTimeStamp(n->record));
            if (h.recordBegin) h.recordBegin();
            bool ok = false;
            try {
                ok = HandleRecord(n->record, h, line);
            } catch (...) {
                // An operation that throws fails its record; the drain goes on with the next.
                line += line.back() == ' ' ? "FAILED!" : " FAILED!";
            }
            if (h.recordEnd) h.recordEnd(ok);
            // While producers keep up with the drain the pass goes on; its writes are committed
            // every so many records, so that readers see them and a crash loses no more.
            if (++inPass == kCommitEvery) {
                if (h.passEnd) h.passEnd();
                passOpen = false;
                inPass = 0;
            }
            AddUiLine(uiLog, line);
            // Producers never wait for the drain's processing, only for a link; a yield every
            // few records is enough to let them in on a loaded machine.
            if (++drained % kYieldEvery == 0) std::this_thread::yield();
            TrimUiLog(uiLog);
        }
        ReleaseNodes(queue, chain);
    }
    if (passOpen && h.passEnd) h.passEnd();
    // After a burst one block stays for the next; an idle tick gives the last one back.
    ShrinkQueueMemory(queue, drained > 0);
    queue.draining = false;
    return drained;
}

}  // namespace mox
