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
    if (log.spare.empty()) {
        log.lines.emplace_back(piece);
    } else {
        log.lines.push_back(std::move(log.spare.back()));
        log.spare.pop_back();
        log.lines.back().assign(piece);
    }
    if (log.echoStdout) {
        log.echo.append(piece);
        log.echo.push_back('\n');
    }
}

// Writes out the echo gathered since the last flush, in one write of the stream; the caller
// holds the list mutex.
void FlushEcho(UiLog& log) {
    if (!log.echoStdout) return;
    std::fwrite(log.echo.data(), 1, log.echo.size(), stdout);
    std::fflush(stdout);
    log.echo.clear();
}

// Lists one text as one line or as pieces; the caller holds the list mutex.
void AppendText(UiLog& log, std::string_view text) {
    if (text.size() <= kUiSingleLineMax) {
        AppendPiece(log, text);
        return;
    }
    // A text of 231 bytes gives pieces of 115, 115 and 1.
    for (size_t at = 0; at < text.size(); at += kUiPieceLength) AppendPiece(log, text.substr(at, kUiPieceLength));
}

// Lists one text, arriving at `now`, through the repeat filter; the caller holds the list
// mutex. True when anything was listed.
bool ListText(UiLog& log, std::string_view text, int64_t now) {
    // A list line is one line whatever a peer put into its text.
    std::string safe;
    if (HasControlChars(text)) {
        safe = EscapeControlChars(text);
        text = safe;
    }
    RepeatDecision d = FilterRepeat(log.repeats, text, now);
    if (!d.before.empty()) AppendText(log, d.before);
    if (d.write) AppendText(log, text);
    return d.write || !d.before.empty();
}

// The cut of TrimUiLog; the caller holds the list mutex.
bool Trim(UiLog& log) {
    if (log.lines.size() <= 300) return false;
    // With 301 lines the cut is 151: the newest 150 stay and firstSeq grows by 151, so lines[s -
    // firstSeq] still finds line s.
    size_t cut = log.lines.size() - 150;
    for (size_t i = 0; i < cut; ++i) log.spare.push_back(std::move(log.lines[i]));
    log.lines.erase(log.lines.begin(), log.lines.begin() + static_cast<std::ptrdiff_t>(cut));
    log.firstSeq += cut;
    return true;
}

int64_t Now(const UiLog& log) { return log.clock ? log.clock->NowSeconds() : 0; }

bool Exists(UiLog& log) {
    std::lock_guard lk(log.listMutex);
    return log.exists;
}

}  // namespace

void AddUiLine(UiLog& log, std::string_view text) {
    if (!Exists(log)) return;
    TimedLock ui(log.lock, wait::kUiLog);
    std::lock_guard lk(log.listMutex);
    if (!ListText(log, text, Now(log))) return;
    FlushEcho(log);
    log.changed.notify_all();
}

void AddUiLinesTrimmed(UiLog& log, std::span<const std::string_view> texts) {
    // Other writers wait for the lock at most a few hundred lines long.
    constexpr size_t kLinesPerLock = 256;
    const bool exists = Exists(log);
    // The lines of one commit arrive together: one time for all of them, and their echo goes out
    // in one write at the end (a writer in between flushes what is gathered, in order).
    const int64_t now = Now(log);
    bool echoed = false;
    for (size_t at = 0; at < texts.size(); at += kLinesPerLock) {
        TimedLock ui(log.lock, wait::kUiLog);
        std::lock_guard lk(log.listMutex);
        bool changed = false;
        for (size_t i = at; i < texts.size() && i < at + kLinesPerLock; ++i) {
            if (exists) changed = ListText(log, texts[i], now) || changed;
            changed = Trim(log) || changed;
        }
        if (!changed) continue;
        echoed = true;
        log.changed.notify_all();
    }
    if (!echoed) return;
    std::lock_guard lk(log.listMutex);
    FlushEcho(log);
}

void ClearUiLog(UiLog& log) {
    TimedLock ui(log.lock, wait::kUiLogClear);
    std::lock_guard lk(log.listMutex);
    // Advancing past the cleared lines keeps their numbers from being given out again.
    log.firstSeq += log.lines.size();
    log.lines.clear();
    log.repeats = RepeatFilter{};
    log.changed.notify_all();
}

void TrimUiLog(UiLog& log) {
    TimedLock ui(log.lock, wait::kUiLog);
    std::lock_guard lk(log.listMutex);
    if (Trim(log)) log.changed.notify_all();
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
    // A fromSeq below first starts at first, and one at or past next copies nothing.
    for (uint64_t s = fromSeq < c.first ? c.first : fromSeq; s < c.next; ++s)
        c.lines.push_back(log.lines[static_cast<size_t>(s - c.first)]);
    return c;
}

bool WaitUiLogChange(UiLog& log, uint64_t first, uint64_t next, std::chrono::milliseconds timeout) {
    std::unique_lock lk(log.listMutex);
    // The condition is tested before sleeping too, so a change made since the viewer's copy
    // returns at once.
    return log.changed.wait_for(lk, timeout, [&] {
        return log.firstSeq != first || log.firstSeq + log.lines.size() != next;
    });
}

}  // namespace mox
