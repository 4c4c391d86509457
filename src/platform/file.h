// Small file helpers.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace mox {

bool FileExists(const std::string& path);
bool IsDirectory(const std::string& path);
// Size in bytes, -1 when the file cannot be examined.
int64_t FileSize(const std::string& path);
// At most `maxBytes` from the start of the file; nullopt when it cannot be read.
std::optional<std::string> ReadFilePrefix(const std::string& path, size_t maxBytes);
// The whole file; nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);
// Writes a temporary file beside `path`, syncs it and renames it over `path`, so that a crash
// leaves either the old or the new contents, never half of them.
bool WriteFileAtomic(const std::string& path, const std::string& contents);
// Creates the directory and its parents (mode 0755). True when it exists afterwards as a directory.
bool MakeDirectories(const std::string& path);
// Bytes free for an ordinary user on the file system that holds `path`; -1 when unknown.
int64_t FreeBytes(const std::string& path);
// Renames a damaged file to "<path>.damaged-<YYYYmmdd-HHMMSS>" of local time `now` (with a
// number after it when that name is taken). The new name, or "" when the rename failed.
std::string SetFileAside(const std::string& path, std::time_t now);

}  // namespace mox
