// What the live state and the link are given at start-up from the configuration databases.
#pragma once

#include "config/config_files.h"
#include "link/live_init.h"

namespace mox {

// The agents and lines of the configuration, the names and thresholds of groups 1..50, and
// the data-log row to record the raw data log's name in. UI thread.
LiveStartup LoadLiveStartup(const ConfigDatabases& config);

}  // namespace mox
