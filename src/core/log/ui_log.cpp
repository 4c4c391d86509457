#include "core/log/ui_log.h"

#include <cstdio>

#include "platform/text.h"

namespace mox {

void OpenUiLog(UiLog& log) {
    std::lock_guard lk(log.listMutex);
    log.exists = true;
}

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
    std::vector<std::string_view> pieces;
    if (text.size() <= kUiSingleLineMax) {
        pieces.push_back(text);
    } else {
        for (size_t at = 0; at < text.size(); at += kUiPieceLength)
            pieces.push_back(text.substr(at, kUiPieceLength));
    }
    std::lock_guard lk(log.listMutex);
    for (auto piece : pieces) {
        log.lines.emplace_back(piece);
        if (log.echoStdout) {
            std::fwrite(piece.data(), 1, piece.size(), stdout);
            std::fputc('\n', stdout);
        }
    }
    if (log.echoStdout) std::fflush(stdout);
}

void ClearUiLog(UiLog& log) {
    TimedLock ui(log.lock, wait::kUiLogClear);
    std::lock_guard lk(log.listMutex);
    log.firstSeq += log.lines.size();
    log.lines.clear();
}

void TrimUiLog(UiLog& log) {
    TimedLock ui(log.lock, wait::kUiLog);
    std::lock_guard lk(log.listMutex);
    if (log.lines.size() > 300) {
        size_t cut = log.lines.size() - 150;
        log.lines.erase(log.lines.begin(), log.lines.begin() + static_cast<std::ptrdiff_t>(cut));
        log.firstSeq += cut;
    }
}

std::vector<std::string> UiLogLines(UiLog& log, uint64_t fromSeq, uint64_t* nextSeq) {
    std::lock_guard lk(log.listMutex);
    std::vector<std::string> out;
    uint64_t start = fromSeq < log.firstSeq ? log.firstSeq : fromSeq;
    for (uint64_t s = start; s < log.firstSeq + log.lines.size(); ++s)
        out.push_back(log.lines[static_cast<size_t>(s - log.firstSeq)]);
    if (nextSeq) *nextSeq = log.firstSeq + log.lines.size();
    return out;
}

}  // namespace mox
