#include "core/log/ui_log.h"

#include <cstdio>

#include "platform/text.h"

namespace mox {

void OpenUiLog(UiLog& log) {
    std::lock_guard lk(log.listMutex);
    log.exists = true;
}

namespace {

void AppendPiece(UiLog& log, std::string_view piece) {
    log.lines.emplace_back(piece);
    if (log.echoStdout) {
        std::fwrite(piece.data(), 1, piece.size(), stdout);
        std::fputc('\n', stdout);
    }
}

// Lists one text as one line or as pieces; the caller holds the list mutex.
void AppendText(UiLog& log, std::string_view text) {
    if (text.size() <= kUiSingleLineMax) {
        AppendPiece(log, text);
        return;
    }
    for (size_t at = 0; at < text.size(); at += kUiPieceLength) AppendPiece(log, text.substr(at, kUiPieceLength));
}

}  // namespace

void AddUiLine(UiLog& log, std::string_view text) {
    {
        std::lock_guard lk(log.listMutex);
        if (!log.exists) return;
    }
    // A list line is one line whatever a peer put into its text.
    std::string safe;
    if (HasControlChars(text)) {
        safe = EscapeControlChars(text);
        text = safe;
    }
    TimedLock ui(log.lock, wait::kUiLog);
    std::lock_guard lk(log.listMutex);
    RepeatDecision d = FilterRepeat(log.repeats, text, log.clock ? log.clock->NowSeconds() : 0);
    if (!d.before.empty()) AppendText(log, d.before);
    if (d.write) AppendText(log, text);
    if (!d.write && d.before.empty()) return;
    if (log.echoStdout) std::fflush(stdout);
    log.changed.notify_all();
}

void ClearUiLog(UiLog& log) {
    TimedLock ui(log.lock, wait::kUiLogClear);
    std::lock_guard lk(log.listMutex);
    log.firstSeq += log.lines.size();
    log.lines.clear();
    log.repeats = RepeatFilter{};
    log.changed.notify_all();
}

void TrimUiLog(UiLog& log) {
    TimedLock ui(log.lock, wait::kUiLog);
    std::lock_guard lk(log.listMutex);
    if (log.lines.size() > 300) {
        size_t cut = log.lines.size() - 150;
        log.lines.erase(log.lines.begin(), log.lines.begin() + static_cast<std::ptrdiff_t>(cut));
        log.firstSeq += cut;
        log.changed.notify_all();
    }
}

std::vector<std::string> UiLogLines(UiLog& log, uint64_t fromSeq, uint64_t* nextSeq) {
    UiLogCopy c = CopyUiLog(log, fromSeq);
    if (nextSeq) *nextSeq = c.next;
    return std::move(c.lines);
}

UiLogCopy CopyUiLog(UiLog& log, uint64_t fromSeq) {
    UiLogCopy c;
    std::lock_guard lk(log.listMutex);
    c.first = log.firstSeq;
    c.next = log.firstSeq + log.lines.size();
    for (uint64_t s = fromSeq < c.first ? c.first : fromSeq; s < c.next; ++s)
        c.lines.push_back(log.lines[static_cast<size_t>(s - c.first)]);
    return c;
}

bool WaitUiLogChange(UiLog& log, uint64_t first, uint64_t next, std::chrono::milliseconds timeout) {
    std::unique_lock lk(log.listMutex);
    return log.changed.wait_for(lk, timeout, [&] {
        return log.firstSeq != first || log.firstSeq + log.lines.size() != next;
    });
}

}  // namespace mox
