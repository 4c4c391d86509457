/*
 * Builds the three configuration databases, either empty or filled with a demonstration call
 * centre. CreateConfigDatabases checks the size and the existing files, then has BuildFile write
 * each database under a temporary name and renames it into place. BuildFile defines the tables and
 * inserts the rows in one transaction; the fill functions write through a RowWriter, whose status
 * keeps the first failure and decides whether the transaction is committed. Rows refer to one
 * another by computed keys and by list position, so the lists of groups, messages, boards, alarms
 * and schedules have to be changed together.
 */
#include "config/config_create.h"

#include <cstdio>

#include "config/config_files.h"
#include "platform/file.h"
#include "platform/format.h"
#include "db/database.h"
#include "db/sql_text.h"

namespace mox {
namespace {

// Rows are written through one INSERT per table and row, its values bound.
struct RowWriter {
    Database& db;
    // Holds the first failure; once it is set, Insert does nothing, so the fill functions need no
    // checks of their own.
    DbStatus status;

    // The names in cols and the entries in values pair up by position, so both lists need the same
    // length and order. Two columns give "(a, b) VALUES (?, ?)", with the names quoted.
    void Insert(const char* table, std::initializer_list<const char*> cols, std::initializer_list<DbValue> values) {
        if (!status) return;
        std::string names, marks;
        for (const char* c : cols) {
            // The comma operator puts both appends under the one condition, keeping names and
            // marks in step.
            if (!names.empty()) names += ", ", marks += ", ";
            names += QuoteIdentifier(c);
            marks += "?";
        }
        status = Execute(db, "INSERT INTO " + QuoteIdentifier(table) + " (" + names + ") VALUES (" + marks + ")", values);
        if (!status) status.description = std::string(table) + ": " + status.description;
    }
};

// Every name fits the narrowest field that shows it: group, agent and line names the 8
// characters of the live figures clients read (the line of the oldest waiting call among them),
// subgroup names the 10 of the report files.
struct DemoGroup {
    const char* name;
    const char* linePrefix;  // lines are named "<prefix> 01" and on
    const char* agentGroups[2];
    const char* lineGroups[2];
    const char* alarm;
    const char* gradeOfService;
};

// Position gives the key: group g reads entry g - 1 and is stored as group_key g + 999, so Sales
// is 1000 and Service 1004. The boards, alarms and schedules below name groups by these keys, so
// reordering the entries would move them to other groups.
constexpr DemoGroup kGroups[] = {
    {"Sales", "Sales", {"SalesDay", "SalesEve"}, {"SalesMain", "SalesVIP"}, "01:30", "00:20"},
    {"Support", "Supp", {"Tier1", "Tier2"}, {"SuppMain", "SuppPrem"}, "02:00", "00:30"},
    {"Billing", "Bill", {"BillDesk", "BillColl"}, {"BillMain", "BillBack"}, "01:00", "00:25"},
    {"Returns", "Ret", {"RetDesk", "RetWh"}, {"RetMain", "RetTrade"}, "03:00", "00:40"},
    {"Service", "Svc", {"SvcDay", "SvcNight"}, {"SvcMain", "SvcEmerg"}, "00:45", "00:15"},
};

constexpr const char* kAgentNames[] = {
    "A.Baker",  "B.Carter", "C.Dunn",   "D.Ellis",  "E.Foster", "F.Grant",  "G.Hayes",  "H.Irwin",
    "I.Jordan", "J.Keller", "K.Lowe",   "L.Mason",  "M.Nolan",  "N.Owens",  "O.Price",  "P.Quinn",
    "Q.Reyes",  "R.Shaw",   "S.Turner", "T.Upton",  "U.Vance",  "V.Walsh",  "W.Young",  "X.Zimmer",
    "Y.Abbott", "Z.Brooks", "A.Chan",   "B.Doyle",  "C.Evans",  "D.Flynn",
};
constexpr int kNamedAgents = sizeof kAgentNames / sizeof kAgentNames[0];

// Groups beyond the demonstration's five are named after their number.
struct GroupNames {
    std::string name, agentGroups[2], lineGroups[2], alarm, gradeOfService;
};
// Takes the group number counted from 1. Group 7 becomes "Group07" with "G07AgtA" and "G07LineB";
// two digits are enough for the 50 groups allowed and keep the names within 8 characters.
GroupNames NamesOf(int g) {
    if (g <= 5) {
        const DemoGroup& d = kGroups[g - 1];
        return {d.name, {d.agentGroups[0], d.agentGroups[1]}, {d.lineGroups[0], d.lineGroups[1]}, d.alarm, d.gradeOfService};
    }
    return {Format("Group%02d", g), {Format("G%02dAgtA", g), Format("G%02dAgtB", g)},
            {Format("G%02dLineA", g), Format("G%02dLineB", g)}, "02:00", "00:30"};
}

void FillDemoConfig(RowWriter& w, const DemoSize& size) {
    for (int g = 1; g <= size.groups; ++g) {
        const GroupNames n = NamesOf(g);
        // The order in which a group's rows are written follows its keys: group_key starts at
        // 1000, line_group_key at 2000 and agent_group_key at 3000. The last two restart in each
        // group, so they identify a row only together with group_key.
        w.Insert("ACD_GROUP", {"group_key", "group_name"}, {g + 999, n.name});
        for (int k = 1; k <= 2; ++k) {
            w.Insert("ACD_AGENT_GROUP", {"group_key", "agent_group_key", "name"}, {g + 999, k + 2999, n.agentGroups[k - 1]});
            w.Insert("ACD_LINE_GROUP", {"group_key", "line_group_key", "name"}, {g + 999, k + 1999, n.lineGroups[k - 1]});
        }
        w.Insert("GROUP_THRESHOLD",
                 {"group_key", "overflow_threshold", "redirect_threshold", "alarm_threshold", "call_in_queue_alarm",
                  "priority_override", "grade_of_service", "night_mode"},
                 {g + 999, "03:00", "05:00", n.alarm, 5, 0, n.gradeOfService, 0});
    }
    // Every agent works in the pool of group 1, agent group 1 (the agents the server loads
    // at start-up), and in one agent group of its own group.
    const int agents = size.groups * size.agentsPerGroup;
    // Agents are dealt to the groups in turn, and each full round switches between the two agent
    // groups. With 5 groups, a = 7 gives key 8, number 108, group 7 % 5 + 1 = 3 and agent group 7
    // / 5 % 2 + 1 = 2.
    for (int a = 0; a < agents; ++a) {
        int key = a + 1;
        int number = 101 + a;
        int group = a % size.groups + 1;
        int agentGroup = a / size.groups % 2 + 1;
        // The list covers the first 30 agents; a = 30 has number 131 and is named "Agt00131",
        // which just fills 8 characters.
        std::string name = a < kNamedAgents ? kAgentNames[a] : Format("Agt%05d", number);
        // The last agent of each ten (a = 9, 19, 29) gets agent_type 1, the others 0.
        w.Insert("ACD_AGENT", {"agent_key", "name", "user_id", "agent_type"},
                 {key, name, std::to_string(number), a % 10 == 9 ? 1 : 0});
        w.Insert("ACD_AGENT_USAGE", {"group_key", "agent_group_key", "agent_key", "priority", "wrap_up"},
                 {1000, 3000, key, 1, 10});
        // An agent whose own place is group 1, agent group 1 already has that row from the insert
        // above; without the test the same three keys would be written twice.
        if (group != 1 || agentGroup != 1)
            w.Insert("ACD_AGENT_USAGE", {"group_key", "agent_group_key", "agent_key", "priority", "wrap_up"},
                     {group + 999, agentGroup + 2999, key, 2, 15});
    }
    for (int g = 1; g <= size.groups; ++g)
        for (int k = 1; k <= size.linesPerGroup; ++k)
            w.Insert("TECHNICIAN_LINE", {"user_key", "line_no", "line_name", "group_key", "line_group_key"},
                     {0, DemoLineNumber(g, k, size.linesPerGroup), DemoLineName(g, k), g + 999, (k <= 4 ? 1 : 2) + 1999});
    // The exit login takes at most 3 digits each: one user of every type that may stop the
    // server (0, 1000, 2000) and one that may not (3000).
    w.Insert("ACD_USERID_PASSWORD", {"user_key", "user_id", "password", "user_type"}, {1, "900", "123", 0});
    w.Insert("ACD_USERID_PASSWORD", {"user_key", "user_id", "password", "user_type"}, {2, "901", "456", 1000});
    w.Insert("ACD_USERID_PASSWORD", {"user_key", "user_id", "password", "user_type"}, {3, "902", "789", 2000});
    w.Insert("ACD_USERID_PASSWORD", {"user_key", "user_id", "password", "user_type"}, {4, "903", "321", 3000});

    // Wallboards on 127.0.0.11 and on: two-line boards of Sales (with a title) and of the whole
    // centre, one-line boards of Support and Billing, and a two-line board of Returns.
    // A smaller call centre keeps the boards, alarms and schedules of the groups it has.
    auto exists = [&](int groupKey) { return groupKey == 0 || groupKey == 900 || groupKey - 999 <= size.groups; };
    // Skips the board when its group was not created: with 2 groups, key 1002 gives 1002 - 999 = 3
    // and is left out, while keys 0 and 900 pass at any size. Exactly six parms are expected, as
    // p[0] to p[5] are read without a length check.
    auto board = [&](int key, int groupKey, bool titleOn, const char* title, int type, const char* ip, bool summary,
                     bool buzzer, std::initializer_list<int> parms) {
        if (!exists(groupKey)) return;
        auto p = parms.begin();
        w.Insert("ACD_VIREO_WALLBOARD",
                 {"wallboard_key", "group_key", "title_on", "title", "type", "ip_address", "summary", "buzzar", "parm_1",
                  "parm_2", "parm_3", "parm_4", "parm_5", "parm_6", "active_wallboard"},
                 {key, groupKey, titleOn ? 1 : 0, title, type, ip, summary ? 1 : 0, buzzer ? 1 : 0, p[0], p[1], p[2], p[3],
                  p[4], p[5], 1});
    };
    board(1, 1000, true, "Sales Desk", 1, "127.0.0.11", true, true, {113, 114, 112, 115, 115, 115});
    board(2, 1001, false, "", 2, "127.0.0.12", true, false, {113, 101, 103, 115, 115, 115});
    board(3, 0, false, "", 4, "127.0.0.13", true, false, {113, 114, 112, 101, 103, 107});
    board(4, 1002, false, "", 3, "127.0.0.14", false, false, {113, 103, 115, 115, 115, 115});
    board(5, 1003, false, "", 1, "127.0.0.15", true, false, {113, 110, 111, 100, 102, 106});

    // The position in this list is the message_key that the alarms and schedules below use, so new
    // texts belong at the end, with the loop's count of 6 raised to match.
    const char* messages[] = {
        "Welcome to the Sales desk",
        "Calls waiting (QL), oldest (QT) s",
        "Abandoned this hour: (AH)",
        "Service level today (SD) percent",
        "Team meeting at 16:00 in room 2",
        "Queue is long: (QL) callers waiting",
    };
    // Written whatever the number of groups, so a message key used by a remaining alarm or
    // schedule is present.
    for (int k = 0; k < 6; ++k) w.Insert("ACD_WALLBOARD_MESSAGE", {"message_key", "message"}, {k, messages[k]});

    // Alarms the demonstration's traffic reaches: Sales's board scrolls message 5 while two or
    // more callers wait, Support's board blinks its queue figure while anyone waits.
    auto alarm = [&](int key, int groupKey, int parameter, const char* threshold, int message) {
        // The function value 102 is the same for each alarm; only the parameter, threshold and
        // message vary.
        if (exists(groupKey))
            w.Insert("ACD_WALLBOARD_ALARM", {"alarm_key", "group_key", "parameter", "function", "threshold", "message_key"},
                     {key, groupKey, parameter, 102, threshold, message});
    };
    alarm(1, 1000, 113, "2", 5);
    // The message keys run from 0 to 5, so -1 names no message, here and in alarm 3.
    alarm(2, 1001, 113, "1", -1);
    alarm(3, 900, 103, "10", -1);

    auto schedule = [&](int key, int groupKey, int day, const char* time, int message) {
        if (exists(groupKey))
            w.Insert("ACD_WALLBOARD_SCHEDULE", {"schedule_key", "group_key", "day", "time", "message_key"},
                     {key, groupKey, day, time, message});
    };
    // Message 4 announces the 16:00 meeting, hence the time a quarter of an hour earlier; changing
    // one calls for changing the other.
    schedule(1, 1000, 7, "15:45", 4);
    schedule(2, 900, 9, "08:30", 0);
    schedule(3, 1001, 1, "12:00", 3);
}

// Runs for the empty configuration too, which therefore still has its one row of bins. Only the
// answer limits depend on demo; the abandon limits are the same in both.
void FillTimeBins(RowWriter& w, bool demo) {
    // The empty database holds the server's defaults; the demo answers faster.
    const char* answer[6] = {"0:20", "0:40", "1:00", "1:20", "1:40", "2:00"};
    const char* answerDemo[6] = {"0:10", "0:20", "0:30", "0:45", "1:00", "1:30"};
    const char* abandon[6] = {"0:20", "0:40", "1:00", "1:20", "1:40", "2:00"};
    const char** a = demo ? answerDemo : answer;
    w.Insert("MANAGER_STATUS_BIN",
             {"bin_key", "answer_bin01", "answer_bin02", "answer_bin03", "answer_bin04", "answer_bin05", "answer_bin06",
              "abandon_bin01", "abandon_bin02", "abandon_bin03", "abandon_bin04", "abandon_bin05", "abandon_bin06"},
             {1, a[0], a[1], a[2], a[3], a[4], a[5], abandon[0], abandon[1], abandon[2], abandon[3], abandon[4], abandon[5]});
}

void FillDemoRouting(RowWriter& w) {
    struct Tree { int tree; const char* name; const char* nodes[4][2]; };
    const Tree trees[] = {
        {0, "Main Menu", {{"1", "Sales"}, {"2", "Support"}, {"3", "Billing"}, {"0", "Operator"}}},
        {1, "After Hours", {{"1", "Emergency"}, {"2", "Voicemail"}, {"9", "Repeat"}, {"0", "Disconnect"}}},
        {2, "Support Menu", {{"21", "Hardware"}, {"22", "Software"}, {"23", "Accounts"}, {"29", "Back"}}},
    };
    for (const Tree& t : trees) {
        w.Insert("CR_NODE", {"cr_id", "name"}, {t.tree + 1, t.name});
        // node_id is the position in the tree, 1 to 4, and is separate from the digits dialled:
        // "Operator" in the first tree is node 4 with the sequence "0".
        for (int n = 0; n < 4; ++n)
            w.Insert("TREE_CONFIG", {"cr_id", "node_id", "node_dtmf_sequence", "node_desc"},
                     {t.tree, n + 1, t.nodes[n][0], t.nodes[n][1]});
    }
}

enum class Kind { Config, Routing, Shared };

// Returns the first error met, or the result of the commit. A failure on the way returns before
// CommitTrans, so the tables and rows written so far are not committed.
DbStatus BuildFile(const std::string& path, Kind kind, bool demo, const DemoSize& size) {
    Database db;
    if (DbStatus st = CreateDatabase(db, path); !st) return st;
    const std::vector<DbTableDef>& defs =
        kind == Kind::Config ? ConfigTableDefs() : kind == Kind::Routing ? RoutingTableDefs() : SharedTableDefs();
    // The result of BeginTrans is the writer's starting status, so if no transaction could be
    // opened, the table loop stops at once and the inserts do nothing.
    RowWriter w{db, BeginTrans(db)};
    for (const DbTableDef& t : defs) {
        if (!w.status) break;
        // Tables come before the rows that need them, and the error text gets the table's name in
        // front, as it does in Insert.
        w.status = DefineTable(db, t);
        if (!w.status) w.status.description = t.name + ": " + w.status.description;
    }
    // With demo false, the routing file gets its tables but no rows, while the shared file gets
    // its single row, with enable 0, in both modes.
    switch (kind) {
        case Kind::Config:
            FillTimeBins(w, demo);
            if (demo) FillDemoConfig(w, size);
            break;
        case Kind::Routing:
            if (demo) FillDemoRouting(w);
            break;
        case Kind::Shared:
            w.Insert("ACD_DATA_LOG_TABLE", {"enable", "fileName"}, {0, ""});
            break;
    }
    if (!w.status) return w.status;
    return CommitTrans(db);
}

}  // namespace

std::string DemoLineName(int group, int k) {
    // The range test on group has to stay in front of the lookup, since kGroups has entries for
    // groups 1 to 5 only.
    if (group >= 1 && group <= 5 && k <= 99) return Format("%s %02d", kGroups[group - 1].linePrefix, k);
    if (k <= 9) return Format("Grp%02d %d", group, k);
    return Format("G%02dL%d", group, k);
}

int DemoLineNumber(int group, int k, int linesPerGroup) {
    int stride = 10;
    while (stride <= linesPerGroup) stride *= 10;
    return 200 + (group - 1) * stride + k;
}

ConfigCreateResult CreateConfigDatabases(const std::string& dir, bool demo, bool force, const DemoSize& size) {
    ConfigCreateResult r;
    // The size is used by the demonstration alone, so an empty configuration is created whatever
    // it holds. Zero agents or lines is accepted, but at least one group is required.
    if (demo && (size.groups < 1 || size.groups > 50 || size.agentsPerGroup < 0 || size.linesPerGroup < 0 ||
                 size.linesPerGroup > kDemoMaxLinesPerGroup || size.groups * size.agentsPerGroup > kDemoMaxAgents)) {
        r.message = Format("A call centre of %d groups, %d agents and %d lines a group is beyond the limits "
                           "(1..50 groups, %d agents in all, %d lines a group)",
                           size.groups, size.agentsPerGroup, size.linesPerGroup, kDemoMaxAgents, kDemoMaxLinesPerGroup);
        return r;
    }
    ConfigDatabases where;
    where.dir = dir.empty() ? "." : dir;
    if (!MakeDirectories(where.dir)) {
        r.message = "Unable to create the directory " + where.dir;
        return r;
    }
    const std::pair<const char*, Kind> files[] = {
        {kConfigDbName, Kind::Config}, {kRoutingDbName, Kind::Routing}, {kSharedDbName, Kind::Shared}};
    // The three names are all checked before the first file is built, so a refusal changes none of
    // them.
    if (!force)
        for (auto& f : files)
            if (FileExists(ConfigPath(where, f.first))) {
                r.message = ConfigPath(where, f.first) + " already exists; use --force to replace it";
                return r;
            }
    // Each file is built beside its final name and renamed over it, so a failure never
    // leaves a half-made configuration behind.
    for (auto& f : files) {
        std::string path = ConfigPath(where, f.first);
        std::string temp = path + ".new";
        // Removes what an interrupted earlier run may have left under the temporary name, so that
        // the build does not start on old contents.
        std::remove(temp.c_str());
        DbStatus st = BuildFile(temp, f.second, demo, size);
        // Waits for a successful build, so that a failed one leaves the old database with its
        // journal files still beside it.
        if (st) {
            // A journal left from an earlier file of that name belongs to other contents.
            std::remove((path + "-journal").c_str());
            std::remove((path + "-wal").c_str());
            std::remove((path + "-shm").c_str());
        }
        // The rename is tried only after a good build. If st is good inside this branch, the
        // rename must have failed, which is how the message below tells the two cases apart.
        if (!st || std::rename(temp.c_str(), path.c_str()) != 0) {
            std::remove(temp.c_str());
            r.message = "Unable to create " + path + ": " + (st ? std::string("rename failed") : st.description);
            return r;
        }
    }
    r.ok = true;
    r.message = demo ? "Created the demonstration configuration in " + where.dir
                     : "Created empty configuration databases in " + where.dir;
    return r;
}

}  // namespace mox
