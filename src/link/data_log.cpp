#include "link/data_log.h"

#include <ctime>

#include "platform/format.h"

namespace mox {

DataLog::~DataLog() {
    if (file) std::fclose(file);
}

std::string OpenDataLog(DataLog& log, const Clock& clock, const std::string& dir) {
    std::lock_guard lk(log.mutex);
    if (log.on) return log.name;
    std::tm tm = LocalTm(clock.NowSeconds());
    std::string name = Format("%02d%02d%02d%02d%02d.log", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    log.on = true;
    log.wrapLimit = kDataLogWrapStart;
    log.position = 0;
    log.name = name;
    log.file = std::fopen((dir + "/" + name).c_str(), "wb");
    return name;
}

void WriteDataLog(DataLog& log, const char* bytes, size_t len) {
    std::lock_guard lk(log.mutex);
    if (!log.file) return;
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
