#include "reports/damaged_file.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"
#include "platform/format.h"

namespace mox {
namespace {

constexpr char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', 0};

// Read through the engine's own handle: the path names the same file (its identity is checked
// first), and a descriptor of our own, closed again, would drop the engine's locks on it.
bool BeginsAsDatabase(Database& db) {
    char head[sizeof kSqliteHeader] = {};
    return ReadFileStart(db, head, sizeof head) && std::memcmp(head, kSqliteHeader, sizeof head) == 0;
}

// The write-ahead log and its index belong to the file they were written for.
void SetSidecarsAside(const std::string& path, const std::string& aside) {
    // Left behind under the old name, these files would lie beside the new database made at the
    // same path, which they do not describe.
    for (const char* suffix : {"-wal", "-shm"}) {
        std::string from = path + suffix;
        if (FileExists(from)) std::rename(from.c_str(), (aside + suffix).c_str());
    }
}

}  // namespace

void NoteFileIdentity(ReportFile& file) {
    struct stat st {};
    if (::stat(file.path.c_str(), &st) != 0) return;
    file.device = st.st_dev;
    file.inode = st.st_ino;
    file.size = st.st_size;
}

std::string FileDamage(ReportFile& file) {
    if (!IsOpen(file)) return "";
    if (!file.engineFoundDamage.empty()) return file.engineFoundDamage;
    struct stat st {};
    if (::stat(file.path.c_str(), &st) != 0) return "the file was deleted";
    if (st.st_dev != file.device || st.st_ino != file.inode) return "the file was replaced by another";
    // A database file only grows while it is open here: checkpoints add pages, nothing takes any.
    if (st.st_size < file.size) return Format("the file was cut from %lld to %lld bytes",
                                              static_cast<long long>(file.size), static_cast<long long>(st.st_size));
    if (!BeginsAsDatabase(file.database)) return "the file was overwritten: it is no database any more";
    file.size = st.st_size;
    return "";
}

std::string ReplaceDamagedFile(ReportFile& file, const std::string& reason, std::time_t now) {
    RollbackBatch(file);
    // Path and times are copied before ClosePeriod, as the reopening below needs them.
    const std::string path = file.path;
    const std::time_t period = file.intervalStart;
    const std::time_t halfHour = file.halfHourStart;
    std::string aside;
    if (FileExists(path)) {
        aside = SetFileAside(path, now);
        if (!aside.empty()) SetSidecarsAside(path, aside);
    }
    // A file deleted or replaced under the server is still whole in the server's open copy.
    bool rescued = false;
    // The reason text itself selects the rescue, so these two strings must stay identical to the
    // ones FileDamage returns.
    if (reason == "the file was deleted" || reason == "the file was replaced by another") {
        const std::string rescue = path + ".rescue";
        std::remove(rescue.c_str());
        // The copy is read through the open database, so it has to be made before ClosePeriod.
        rescued = CompactDatabase(file.database, rescue).ok();
        ClosePeriod(file);
        if (rescued) {
            // The old log and index must be gone before the rescued copy takes the path, or they
            // would be paired with a file they were not written for.
            for (const char* suffix : {"-wal", "-shm"}) std::remove((path + suffix).c_str());
            rescued = std::rename(rescue.c_str(), path.c_str()) == 0;
        }
        if (!rescued) std::remove(rescue.c_str());
    } else {
        ClosePeriod(file);
    }
    const int opened = OpenPeriod(file, period);
    if (opened > 0) {
        // The new file goes back to the interval and half hour the old one was at, so writing
        // resumes where it stopped.
        SetInterval(file, period);
        SetHalfHour(file, halfHour);
    }
    std::string line = "Report file " + path + " is damaged (" + reason + ")";
    if (!aside.empty()) line += "; set aside as " + aside;
    line += rescued ? "; written again from the server's open copy" : "; created afresh";
    if (opened <= 0) line += ", but it cannot be opened again";
    WriteServerLog(*file.log, line);
    return line;
}

int OpenPeriodOrReplace(ReportFile& file, std::time_t date, std::time_t now, std::string* notice) {
    int opened = OpenPeriod(file, date);
    // With no file at the path there is nothing to set aside, and a second attempt would meet the
    // same conditions, so the first result stands.
    if (opened > 0 || !FileExists(file.path)) return opened;
    const std::string path = file.path;
    std::string aside = SetFileAside(path, now);
    if (aside.empty()) return opened;
    SetSidecarsAside(path, aside);
    opened = OpenPeriod(file, date);
    std::string line = "Report file " + path + " cannot be opened as a report file; set aside as " + aside +
                       (opened > 0 ? " and created afresh" : ", and a new one cannot be created");
    WriteServerLog(*file.log, line);
    if (notice) *notice = line;
    return opened;
}

}  // namespace mox
