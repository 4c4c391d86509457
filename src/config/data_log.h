// The data-log row of "ACDClientShared.mdb", through which the client programs learn the
// file name of the raw event log. UI thread.
#pragma once

#include <string_view>

#include "config/config_files.h"

namespace mox {

// Sets fileName and enable (true) in the first row of ACD_DATA_LOG_TABLE. No row: nothing.
// Errors are logged and otherwise ignored.
void RecordDataLogFile(const ConfigDatabases& config, std::string_view fileName);

}  // namespace mox
