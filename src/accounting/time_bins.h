// The time bins: six answer-time and six abandon-time thresholds in seconds, read from the
// configuration table "MANAGER_STATUS_BIN" (texts "M:S"), that choose the bin columns
// ansCallBin0-6 and abnCallBin0-6 and label them as ansTime0-5 and abnTime0-5.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/config_files.h"
#include "core/log/server_log.h"

namespace mox {

inline constexpr int kThresholdCount = 6;

struct TimeBins {
    int32_t answer[kThresholdCount] = {20, 40, 60, 80, 100, 120};
    int32_t abandon[kThresholdCount] = {20, 40, 60, 80, 100, 120};
};

// Reads the first row of "MANAGER_STATUS_BIN" from "ACDConfig.mdb" of the configuration
// (answer_bin01..06, abandon_bin01..06). On any database error, a missing table or an empty
// one, every threshold takes its default and "Unable to read time bin from database. Using
// default" goes to the server log.
TimeBins LoadTimeBins(const ConfigDatabases& config, ServerLog& log);

}  // namespace mox
