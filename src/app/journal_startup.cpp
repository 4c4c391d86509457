#include "app/journal_startup.h"

#include <algorithm>

#include "platform/file.h"
#include "platform/format.h"

namespace mox {
namespace {

// Below this much free space the operator hears of it, once until it is above again.
constexpr int64_t kLowSpaceBytes = 32 * 1024 * 1024;

void Say(Server& server, const std::string& text) {
    AddUiLine(server.logs.ui, text);
    WriteServerLog(server.logs.server, text);
}


}  // namespace

void StartJournal(Server& server) {
    ReportSet& r = server.reports;
    const uint64_t highestMark = std::max({r.hourly.journalMark, r.daily.journalMark, r.abandoned.journalMark});
    // The store commits before the hourly and daily files in every pass, and every record the
    // hourly file takes the daily file takes too: a record at or below both of their marks is
    // in every file it touches. One above them may be in some files, whose marks skip it.
    const uint64_t committed = std::min(r.hourly.journalMark, r.daily.journalMark);
    if (!server.settings.journal) {
        server.queue.lastSequence = highestMark;
        return;
    }
    // The journal is read twice, a part at a time: once for what it holds beyond the report
    // files, once to write that, at most a pending limit of records in memory at a time.
    JournalContents found;
    std::string error;
    size_t waiting = 0;
    bool readable = ReadJournal(kJournalFile, found, error, [&](const JournalEntry& e) {
        waiting += e.sequence > committed ? 1 : 0;
    });
    if (waiting > 0)
        AddUiLine(server.logs.ui,
                  Format("Journal: %zu records not yet in the report files, written before the link starts", waiting));
    server.queue.committed = committed;
    const size_t limit = server.settings.pendingLimit > 0 ? server.settings.pendingLimit : SIZE_MAX;
    if (readable && waiting > 0)
        readable = ReadJournal(kJournalFile, found, error, [&](const JournalEntry& e) {
            if (e.sequence <= committed || EnqueueRecovered(server.queue, e.sequence, e.record) != 0) return;
            if (QueueCount(server.queue) >= limit) DrainAll(server.queue, server.logs.ui, server.drainHandlers);
        });
    if (!readable) {
        std::string aside = SetFileAside(kJournalFile, server.clock.NowSeconds());
        Say(server, "The journal " + std::string(kJournalFile) + " cannot be read (" + error + "); " +
                        (aside.empty() ? std::string("it could not be set aside") : "it is set aside as " + aside) +
                        " and a new one is started.");
        found = JournalContents{};
    }
    if (found.droppedBytes > 0)
        WriteServerLogF(server.logs.server, "Journal: %lld bytes of a record cut short by a crash are dropped.",
                        static_cast<long long>(found.droppedBytes));
    const uint64_t next = std::max(found.last, highestMark) + 1;
    server.queue.lastSequence = std::max(server.queue.lastSequence, next - 1);
    if (!OpenJournal(server.journal, kJournalFile, found, next, error)) {
        Say(server, "The journal " + std::string(kJournalFile) + " cannot be opened (" + error +
                        "): records are acknowledged without it.");
        // What was queued of it is written all the same.
        DrainAll(server.queue, server.logs.ui, server.drainHandlers);
        return;
    }
    server.queue.journal = &server.journal;
    if (QueueCount(server.queue) > 0) DrainAll(server.queue, server.logs.ui, server.drainHandlers);
}

void EndJournal(Server& server) {
    if (!server.queue.journal) return;
    // What the last pass left, the sign-outs of the exit among it, is on the disk for the next start.
    std::string error;
    if (!SyncQueueJournal(server.queue, &error))
        WriteServerLog(server.logs.server, "Journal: the last records cannot be written: " + error);
    if (QueueCount(server.queue) == 0 && !server.queue.held)
        CompactJournal(server.journal, server.queue.lastSequence, 0);
    CloseJournal(server.journal);
    server.queue.journal = nullptr;
}

void TendJournal(Server& server) {
    if (server.queue.journal) {
        std::string error;
        if (!CompactJournal(server.journal, server.queue.committed, kJournalCompactBytes, &error))
            WriteServerLog(server.logs.server, "Journal: cannot be rewritten smaller: " + error);
    }
    // The report files and the journal may lie on different disks.
    for (auto [path, low] : {std::pair{server.reports.reportDir, &server.reportSpaceLow},
                             std::pair{std::string("."), &server.journalSpaceLow}}) {
        int64_t free = FreeBytes(path);
        if (free < 0) continue;
        if (free < kLowSpaceBytes && !*low)
            Say(server, Format("Low disk space: %lld KiB left for %s", static_cast<long long>(free / 1024),
                               path == "." ? "the journal" : path.c_str()));
        *low = free < kLowSpaceBytes;
    }
}

}  // namespace mox
