// Display names from the configuration databases, with the names used when a row is
// missing or the database cannot be read. Each call opens and closes its database; none
// reports an error. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "config/config_files.h"

namespace mox {

// "group_name" of ACD_GROUP (group_key = group + 999), else "Skill%02d".
std::string LookupGroupName(const ConfigDatabases& config, int group);
// "name" of ACD_AGENT_GROUP (group + 999, agentGroup + 2999), else "AgGp%02d".
std::string LookupAgentGroupName(const ConfigDatabases& config, int group, int agentGroup);
// "name" of ACD_LINE_GROUP (group + 999, lineGroup + 1999), else "LnGp%02d".
std::string LookupLineGroupName(const ConfigDatabases& config, int group, int lineGroup);
// "name" of ACD_AGENT whose user_id is the number in decimal, else "Ag%02d".
std::string LookupAgentName(const ConfigDatabases& config, int agent);
// "line_name" of TECHNICIAN_LINE whose line_no is the number, else "Ln%02d".
std::string LookupLineName(const ConfigDatabases& config, int line);

struct RoutingNode {
    std::string sequence;      // node_dtmf_sequence
    std::string description;   // node_desc
};
// TREE_CONFIG row with cr_id = tree (low 8 bits) and node_id = node + 1, else sequence " "
// and description "Node %02d" with node - 1.
RoutingNode LookupRoutingNode(const ConfigDatabases& config, int tree, int node);
// "name" of CR_NODE with cr_id = tree + 1, else "Table %d".
std::string LookupRoutingTreeName(const ConfigDatabases& config, int tree);

struct GroupThresholds {
    int32_t alarmSeconds = 45;           // alarm_threshold
    int32_t gradeOfServiceSeconds = 45;  // grade_of_service
};
// GROUP_THRESHOLD of the group (1..50); 45 and 45 when missing, unreadable or out of range.
GroupThresholds LoadGroupThresholds(const ConfigDatabases& config, int group);

}  // namespace mox
