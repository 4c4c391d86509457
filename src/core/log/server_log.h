// The server log "mox.log": one time-stamped line per event, flushed at once, wrapping in
// place when it grows beyond its limit so that it never fills the disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "core/log/repeat_filter.h"
#include "platform/clock.h"

namespace mox {

struct ServerLog {
    explicit ServerLog(const Clock& c) : clock(&c) {}
    ~ServerLog();
    ServerLog(const ServerLog&) = delete;
    ServerLog& operator=(const ServerLog&) = delete;

    const Clock* clock;
    std::mutex mutex;            // one writer at a time, so every line is written whole
    std::FILE* file = nullptr;
    int64_t wrapLimit = 0;       // 0 until the first write sets it to initialWrapLimit
    int64_t initialWrapLimit = 20971520;  // tests make it small
    RepeatFilter repeats;        // a storm of identical lines is written once, then counted
};

inline constexpr const char* kServerLogName = "mox.log";

// Opens the log for writing at its end, creating it when missing; a log that cannot be
// opened silently drops every line.
void OpenServerLog(ServerLog& log, const std::string& path = kServerLogName);
// Appends "%y/%m/%d %H:%M> " + text + line end and flushes. Any thread. Copies of the line
// just written are counted instead and summarised as "last line repeated N times".
void WriteServerLog(ServerLog& log, std::string_view text);
// printf-style convenience for fixed message texts with values.
void WriteServerLogF(ServerLog& log, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes the summary of any held copies, then closes.
void CloseServerLog(ServerLog& log);

}  // namespace mox
