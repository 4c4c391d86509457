// The agents and lines configured in "ACDConfig.mdb", read once at start-up and handed to
// the live state, which creates its agents and lines from them. UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/config_files.h"

namespace mox {

struct ConfigAgentRow {
    int32_t number = 0;      // the agent's number: ACD_AGENT.user_id read as a decimal number
    std::string name;        // ACD_AGENT.name
    int32_t agentKey = 0;
    int32_t agentType = 0;
    int32_t priority = 0;    // ACD_AGENT_USAGE.priority
    int32_t wrapUp = 0;      // ACD_AGENT_USAGE.wrap_up
};

struct ConfigLineRow {
    int32_t lineNumber = 0;  // TECHNICIAN_LINE.line_no
    std::string name;        // TECHNICIAN_LINE.line_name
    int32_t group = 0;       // group_key - 999 when the key lies in 1000..1049, else 0
    int32_t groupKey = 0;
    int32_t lineGroupKey = 0;
};

// The agents of group 1 and agent group 1 (ACD_AGENT_USAGE joined with ACD_AGENT on
// agent_key, group_key 1000 and agent_group_key 3000), ordered by name. Reading stops at the
// first error; the rows read so far are returned and the result is false. A missing
// database gives no rows and false.
bool LoadConfigAgents(const ConfigDatabases& config, std::vector<ConfigAgentRow>& rows);

// Every configured line (TECHNICIAN_LINE joined with ACD_GROUP on group_key and with
// ACD_LINE_GROUP on group_key and line_group_key), ordered by group_key, then line_no.
// Stops at the first error as above.
bool LoadConfigLines(const ConfigDatabases& config, std::vector<ConfigLineRow>& rows);

}  // namespace mox
