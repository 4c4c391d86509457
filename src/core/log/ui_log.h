// The UI log: the list of recent lines the operator sees. It lives in memory for the operator
// console, and every list line is also written to standard output.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/log/repeat_filter.h"
#include "platform/clock.h"
#include "platform/locks.h"

namespace mox {

struct UiLog {
    // The UI log lock of the design: keeps the pieces of one split text and the trim together.
    // Writers wait for it at most 500 ms and then go on without it.
    NamedMutex lock{"UI log"};
    // Guards the container itself for the short moment of each change, so the list stays
    // consistent even when a writer went on without the UI log lock.
    std::mutex listMutex;
    std::deque<std::string> lines;
    std::vector<std::string> spare;  // strings of cut lines, whose buffers new lines reuse
    uint64_t firstSeq = 0;     // sequence number of lines.front(); grows as lines are cut
    std::condition_variable changed;   // notified (under listMutex) whenever lines come or go
    bool exists = false;       // set when the main window initialises; before that texts are dropped
    bool echoStdout = true;    // tests turn this off
    std::string echo;          // the echo of the lines listed under the list mutex, written at its flush
    RepeatFilter repeats;      // a storm of identical texts is listed once, then counted
    const Clock* clock = nullptr;  // dates the held copies; without one they wait for the next text
};

// Texts up to this length stay one line; longer ones are cut into pieces of kUiPieceLength.
inline constexpr size_t kUiSingleLineMax = 115;
inline constexpr size_t kUiPieceLength = 115;

// Makes the list exist (main window initialisation).
void OpenUiLog(UiLog& log);
// Appends a text as one or more list lines. Any thread. Copies of the text just added are
// counted instead and listed as "last line repeated N times" before the next different text.
void AddUiLine(UiLog& log, std::string_view text);
// Empties the list (the Clear Log button).
void ClearUiLog(UiLog& log);
// After each drained record: more than 300 lines are cut to the newest 150.
void TrimUiLog(UiLog& log);
// The drain's lines of one commit: each text as AddUiLine adds it, each followed by the cut of
// TrimUiLog, with the locks taken once for a few hundred lines and the echo flushed once.
void AddUiLinesTrimmed(UiLog& log, std::span<const std::string_view> texts);
// A copy of the lines with sequence number >= fromSeq; `nextSeq` receives the next number.
std::vector<std::string> UiLogLines(UiLog& log, uint64_t fromSeq, uint64_t* nextSeq);

// What a viewer of the list needs: the sequence numbers of the first line and of the next line
// to come, and the lines from a given number on. Lines below `first` are gone (cut or cleared).
struct UiLogCopy {
    uint64_t first = 0;
    uint64_t next = 0;
    std::vector<std::string> lines;   // sequence numbers max(fromSeq, first) .. next-1
};
// The copy is taken under the container's own short lock, never the UI log lock, so a viewer
// never holds up a writer for longer than the copy.
UiLogCopy CopyUiLog(UiLog& log, uint64_t fromSeq);
// Waits until the list's first or next sequence number differs from the given ones, or the
// time-out passes. True when it changed. Any thread.
bool WaitUiLogChange(UiLog& log, uint64_t first, uint64_t next, std::chrono::milliseconds timeout);

}  // namespace mox
