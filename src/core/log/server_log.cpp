/*
 * Writes stamped lines to a file that is reused from the top once it grows past a limit.
 * WriteServerLogF formats and passes on to WriteServerLog, which takes the mutex, escapes control
 * characters and lets the repeat filter decide what WriteLine puts down. Until the log is opened,
 * lines are dropped.
 */
#include "core/log/server_log.h"

#include <cstdarg>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "platform/text.h"

namespace mox {

ServerLog::~ServerLog() {
    if (file) std::fclose(file);
}

void OpenServerLog(ServerLog& log, const std::string& path) {
    std::lock_guard lk(log.mutex);
    if (log.file) return;
    // Read-write without O_APPEND: the wrap moves the write position back to the top.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    log.file = ::fdopen(fd, "r+");
    if (!log.file) {
        ::close(fd);
        return;
    }
    std::fseek(log.file, 0, SEEK_END);
}

namespace {

// Writes one stamped line; the caller holds the log's mutex and has an open file.
void WriteLine(ServerLog& log, std::string_view text) {
    int64_t pos = std::ftell(log.file);
    if (pos > log.wrapLimit) {
        // With a limit of 10000, a line due at 10050 goes to the top and the limit becomes 11074.
        // Old lines are overwritten, not truncated.
        log.wrapLimit = pos + 1024;
        std::fseek(log.file, 0, SEEK_SET);
    }
    std::string stamp = FormatLocalTime(log.clock->NowSeconds(), "%y/%m/%d %H:%M> ");
    std::fwrite(stamp.data(), 1, stamp.size(), log.file);
    std::fwrite(text.data(), 1, text.size(), log.file);
    std::fputc('\n', log.file);
}

}  // namespace

void WriteServerLog(ServerLog& log, std::string_view text) {
    std::lock_guard lk(log.mutex);
    if (log.wrapLimit == 0) log.wrapLimit = log.initialWrapLimit;
    if (!log.file) return;
    // A line is one line whatever a peer put into its text.
    std::string safe;
    // Escaping comes before the filter, so copies are compared as they are written. `safe` owns
    // the text that `text` then views.
    if (HasControlChars(text)) {
        safe = EscapeControlChars(text);
        text = safe;
    }
    RepeatDecision d = FilterRepeat(log.repeats, text, log.clock->NowSeconds());
    if (!d.before.empty()) WriteLine(log, d.before);
    if (d.write) WriteLine(log, text);
    if (!d.before.empty() || d.write) std::fflush(log.file);
}

void WriteServerLogF(ServerLog& log, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    char stackBuf[512];
    // The first vsnprintf uses up `ap`; text of 512 bytes or more needs a second pass with this
    // copy.
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(stackBuf, sizeof stackBuf, format, ap);
    va_end(ap);
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) < sizeof stackBuf) {
        va_end(ap2);
        WriteServerLog(log, std::string_view(stackBuf, static_cast<size_t>(n)));
        return;
    }
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, ap2);
    va_end(ap2);
    WriteServerLog(log, std::string_view(buf.data(), static_cast<size_t>(n)));
}

void CloseServerLog(ServerLog& log) {
    std::lock_guard lk(log.mutex);
    if (!log.file) return;
    // Held copies must be reported while the file is still open.
    std::string summary = FlushRepeats(log.repeats);
    if (!summary.empty()) WriteLine(log, summary);
    std::fclose(log.file);
    log.file = nullptr;
}

}  // namespace mox
