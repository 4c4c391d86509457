// The tables of the three configuration databases, as the server reads them.
#include "config/config_create.h"

#include <cstdio>

namespace mox {
namespace {

// The size is given for text columns; the numeric and yes/no helpers leave it at 0.
DbField F(const char* name, DbType type, int size = 0, bool required = false) {
    return DbField{name, type, size, required, true};
}
// Marks the column as required, nothing more. The list after a table's fields names its key
// columns separately, so the two must be kept in step.
DbField Key(const char* name) { return F(name, DbType::Int32, 0, true); }
// This helper and the three below leave the column optional, so readers must expect rows without a
// value.
DbField Text(const char* name, int size) { return F(name, DbType::Text, size); }
DbField Long(const char* name) { return F(name, DbType::Int32); }
DbField Short(const char* name) { return F(name, DbType::Int16); }
DbField YesNo(const char* name) { return F(name, DbType::Boolean); }

// The names here are the ones the SQL of the loaders and lookups spells out; renaming a column
// means changing those statements too.
std::vector<DbTableDef> MakeConfigTables() {
    std::vector<DbTableDef> t;
    t.push_back({"ACD_GROUP", {Key("group_key"), Text("group_name", 30)}, {"group_key"}});
    t.push_back({"ACD_AGENT_GROUP", {Key("group_key"), Key("agent_group_key"), Text("name", 30)},
                 {"group_key", "agent_group_key"}});
    // A line group key may repeat under another group, so only the pair identifies a row. Agent
    // groups above work the same way.
    t.push_back({"ACD_LINE_GROUP", {Key("group_key"), Key("line_group_key"), Text("name", 30)},
                 {"group_key", "line_group_key"}});
    // user_id is text although it holds the agent's number: LoadConfigAgents parses it and
    // LookupAgentName binds its number as a string.
    t.push_back({"ACD_AGENT",
                 {Key("agent_key"), Text("name", 30), Text("user_id", 20), Text("password", 50), Short("agent_type")},
                 {"agent_key"}});
    // With all three columns in the key, an agent can belong to several groups, each with its own
    // priority and wrap_up.
    t.push_back({"ACD_AGENT_USAGE",
                 {Key("group_key"), Key("agent_group_key"), Key("agent_key"), Short("priority"), Long("wrap_up")},
                 {"group_key", "agent_group_key", "agent_key"}});
    // line_no alone is the key, so a line has one row and one group. group_key is optional; a line
    // without it matches no group in the join of LoadConfigLines and is not loaded.
    t.push_back({"TECHNICIAN_LINE",
                 {Long("user_key"), Key("line_no"), Text("line_name", 30), Long("group_key"), Long("line_group_key")},
                 {"line_no"}});
    // The thresholds are "M:S" texts; LoadGroupThresholds turns two of them into seconds.
    t.push_back({"GROUP_THRESHOLD",
                 {Key("group_key"), Text("overflow_threshold", 10), Text("redirect_threshold", 10),
                  Text("alarm_threshold", 10), Long("call_in_queue_alarm"), YesNo("priority_override"),
                  Text("grade_of_service", 10), YesNo("night_mode")},
                 {"group_key"}});
    // The key is user_key, so this definition does not stop two rows from sharing a user_id.
    t.push_back({"ACD_USERID_PASSWORD",
                 {Key("user_key"), F("user_id", DbType::Text, 20, true), Text("password", 50), Short("user_type")},
                 {"user_key"}});
    {
        DbTableDef bins{"MANAGER_STATUS_BIN", {Key("bin_key")}, {"bin_key"}};
        // Appends twelve text columns after bin_key: answer_bin01 to answer_bin06, then
        // abandon_bin01 to abandon_bin06. The longest name has 13 characters and fits the buffer.
        for (const char* kind : {"answer_bin", "abandon_bin"})
            for (int k = 1; k <= 6; ++k) {
                char name[32];
                std::snprintf(name, sizeof name, "%s%02d", kind, k);
                bins.fields.push_back(Text(name, 10));
            }
        t.push_back(std::move(bins));
    }
    {
        DbTableDef wb{"ACD_VIREO_WALLBOARD",
                      {Key("wallboard_key"), Long("group_key"), YesNo("title_on"), Text("title", 50), Short("type"),
                       Text("ip_address", 50), YesNo("summary"), YesNo("buzzar")},
                      {"wallboard_key"}};
        // Added after the first eight columns and before active_wallboard, which makes fifteen
        // columns in all.
        for (const char* p : {"parm_1", "parm_2", "parm_3", "parm_4", "parm_5", "parm_6"}) wb.fields.push_back(Short(p));
        wb.fields.push_back(YesNo("active_wallboard"));
        t.push_back(std::move(wb));
    }
    t.push_back({"ACD_WALLBOARD_MESSAGE", {Key("message_key"), Text("message", 255)}, {"message_key"}});
    t.push_back({"ACD_WALLBOARD_ALARM",
                 {Key("alarm_key"), Long("group_key"), Short("parameter"), Short("function"), Text("threshold", 10),
                  Long("message_key")},
                 {"alarm_key"}});
    t.push_back({"ACD_WALLBOARD_SCHEDULE",
                 {Key("schedule_key"), Long("group_key"), Short("day"), Text("time", 10), Long("message_key")},
                 {"schedule_key"}});
    return t;
}

}  // namespace

const std::vector<DbTableDef>& ConfigTableDefs() {
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const std::vector<DbTableDef> kTables = MakeConfigTables();
    return kTables;
}

const std::vector<DbTableDef>& RoutingTableDefs() {
    // Both columns form the key of TREE_CONFIG, so the lookup by cr_id and node_id finds at most
    // one row.
    static const std::vector<DbTableDef> kTables = {
        {"TREE_CONFIG",
         {Key("cr_id"), Key("node_id"), Text("node_dtmf_sequence", 16), Text("node_desc", 31)},
         {"cr_id", "node_id"}},
        {"CR_NODE", {Key("cr_id"), Text("name", 31)}, {"cr_id"}},
    };
    return kTables;
}

const std::vector<DbTableDef>& SharedTableDefs() {
    // This table has no key columns; RecordDataLogFile simply edits the first row it finds.
    static const std::vector<DbTableDef> kTables = {
        {"ACD_DATA_LOG_TABLE", {YesNo("enable"), Text("fileName", 255)}, {}},
    };
    return kTables;
}

}  // namespace mox
