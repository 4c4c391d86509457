// The initialisation of the live state at start-up, before the link thread starts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "link/link_context.h"

namespace mox {

// What the configuration databases give the live state at start-up.
struct LiveConfiguration {
    struct Agent {
        int32_t id = 0;
        std::string name;
    };
    struct Line {
        int32_t id = 0;
        std::string name;
        int32_t group = 0;
    };
    struct Group {
        int32_t number = 0;
        std::string name;
        bool hasThresholds = false;  // a group without a threshold row gets 45 seconds for both
        int32_t alarmThreshold = 0;
        int32_t serviceThreshold = 0;
    };
    std::vector<Agent> agents;
    std::vector<Line> lines;
    std::vector<Group> groups;
};

inline constexpr int32_t kDefaultThreshold = 45;

struct LiveStartup {
    LiveConfiguration config;
    // Registers groups 1..50 with the interval accumulation; empty when there is none.
    std::function<void()> registerGroups;
    // Stores the raw data log's file name, with its enable flag, in the configuration.
    std::function<void(const std::string& name)> recordDataLog;
    std::string dataLogDir = ".";
    // The raw data logs of earlier runs kept; older ones are removed before this run's opens.
    uint32_t rawLogsKept = 10;
};

// The nine steps: empty lists and record buffer, link flags cleared and reboot at next
// connect set; group records; agents and lines from the configuration; groups registered;
// names and thresholds; counters restored, first-connection flag set, service levels,
// numbered mode off; the raw data log opened; the clock offset from now; the version banner
// "Ardenvale ZTL 2.5.060 [Cmp: %s %s]" on the UI log. Takes the live-state lock itself.
void InitLiveState(LinkContext& ctx, const LiveStartup& start);

// The version banner with the build date and time.
std::string VersionBanner();

}  // namespace mox
