/*
 * Wraps POSIX and stdio calls for examining, reading, replacing and renaming files. Failures come
 * back as false, -1, nullopt or an empty name, not as exceptions, and a read that fails midway
 * drops what it had already read.
 */
#include "platform/file.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mox {

bool FileExists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t FileSize(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

std::optional<std::string> ReadFilePrefix(const std::string& path, size_t maxBytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out(maxBytes, '\0');
    size_t got = 0;
    // A read may return fewer bytes than asked, so it repeats until the buffer is full or the file
    // ends.
    while (got < maxBytes) {
        ssize_t n = ::read(fd, out.data() + got, maxBytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    return out;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // fread returns a short count both at the end and on an error; only ferror tells them apart,
    // and it must be asked before fclose.
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) return std::nullopt;
    return out;
}

bool WriteFileAtomic(const std::string& path, const std::string& contents) {
    // Kept in the same directory because rename cannot cross file systems.
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char* p = contents.data();
    size_t left = contents.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        // A write may take only part of the data; the rest goes in the next pass.
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Comes after the sync, so that the name never leads to contents not yet on disk.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool MakeDirectories(const std::string& path) {
    if (path.empty()) return false;
    std::string cur;
    // Runs one step past the end so that the last part is made without a trailing slash: "a/b"
    // makes "a" at i = 1 and "a/b" at i = 3.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!cur.empty() && cur != "." && !IsDirectory(cur)) {
                // EEXIST is accepted since another process may have just made the directory; if a
                // plain file has the name, the final check returns false.
                if (::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
            }
        }
        if (i < path.size()) cur.push_back(path[i]);
    }
    return IsDirectory(path);
}

}  // namespace mox

namespace mox {

int64_t FreeBytes(const std::string& path) {
    struct statvfs st {};
    if (::statvfs(path.empty() ? "." : path.c_str(), &st) != 0) return -1;
    // f_bavail leaves out blocks reserved for root and is counted in units of f_frsize.
    return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

std::string SetFileAside(const std::string& path, std::time_t now) {
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string aside = path + ".damaged-" + stamp;
    // rename replaces an existing target silently, so taken names are passed over; a second file
    // set aside within the same second gets "-2".
    for (int n = 2; FileExists(aside) && n < 1000; ++n) aside = path + ".damaged-" + stamp + "-" + std::to_string(n);
    if (::rename(path.c_str(), aside.c_str()) != 0) return "";
    return aside;
}

}  // namespace mox
