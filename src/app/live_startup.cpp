#include "app/live_startup.h"

#include "config/config_load.h"
#include "config/data_log.h"
#include "config/name_lookup.h"

namespace mox {

LiveStartup LoadLiveStartup(const ConfigDatabases& config) {
    LiveStartup start;
    // A read that stops early keeps the rows read so far; the configuration access has logged it.
    std::vector<ConfigAgentRow> agents;
    LoadConfigAgents(config, agents);
    for (const auto& a : agents) start.config.agents.push_back({a.number, a.name});
    std::vector<ConfigLineRow> lines;
    LoadConfigLines(config, lines);
    for (const auto& l : lines) start.config.lines.push_back({l.lineNumber, l.name, l.group});
    for (int g = 1; g <= kGroupCount; ++g) {
        GroupThresholds t = LoadGroupThresholds(config, g);
        start.config.groups.push_back({g, LookupGroupName(config, g), true, t.alarmSeconds, t.gradeOfServiceSeconds});
    }
    start.recordDataLog = [config](const std::string& name) { RecordDataLogFile(config, name); };
    return start;
}

}  // namespace mox
