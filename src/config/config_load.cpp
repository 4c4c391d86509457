/*
 * Reads the agent and line rows for start-up with one joined query each. Both loaders take the
 * same path: clear the output, open the database, run a forward-only query and copy it row by row
 * into the caller's vector. One status value carries the first failure of the query or of a move
 * out of the loop, into the log and the return value. The cursor is declared after the database,
 * so it is destroyed first.
 */
#include "config/config_load.h"

#include <cstdlib>

#include "config/config_query.h"

namespace mox {
namespace {

void LogLoadError(const ConfigDatabases& config, const char* what, const DbStatus& st) {
    if (config.log) WriteServerLogF(*config.log, "%s: %s", what, st.description.c_str());
}

// The agent's number from the text column user_id; false when it holds no number.
bool AgentNumber(const std::string& text, int32_t& number) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // No digits leaves end at the start of the text. Where long has 64 bits, the upper bound keeps
    // the cast below from changing the value.
    if (end == text.c_str() || v < 0 || v > 0x7fffffff) return false;
    while (*end == ' ') ++end;
    // Only spaces may follow the digits: "101 " gives 101, while "10a", "-5" and "" are refused
    // and leave number untouched.
    if (*end) return false;
    number = static_cast<int32_t>(v);
    return true;
}

}  // namespace

bool LoadConfigAgents(const ConfigDatabases& config, std::vector<ConfigAgentRow>& out) {
    out.clear();
    Database db;
    if (DbStatus st = OpenConfigDb(config, kConfigDbName, db); !st) {
        LogLoadError(config, "Load Agents - Unable to open configuration database", st);
        return false;
    }
    Cursor rows;
    // The inner join leaves out usage rows without an agent, and agents whose usage rows all
    // belong to other groups.
    DbStatus st = OpenQuery(db, rows,
                            "SELECT ACD_AGENT.user_id, ACD_AGENT.name, ACD_AGENT.agent_key, ACD_AGENT.agent_type, "
                            "ACD_AGENT_USAGE.priority, ACD_AGENT_USAGE.wrap_up "
                            "FROM ACD_AGENT_USAGE INNER JOIN ACD_AGENT ON ACD_AGENT_USAGE.agent_key = ACD_AGENT.agent_key "
                            "WHERE ACD_AGENT_USAGE.group_key = 1000 AND ACD_AGENT_USAGE.agent_group_key = 3000 "
                            "ORDER BY ACD_AGENT.name",
                            CursorMode::ForwardOnly);
    // The status is tested first, so the cursor of a failed query is never asked for its end.
    while (st && !IsEOF(rows)) {
        ConfigAgentRow r;
        std::string userId = FieldText(rows, "user_id");
        if (AgentNumber(userId, r.number)) {
            r.name = FieldText(rows, "name");
            r.agentKey = static_cast<int32_t>(FieldInt(rows, "agent_key"));
            r.agentType = static_cast<int32_t>(FieldInt(rows, "agent_type"));
            r.priority = static_cast<int32_t>(FieldInt(rows, "priority"));
            r.wrapUp = static_cast<int32_t>(FieldInt(rows, "wrap_up"));
            out.push_back(std::move(r));
        } else if (config.log) {
            // An unusable number costs just this row: st stays good, and the load can still return
            // true.
            WriteServerLogF(*config.log, "Load Agents - Agent key %lld has no agent number in user_id, skipped",
                            static_cast<long long>(FieldInt(rows, "agent_key")));
        }
        // Runs for skipped rows too; without it a skipped row would repeat forever.
        st = MoveNext(rows);
    }
    if (!st) LogLoadError(config, "Load Agents - Database error", st);
    return st.ok();
}

bool LoadConfigLines(const ConfigDatabases& config, std::vector<ConfigLineRow>& out) {
    out.clear();
    Database db;
    if (DbStatus st = OpenConfigDb(config, kConfigDbName, db); !st) {
        LogLoadError(config, "Load Lines - Unable to open configuration database", st);
        return false;
    }
    Cursor rows;
    // Line group keys repeat from group to group, so the line group is matched on both keys.
    DbStatus st = OpenQuery(
        db, rows,
        "SELECT TECHNICIAN_LINE.line_no, TECHNICIAN_LINE.line_name, TECHNICIAN_LINE.group_key, "
        "TECHNICIAN_LINE.line_group_key "
        "FROM (TECHNICIAN_LINE INNER JOIN ACD_GROUP ON TECHNICIAN_LINE.group_key = ACD_GROUP.group_key) "
        "INNER JOIN ACD_LINE_GROUP ON TECHNICIAN_LINE.group_key = ACD_LINE_GROUP.group_key "
        "AND TECHNICIAN_LINE.line_group_key = ACD_LINE_GROUP.line_group_key "
        "ORDER BY TECHNICIAN_LINE.group_key, TECHNICIAN_LINE.line_no",
        CursorMode::ForwardOnly);
    // As with the agents, a failed move ends the loop and the rows already copied stay in out.
    while (st && !IsEOF(rows)) {
        ConfigLineRow r;
        r.lineNumber = static_cast<int32_t>(FieldInt(rows, "line_no"));
        r.name = FieldText(rows, "line_name");
        r.groupKey = static_cast<int32_t>(FieldInt(rows, "group_key"));
        r.lineGroupKey = static_cast<int32_t>(FieldInt(rows, "line_group_key"));
        // Key 1000 gives group 1 and 1049 gives 50. A key outside that range, such as 1050, gives
        // 0, but the line is kept with its original groupKey.
        r.group = r.groupKey >= 1000 && r.groupKey <= 1049 ? r.groupKey - 999 : 0;
        out.push_back(std::move(r));
        st = MoveNext(rows);
    }
    if (!st) LogLoadError(config, "Load Lines - Database error", st);
    return st.ok();
}

}  // namespace mox
