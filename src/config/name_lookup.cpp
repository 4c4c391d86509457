/*
 * Turns group, agent, line and routing numbers into display text, and reads a group's thresholds.
 * Each lookup converts its number to the stored key, asks LookupFirstRow for one row and, when
 * that fails, builds a substitute from the number. Callers therefore always get an answer and
 * cannot tell a missing row from an unreadable database. Nothing is cached, so a later call sees
 * changed data.
 */
#include "config/name_lookup.h"

#include "config/config_query.h"
#include "config/duration_text.h"
#include "platform/format.h"

namespace mox {
namespace {

bool LookupText(const ConfigDatabases& config, const char* dbName, const char* sql,
                std::initializer_list<DbValue> params, std::string& out) {
    std::vector<DbValue> cols;
    if (!LookupFirstRow(config, dbName, sql, params, cols) || cols.empty()) return false;
    // A row that was found counts even when its text is empty; the substitute name does not
    // replace an empty one.
    out = cols[0].AsText();
    return true;
}

// The configuration's keys are the numbers moved by a fixed amount; the numbers may come from
// outside (a client's record), so the sum is taken in 64 bits.
int64_t Key(int number, int offset) { return int64_t{number} + offset; }

}  // namespace

std::string LookupGroupName(const ConfigDatabases& config, int group) {
    std::string name;
    // Group 1 is looked up as key 1000; without a row it becomes "Skill01".
    if (LookupText(config, kConfigDbName, "SELECT group_name FROM ACD_GROUP WHERE group_key = ?",
                   {Key(group, 999)}, name))
        return name;
    return Format("Skill%02d", group);
}

std::string LookupAgentGroupName(const ConfigDatabases& config, int group, int agentGroup) {
    std::string name;
    // Both keys are needed because agent group keys can repeat between groups: group 2, agent
    // group 1 is the pair 1001 and 3000.
    if (LookupText(config, kConfigDbName,
                   "SELECT name FROM ACD_AGENT_GROUP WHERE group_key = ? AND agent_group_key = ?",
                   {Key(group, 999), Key(agentGroup, 2999)}, name))
        return name;
    return Format("AgGp%02d", agentGroup);
}

std::string LookupLineGroupName(const ConfigDatabases& config, int group, int lineGroup) {
    std::string name;
    // Line group 1 is key 2000, again matched together with the group's key.
    if (LookupText(config, kConfigDbName,
                   "SELECT name FROM ACD_LINE_GROUP WHERE group_key = ? AND line_group_key = ?",
                   {Key(group, 999), Key(lineGroup, 1999)}, name))
        return name;
    return Format("LnGp%02d", lineGroup);
}

std::string LookupAgentName(const ConfigDatabases& config, int agent) {
    std::string name;
    // Bound as text, since user_id is a text column.
    if (LookupText(config, kConfigDbName, "SELECT name FROM ACD_AGENT WHERE user_id = ?",
                   {std::to_string(agent)}, name))
        return name;
    return Format("Ag%02d", agent);
}

std::string LookupLineName(const ConfigDatabases& config, int line) {
    std::string name;
    // Line numbers are stored unshifted, so no offset is applied.
    if (LookupText(config, kConfigDbName, "SELECT line_name FROM TECHNICIAN_LINE WHERE line_no = ?", {line},
                   name))
        return name;
    return Format("Ln%02d", line);
}

RoutingNode LookupRoutingNode(const ConfigDatabases& config, int tree, int node) {
    std::vector<DbValue> cols;
    // The tree number is cut to its low 8 bits and not shifted: 257 reads cr_id 1. The node is
    // shifted: node 3 reads node_id 4.
    if (LookupFirstRow(config, kRoutingDbName,
                       "SELECT node_dtmf_sequence, node_desc FROM TREE_CONFIG WHERE cr_id = ? AND node_id = ?",
                       {tree & 0xff, Key(node, 1)}, cols) &&
        cols.size() == 2)
        return RoutingNode{cols[0].AsText(), cols[1].AsText()};
    // The substitute counts one lower than the argument, so node 3 becomes "Node 02". The value is
    // 64 bits wide, hence the cast and the format.
    return RoutingNode{" ", Format("Node %02lld", static_cast<long long>(Key(node, -1)))};
}

std::string LookupRoutingTreeName(const ConfigDatabases& config, int tree) {
    std::string name;
    // Here the tree is shifted, so tree 0 reads cr_id 1, while the substitute "Table 0" shows the
    // number as passed.
    if (LookupText(config, kRoutingDbName, "SELECT name FROM CR_NODE WHERE cr_id = ?", {Key(tree, 1)}, name))
        return name;
    return Format("Table %d", tree);
}

GroupThresholds LoadGroupThresholds(const ConfigDatabases& config, int group) {
    GroupThresholds t;
    // Out-of-range groups get the defaults without opening the database.
    if (group < 1 || group > 50) return t;
    std::vector<DbValue> cols;
    if (LookupFirstRow(config, kConfigDbName,
                       "SELECT alarm_threshold, grade_of_service FROM GROUP_THRESHOLD WHERE group_key = ?",
                       {Key(group, 999)}, cols) &&
        cols.size() == 2) {
        // The defaults survive only when no row is found. An empty text in a found row gives 0
        // seconds, not 45; "02:05" gives 125.
        t.alarmSeconds = ParseDurationText(cols[0].AsText());
        t.gradeOfServiceSeconds = ParseDurationText(cols[1].AsText());
    }
    return t;
}

}  // namespace mox
