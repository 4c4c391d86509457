// Where the three configuration databases lie and what every configuration read is handed.
#pragma once

#include <string>

#include "core/log/server_log.h"
#include "platform/clock.h"

namespace mox {

inline constexpr const char* kConfigDbName = "ACDConfig.mdb";
inline constexpr const char* kRoutingDbName = "AutoAttendentConfig.mdb";
inline constexpr const char* kSharedDbName = "ACDClientShared.mdb";

// The server's configuration source: the directory of the three files (the working
// directory in the server, a temporary directory in tests) and the log that receives one
// line per unreadable row. No connection is kept: every read opens and closes its database.
struct ConfigDatabases {
    std::string dir = ".";
    ServerLog* log = nullptr;       // may be null: bad rows are then skipped silently
    const Clock* clock = nullptr;   // null: the system clock
};

// dir + "/" + name.
std::string ConfigPath(const ConfigDatabases& config, const char* name);

}  // namespace mox
