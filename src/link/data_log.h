// The raw data log: a circular text file of the records received from the CC, one line per
// record, heartbeats left out. Named after its creation time, it wraps in place after 2 MiB.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace mox {

struct DataLog {
    DataLog() = default;
    ~DataLog();
    DataLog(const DataLog&) = delete;
    DataLog& operator=(const DataLog&) = delete;

    // The link thread writes while the enable-log request may open or close it.
    std::mutex mutex;
    bool on = false;
    std::FILE* file = nullptr;
    std::string name;             // file name of the open log, empty when none
    int64_t wrapLimit = 2097152;  // the write position beyond which writing restarts at 0
    int64_t position = 0;         // the write position, kept here rather than asked of the system per line
};

inline constexpr int64_t kDataLogWrapStart = 2097152;

// The raw logs kept from earlier runs by default ("Raw Logs Kept" in moxserver.ini).
inline constexpr uint32_t kDefaultRawLogsKept = 10;

// Whether `name` is a raw data log's name: ten digits and ".log" (a crash report has eight
// hexadecimal digits, so it never matches).
bool IsDataLogName(std::string_view name);
// Removes the raw data logs in `dir` beyond the newest `keep` (by modification time), before
// this run opens its own. Returns the names removed, oldest first.
std::vector<std::string> PruneDataLogs(const std::string& dir, uint32_t keep);

// Switches the log on and creates (or truncates) "%02d%02d%02d%02d%02d.log" (month, day,
// hour, minute, second of the local time now) in `dir`. Does nothing when already on.
// The file is readable by its owner only (0600): it holds callers' numbers.
// Returns the file name (without `dir`); the name is returned also when the file could not be
// created, in which case every write is skipped.
std::string OpenDataLog(DataLog& log, const Clock& clock, const std::string& dir = ".");
// Writes the bytes at the current position; past the wrap limit the limit becomes the
// position plus 1024 and writing restarts at the start of the file. Any thread.
void WriteDataLog(DataLog& log, const char* bytes, size_t len);
// Hands the written lines to the system (after each pass of the link).
void FlushDataLog(DataLog& log);
// Switches the log off and closes the file.
void CloseDataLog(DataLog& log);

}  // namespace mox
