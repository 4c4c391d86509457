// The last-exit value: the report clock's time, kept across restarts in "moxstate.ini",
// section [state], value "MOX Last Exit" (seconds since 1970, in decimal).
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace mox {

inline constexpr const char* kStateFile = "moxstate.ini";

// Writes the value; the file is replaced whole, so a crash never leaves it half-written.
// Failures are silent.
void SaveLastExit(std::time_t t, const std::string& path = kStateFile);
// The stored time, or nullopt when the file or the value is missing or reads as 0.
std::optional<std::time_t> ReadLastExit(const std::string& path = kStateFile);

}  // namespace mox
