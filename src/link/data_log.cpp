/*
 * Keeps at most one raw log file open behind a mutex and writes it as a ring: bytes are appended
 * until the tracked position passes a limit, then writing goes back to offset 0. Opening sets the
 * name, position and limit that later writes rely on; closing clears the file pointer, which turns
 * further writes and flushes into no-ops. Pruning works on the directory alone and picks files by
 * the name pattern that opening produces.
 */
#include "link/data_log.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/format.h"

namespace mox {

DataLog::~DataLog() {
    if (file) std::fclose(file);
}

bool IsDataLogName(std::string_view name) {
    if (name.size() != 14 || name.substr(10) != ".log") return false;
    return std::all_of(name.begin(), name.begin() + 10, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::vector<std::string> PruneDataLogs(const std::string& dir, uint32_t keep) {
    struct Found {
        std::string name;
        struct timespec mtime;
    };
    std::vector<Found> logs;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (!IsDataLogName(e->d_name)) continue;
            struct stat st;
            if (::stat((dir + "/" + e->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            logs.push_back({e->d_name, st.st_mtim});
        }
        ::closedir(d);
    }
    std::vector<std::string> removed;
    // With 12 logs and keep 10, the loop below removes indexes 0 and 1. A directory that cannot be
    // opened gives an empty list and ends here.
    if (logs.size() <= keep) return removed;
    std::sort(logs.begin(), logs.end(), [](const Found& a, const Found& b) {
        if (a.mtime.tv_sec != b.mtime.tv_sec) return a.mtime.tv_sec < b.mtime.tv_sec;
        if (a.mtime.tv_nsec != b.mtime.tv_nsec) return a.mtime.tv_nsec < b.mtime.tv_nsec;
        return a.name < b.name;
    });
    for (size_t i = 0; i + keep < logs.size(); ++i)
        if (::unlink((dir + "/" + logs[i].name).c_str()) == 0) removed.push_back(logs[i].name);
    return removed;
}

std::string OpenDataLog(DataLog& log, const Clock& clock, const std::string& dir) {
    std::lock_guard lk(log.mutex);
    // A repeated request gets the running log's name; going on would replace the open handle and
    // restart the position.
    if (log.on) return log.name;
    std::tm tm = LocalTm(clock.NowSeconds());
    std::string name = Format("%02d%02d%02d%02d%02d.log", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    log.on = true;
    log.wrapLimit = kDataLogWrapStart;
    log.position = 0;
    log.name = name;
    std::string path = dir + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);  // a file left by an earlier run keeps its mode otherwise
        log.file = ::fdopen(fd, "wb");
        if (!log.file) ::close(fd);
    }
    return name;
}

void WriteDataLog(DataLog& log, const char* bytes, size_t len) {
    std::lock_guard lk(log.mutex);
    if (!log.file) return;
    // Checked before the write, so the bytes of one call are not split by the wrap and the file
    // can end past the limit. At position 2097200 the limit becomes 2098224, so the next lap runs
    // beyond the old end and leaves none of the older bytes.
    if (log.position > log.wrapLimit) {
        log.wrapLimit = log.position + 1024;
        std::fseek(log.file, 0, SEEK_SET);
        log.position = 0;
    }
    log.position += static_cast<int64_t>(std::fwrite(bytes, 1, len, log.file));
}

void FlushDataLog(DataLog& log) {
    std::lock_guard lk(log.mutex);
    if (log.file) std::fflush(log.file);
}

void CloseDataLog(DataLog& log) {
    std::lock_guard lk(log.mutex);
    log.on = false;
    if (log.file) std::fclose(log.file);
    log.file = nullptr;
    log.name.clear();
}

}  // namespace mox
