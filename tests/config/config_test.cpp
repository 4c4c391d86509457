/*
 * Runs the configuration loads, lookups and credential check against databases that
 * CreateConfigDatabases writes to a temporary folder. ConfigTest makes the files with or without
 * the demonstration's rows, adds rows by SQL and then reads through a ConfigDatabases that names
 * the folder; Make has to come before Run, whose statements need the tables. SizedDemo repeats the
 * creation for other numbers of groups, agents and lines, and MoxctlConfigInit goes through the
 * moxctl program and checks its exit codes. Absent or damaged databases are expected to give
 * default values or a false result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "config/config_create.h"
#include "config/config_load.h"
#include "config/credentials.h"
#include "config/data_log.h"
#include "config/duration_text.h"
#include "config/name_lookup.h"
#include "core/log/server_log.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/format.h"
#include "db/cursor.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

// GoogleTest builds a new fixture for each test, so rows added or files damaged in one test do not
// reach the next.
class ConfigTest : public ::testing::Test {
protected:
    // ASSERT_TRUE returns from this helper only, which is why it has to be void; after a failure
    // the test body still runs on.
    void Make(bool demo) {
        ConfigCreateResult r = CreateConfigDatabases(dir.Path(), demo, false);
        ASSERT_TRUE(r.ok) << r.message;
        config.dir = dir.Path();
    }
    // Opens the file anew for one statement, and the handle goes out of scope on return, before
    // the test reads the row back. The params fill the question marks in sql in order.
    void Run(const char* file, const std::string& sql, std::initializer_list<DbValue> params = {}) {
        Database db;
        ASSERT_TRUE(OpenDatabase(db, dir.File(file), DbAccess::ReadWrite));
        DbStatus st = Execute(db, sql, params);
        ASSERT_TRUE(st) << st.description;
    }

    test::TempDir dir;
    ConfigDatabases config;
};

TEST_F(ConfigTest, MissingRowsGiveTheDefaultNames) {
    Make(false);
    ConfigDatabases missing;
    missing.dir = dir.File("nowhere");
    // The same defaults are due in both cases: a configuration that exists without matching rows,
    // and one whose folder does not exist.
    for (const ConfigDatabases* c : {&config, &missing}) {
        EXPECT_EQ(LookupGroupName(*c, 7), "Skill07");
        EXPECT_EQ(LookupAgentGroupName(*c, 7, 3), "AgGp03");
        EXPECT_EQ(LookupLineGroupName(*c, 7, 2), "LnGp02");
        EXPECT_EQ(LookupAgentName(*c, 12), "Ag12");
        EXPECT_EQ(LookupLineName(*c, 5), "Ln05");
        EXPECT_EQ(LookupRoutingTreeName(*c, 4), "Table 4");
        // The default description counts one below the argument, 5 giving "Node 04", while the
        // names above carry their number unchanged. The default sequence is one blank, not an
        // empty text.
        RoutingNode n = LookupRoutingNode(*c, 2, 5);
        EXPECT_EQ(n.sequence, " ");
        EXPECT_EQ(n.description, "Node 04");
        GroupThresholds t = LoadGroupThresholds(*c, 3);
        EXPECT_EQ(t.alarmSeconds, 45);
        EXPECT_EQ(t.gradeOfServiceSeconds, 45);
        // 0 is a real user type, that of user 900 in the demonstration, so a refusal has to be -1.
        EXPECT_EQ(CheckCredentials(*c, "900", "123").userType, -1);
    }
}

TEST_F(ConfigTest, LookupsFindTheirRows) {
    Make(true);
    // Key and number differ on purpose: agent 12 is found by the user_id text '12', not by
    // agent_key 99.
    Run(kConfigDbName, "INSERT INTO ACD_AGENT (agent_key, name, user_id) VALUES (99, 'Twelve', '12')");
    EXPECT_EQ(LookupAgentName(config, 12), "Twelve");
    EXPECT_EQ(LookupGroupName(config, 1), "Sales");
    EXPECT_EQ(LookupAgentGroupName(config, 2, 2), "Tier2");
    EXPECT_EQ(LookupLineGroupName(config, 1, 2), "SalesVIP");
    EXPECT_EQ(LookupLineName(config, 201), "Sales 01");
    EXPECT_EQ(LookupRoutingTreeName(config, 0), "Main Menu");
    RoutingNode n = LookupRoutingNode(config, 0, 1);
    EXPECT_EQ(n.sequence, "2");
    EXPECT_EQ(n.description, "Support");
}

TEST_F(ConfigTest, DurationTexts) {
    // The text is minutes:seconds. A lone number is minutes, so "2" is 120; a third part is
    // ignored, so "10:05:09" is 10 * 60 + 5 = 605; text without a number gives 0. Results stop at
    // INT32_MAX: 35791394 * 60 + 7 is exactly that value, and 999999999:59 lies far beyond it.
    struct Case {
        const char* text;
        int32_t seconds;
    } cases[] = {{"01:30", 90}, {"2", 120}, {"", 0}, {"0:45", 45}, {"10:05:09", 605}, {"abc", 0}, {":30", 30},
                   {"999999999:59", INT32_MAX}, {"35791394:07", INT32_MAX}};
    for (const Case& k : cases) EXPECT_EQ(ParseDurationText(k.text), k.seconds) << '"' << k.text << '"';
}

TEST_F(ConfigTest, GroupThresholds) {
    Make(false);
    // Group keys start at 1000 for group 1, so key 1002 is the group 3 loaded below.
    Run(kConfigDbName, "INSERT INTO GROUP_THRESHOLD (group_key, alarm_threshold, grade_of_service) VALUES (1002, '01:30', '2')");
    GroupThresholds t = LoadGroupThresholds(config, 3);
    EXPECT_EQ(t.alarmSeconds, 90);
    EXPECT_EQ(t.gradeOfServiceSeconds, 120);
    // Group 4 has no row. 0 and 51 lie just outside the groups 1 to 50 and get the default of 45
    // as well, not an error.
    EXPECT_EQ(LoadGroupThresholds(config, 4).alarmSeconds, 45);
    EXPECT_EQ(LoadGroupThresholds(config, 0).alarmSeconds, 45);
    EXPECT_EQ(LoadGroupThresholds(config, 51).gradeOfServiceSeconds, 45);
}

TEST_F(ConfigTest, CredentialCheckBindsItsTexts) {
    Make(true);
    // User type 2000 is also that of user 902, so the extra row is told apart by its user_key 7.
    Run(kConfigDbName, "INSERT INTO ACD_USERID_PASSWORD (user_key, user_id, password, user_type) VALUES (7, ?, ?, 2000)",
        {"o'brien", "it's"});
    // The first four are the demonstration's users. The texts with quotes must be compared as
    // plain characters: they match nobody, except o'brien, whose row really holds them.
    struct Case {
        const char* user;
        const char* password;
        int16_t type;
    } cases[] = {
        {"900", "123", 0},
        {"901", "456", 1000},
        {"902", "789", 2000},
        {"903", "321", 3000},
        {"900", "124", -1},
        {"900", "' OR '1'='1", -1},
        {"' OR 1=1 --", "x", -1},
        {"900'--", "", -1},
        {"o'brien", "it's", 2000},
    };
    for (const Case& k : cases) EXPECT_EQ(CheckCredentials(config, k.user, k.password).userType, k.type) << k.user;
    EXPECT_EQ(CheckCredentials(config, "o'brien", "it's").userKey, 7);
    EXPECT_TRUE(LookupGroupName(config, 1) == "Sales");  // the table is untouched
}

TEST_F(ConfigTest, LoadAgentsAndLines) {
    Make(true);
    std::vector<ConfigAgentRow> agents;
    ASSERT_TRUE(LoadConfigAgents(config, agents));
    // The demonstration's 5 groups of 6 agents.
    ASSERT_EQ(agents.size(), 30u);
    // Strictly less, so the check covers the order by name and also that no name comes twice.
    for (size_t k = 1; k < agents.size(); ++k) EXPECT_LT(agents[k - 1].name, agents[k].name);
    EXPECT_EQ(agents[0].name, "A.Baker");
    EXPECT_EQ(agents[0].number, 101);

    // A line of a group key outside 1000..1049 is loaded with group 0.
    Run(kConfigDbName, "INSERT INTO ACD_GROUP (group_key, group_name) VALUES (1060, 'Far')");
    Run(kConfigDbName, "INSERT INTO ACD_LINE_GROUP (group_key, line_group_key, name) VALUES (1060, 2000, 'FarLines')");
    Run(kConfigDbName,
        "INSERT INTO TECHNICIAN_LINE (user_key, line_no, line_name, group_key, line_group_key) VALUES (0, 999, 'Far 1', 1060, 2000)");
    std::vector<ConfigLineRow> lines;
    ASSERT_TRUE(LoadConfigLines(config, lines));
    // The demonstration's 30 lines and the one just added, which is kept although its group is out
    // of range.
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines.front().lineNumber, 201);
    EXPECT_EQ(lines.front().group, 1);
    EXPECT_EQ(lines.back().lineNumber, 999);
    EXPECT_EQ(lines.back().group, 0);
    for (size_t k = 1; k + 1 < lines.size(); ++k) EXPECT_LT(lines[k - 1].lineNumber, lines[k].lineNumber);

    ConfigDatabases missing;
    missing.dir = dir.File("nowhere");
    // agents still holds the 30 rows of the first load, so the next check proves that a failed
    // load empties the vector and leaves no old rows to be taken for new ones.
    EXPECT_FALSE(LoadConfigAgents(missing, agents));
    EXPECT_TRUE(agents.empty());
}

TEST_F(ConfigTest, BadDatabasesAndRowsAreSurvivedAndLogged) {
    Make(true);
    FakeClock clock(1014984000);
    ServerLog log(clock);
    OpenServerLog(log, dir.File("mox.log"));
    // config keeps only the address, so log has to stay alive for every load and lookup below.
    config.log = &log;
    // The user_id 'x7' is not a number. The usage row below puts the agent into a group as well,
    // yet the load must leave it out, still return true and still give 30 agents.
    Run(kConfigDbName, "INSERT INTO ACD_AGENT (agent_key, name, user_id) VALUES (98, 'Nobody', 'x7')");
    Run(kConfigDbName, "INSERT INTO ACD_AGENT_USAGE (group_key, agent_group_key, agent_key) VALUES (1000, 3000, 98)");
    std::vector<ConfigAgentRow> agents;
    EXPECT_TRUE(LoadConfigAgents(config, agents));
    EXPECT_EQ(agents.size(), 30u);
    EXPECT_NE(dir.Read("mox.log").find("Agent key 98 has no agent number"), std::string::npos);

    // A configuration file that is no database: defaults everywhere, one log line per load.
    dir.Write(kConfigDbName, std::string(8192, 'z'));
    EXPECT_EQ(LookupGroupName(config, 1), "Skill01");
    // An unusual password, so that the search of the log below can show that a failed check does
    // not write it there.
    EXPECT_EQ(CheckCredentials(config, "900", "6a7b8").userType, -1);
    std::vector<ConfigLineRow> lines;
    EXPECT_FALSE(LoadConfigLines(config, lines));
    std::string text = dir.Read("mox.log");
    EXPECT_NE(text.find("Load Lines - Unable to open configuration database"), std::string::npos);
    EXPECT_EQ(text.find("6a7b8"), std::string::npos);
    CloseServerLog(log);
}

TEST_F(ConfigTest, RecordDataLogFile) {
    Make(false);
    RecordDataLogFile(config, "event.log");
    Database db;
    // The name goes to the shared database, not to the configuration one. The fields are read
    // straight after OpenTable, which relies on the cursor already standing on the first row.
    ASSERT_TRUE(OpenDatabase(db, dir.File(kSharedDbName), DbAccess::ReadOnly));
    Cursor c;
    ASSERT_TRUE(OpenTable(db, c, "ACD_DATA_LOG_TABLE"));
    EXPECT_EQ(FieldText(c, "fileName"), "event.log");
    EXPECT_EQ(FieldInt(c, "enable"), 1);
}

TEST_F(ConfigTest, CreateRefusesToOverwriteWithoutForce) {
    Make(true);
    ConfigCreateResult again = CreateConfigDatabases(dir.Path(), false, false);
    // The refusal must also leave the old files as they were, which the name "Sales" shows. The
    // forced creation without the demonstration then replaces them, and group 1 falls back to its
    // default name.
    EXPECT_FALSE(again.ok);
    EXPECT_NE(again.message.find("already exists"), std::string::npos);
    EXPECT_EQ(LookupGroupName(config, 1), "Sales");
    ASSERT_TRUE(CreateConfigDatabases(dir.Path(), false, true).ok);
    EXPECT_EQ(LookupGroupName(config, 1), "Skill01");
}

TEST_F(ConfigTest, DemoHoldsEveryTableTheServerReads) {
    Make(true);
    Database db;
    ASSERT_TRUE(OpenDatabase(db, dir.File(kConfigDbName), DbAccess::ReadOnly));
    // The counts are lower bounds, not exact: the demonstration's 30 agents pass against 24. Rows
    // may be added to it without a change here, but not taken away below these numbers.
    struct Case {
        const char* sql;
        int64_t atLeast;
    } cases[] = {
        {"SELECT COUNT(*) AS n FROM ACD_GROUP", 5},
        {"SELECT COUNT(*) AS n FROM ACD_AGENT", 24},
        {"SELECT COUNT(*) AS n FROM TECHNICIAN_LINE", 24},
        {"SELECT COUNT(DISTINCT user_type) AS n FROM ACD_USERID_PASSWORD WHERE user_type IN (0, 1000, 3000)", 3},
        {"SELECT COUNT(*) AS n FROM ACD_VIREO_WALLBOARD WHERE ip_address IN ('127.0.0.11','127.0.0.12','127.0.0.13','127.0.0.14','127.0.0.15')", 5},
        {"SELECT COUNT(DISTINCT type) AS n FROM ACD_VIREO_WALLBOARD", 3},
        {"SELECT COUNT(*) AS n FROM ACD_WALLBOARD_MESSAGE WHERE message LIKE '%(%)%'", 2},
        {"SELECT COUNT(*) AS n FROM ACD_WALLBOARD_ALARM", 2},
        {"SELECT COUNT(*) AS n FROM ACD_WALLBOARD_SCHEDULE", 2},
        {"SELECT COUNT(*) AS n FROM MANAGER_STATUS_BIN", 1},
        {"SELECT COUNT(*) AS n FROM GROUP_THRESHOLD", 5},
    };
    // A COUNT query gives one row even for an empty table, so the field can be read without a
    // check for the end.
    for (const Case& k : cases) {
        Cursor c;
        DbStatus st = OpenQuery(db, c, k.sql, CursorMode::ForwardOnly);
        ASSERT_TRUE(st) << k.sql << ": " << st.description;
        EXPECT_GE(FieldInt(c, "n"), k.atLeast) << k.sql;
    }
}

// The demonstration's names fit the narrowest field that shows them, so no display cuts one.
TEST_F(ConfigTest, DemoNamesFitTheFieldsThatShowThem) {
    Make(true);
    // The limits repeat the widths of the fields named in shownIn, which serves only the failure
    // message. A field that gets narrower needs its limit lowered here too.
    struct Case {
        const char* file;
        const char* table;
        const char* column;
        int64_t limit;  // characters
        const char* shownIn;
    } cases[] = {
        {kConfigDbName, "ACD_GROUP", "group_name", 8, "the group figures entry"},
        {kConfigDbName, "ACD_AGENT", "name", 8, "the agent entry"},
        {kConfigDbName, "TECHNICIAN_LINE", "line_name", 8, "the oldest call's line in the group figures entry"},
        {kConfigDbName, "ACD_AGENT_GROUP", "name", 10, "agentSubgroupName of the reports"},
        {kConfigDbName, "ACD_LINE_GROUP", "name", 10, "lineSubgroupName of the reports"},
        {kConfigDbName, "ACD_VIREO_WALLBOARD", "title", 16, "a wallboard's title"},
        {kConfigDbName, "ACD_WALLBOARD_MESSAGE", "message", 79, "a wallboard message"},
        {kRoutingDbName, "CR_NODE", "name", 31, "tableName of the Customer Route Report"},
        {kRoutingDbName, "TREE_CONFIG", "node_dtmf_sequence", 16, "name of the Node Traffic Report"},
        {kRoutingDbName, "TREE_CONFIG", "node_desc", 31, "desc of the Node Traffic Report"},
    };
    for (const Case& k : cases) {
        Database db;
        ASSERT_TRUE(OpenDatabase(db, dir.File(k.file), DbAccess::ReadOnly));
        Cursor c;
        // MAX over an empty table is NULL and would pass any limit, so the rows are counted too
        // and must be more than none.
        std::string sql = std::string("SELECT MAX(LENGTH(") + k.column + ")) AS n, COUNT(*) AS rows FROM " + k.table;
        ASSERT_TRUE(OpenQuery(db, c, sql, CursorMode::ForwardOnly)) << sql;
        EXPECT_GT(FieldInt(c, "rows"), 0) << k.table;
        EXPECT_LE(FieldInt(c, "n"), k.limit) << k.table << "." << k.column << " is shown in " << k.shownIn;
    }
}

// The demonstration at other sizes: every agent and line there and loaded, numbers unique and in
// their ranges, each line in its group, the names within their fields, the boards of missing
// groups left out; sizes beyond the limits refused with nothing written.
TEST(SizedDemo, HoldsEveryAgentAndLineOfItsSize) {
    // The distance between the groups' first lines grows with the lines in a group: 10 for 6
    // lines, 100 for 12 and 1000 for 150, so the last of 5 groups starts at 201 + 4 * 10 = 241. A
    // firstLineOfLastGroup of 0 marks a size without lines. With 2 groups only 3 of the 5 boards
    // remain.
    struct Case {
        DemoSize size;
        int firstLineOfLastGroup;
        int boards;
    } cases[] = {
        {{5, 6, 6}, 241, 5},  // the demonstration's own
        {{50, 3, 12}, 200 + 49 * 100 + 1, 5},
        {{7, 1, 150}, 200 + 6 * 1000 + 1, 5},
        {{2, 40, 0}, 0, 3},
    };
    for (const Case& k : cases) {
        const DemoSize& n = k.size;
        SCOPED_TRACE(testing::Message() << n.groups << " groups, " << n.agentsPerGroup << " agents and " << n.linesPerGroup
                                        << " lines a group");
        // A folder for each size, because creation without force refuses one that already holds
        // the databases.
        test::TempDir dir;
        ConfigCreateResult r = CreateConfigDatabases(dir.Path(), true, false, n);
        ASSERT_TRUE(r.ok) << r.message;
        ConfigDatabases config;
        config.dir = dir.Path();
        std::vector<ConfigAgentRow> agents;
        ASSERT_TRUE(LoadConfigAgents(config, agents));
        ASSERT_EQ(agents.size(), static_cast<size_t>(n.groups * n.agentsPerGroup));
        std::set<int32_t> numbers;
        for (const auto& a : agents) {
            numbers.insert(a.number);
            EXPECT_LE(a.name.size(), 8u) << a.name;
        }
        // Together the three checks leave no gap: as many different numbers as agents, from 101 up
        // to 100 plus their count. 50 groups of 3 give 150 agents, numbered 101 to 250.
        EXPECT_EQ(numbers.size(), agents.size());
        EXPECT_EQ(*numbers.begin(), 101);
        EXPECT_EQ(*numbers.rbegin(), 100 + n.groups * n.agentsPerGroup);

        std::vector<ConfigLineRow> lines;
        ASSERT_TRUE(LoadConfigLines(config, lines));
        ASSERT_EQ(lines.size(), static_cast<size_t>(n.groups * n.linesPerGroup));
        std::set<int32_t> lineNumbers;
        for (const auto& l : lines) {
            lineNumbers.insert(l.lineNumber);
            EXPECT_LE(l.name.size(), 8u) << l.name;
            EXPECT_LE(l.lineNumber, 65535);
        }
        EXPECT_EQ(lineNumbers.size(), lines.size());
        // In number order the groups follow each other: no group's numbers run into the next's.
        for (size_t i = 1; i < lines.size(); ++i) EXPECT_LE(lines[i - 1].group, lines[i].group) << lines[i].lineNumber;
        if (k.firstLineOfLastGroup != 0) {
            // The lines come in number order, so the first one found for the last group is also
            // its lowest.
            auto last = std::find_if(lines.begin(), lines.end(), [&](const ConfigLineRow& l) { return l.group == n.groups; });
            ASSERT_NE(last, lines.end());
            EXPECT_EQ(last->lineNumber, k.firstLineOfLastGroup);
        }
        // The empty first entry lets the group number serve as the index. Only groups 1 to 5 have
        // names of their own; group 7 is "Group07".
        const char* demoNames[] = {"", "Sales", "Support", "Billing", "Returns", "Service"};
        EXPECT_EQ(LookupGroupName(config, n.groups), n.groups <= 5 ? demoNames[n.groups] : Format("Group%02d", n.groups));

        Database db;
        ASSERT_TRUE(OpenDatabase(db, dir.File(kConfigDbName), DbAccess::ReadOnly));
        Cursor c;
        ASSERT_TRUE(OpenQuery(db, c, "SELECT COUNT(*) AS n, MAX(LENGTH(name)) AS w FROM ACD_AGENT_GROUP", CursorMode::ForwardOnly));
        // Two agent groups for each group, whatever the number of agents in it.
        EXPECT_EQ(FieldInt(c, "n"), 2 * n.groups);
        EXPECT_LE(FieldInt(c, "w"), 10);
        ASSERT_TRUE(OpenQuery(db, c, "SELECT COUNT(*) AS n FROM ACD_VIREO_WALLBOARD", CursorMode::ForwardOnly));
        EXPECT_EQ(FieldInt(c, "n"), k.boards);
    }
    // One below and one above the 1 to 50 groups, then 50 groups of 654, which would be 32700
    // agents numbered up to 32800, then too many lines, then a negative count. No lines at all is
    // accepted, as the last size above shows.
    for (DemoSize bad : {DemoSize{0, 6, 6}, DemoSize{51, 6, 6}, DemoSize{50, 654, 6}, DemoSize{5, 6, 1000}, DemoSize{5, -1, 6}}) {
        test::TempDir dir;
        EXPECT_FALSE(CreateConfigDatabases(dir.Path(), true, false, bad).ok) << bad.groups << "/" << bad.agentsPerGroup;
        EXPECT_FALSE(FileExists(dir.File(kConfigDbName)));
    }
}

// Runs the built moxctl in the test's folder and returns what Wait gives for it within 60 seconds,
// which the tests compare with exit codes. args is a copy, so putting the program's path in front
// does not change the caller's list.
int RunMoxctl(const test::TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), MOXCTL_BIN);
    test::ChildProcess p(args, dir.Path(), "moxctl");
    return p.Wait(std::chrono::seconds(60));
}

TEST(MoxctlConfigInit, CreatesAndRefuses) {
    test::TempDir dir;
    std::string target = dir.File("cfg");
    EXPECT_EQ(RunMoxctl(dir, {"config", "init", "--dir", target, "--demo"}), 0);
    EXPECT_NE(RunMoxctl(dir, {"config", "init", "--dir", target}), 0);
    EXPECT_EQ(RunMoxctl(dir, {"config", "init", "--dir", target, "--force"}), 0);
    ConfigDatabases config;
    config.dir = target;
    // The forced run had no --demo, so the default name shows that the demonstration's rows are
    // gone.
    EXPECT_EQ(LookupGroupName(config, 1), "Skill01");

    // Only the last folder of --dir is made: a mistyped path leaves nothing behind, unless
    // --parents asks for the folders above it.
    const std::string deep = dir.File("typo/stats/cfg");
    EXPECT_EQ(RunMoxctl(dir, {"config", "init", "--dir", deep}), 1);
    EXPECT_FALSE(FileExists(dir.File("typo")));
    EXPECT_EQ(RunMoxctl(dir, {"config", "init", "--dir", deep, "--parents"}), 0);
    EXPECT_TRUE(FileExists(deep + "/" + kConfigDbName));

    // The sizes of a larger call centre: each out of its range is a usage error, nothing made.
    const std::string sized = dir.File("sized");
    // The first element spells out its type because the type of the whole list is deduced from it;
    // bare braces alone would not compile.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--groups", "0"},
                                         {"--groups", "51"},
                                         {"--agents-per-group", "-1"},
                                         {"--lines-per-group", "1000"},
                                         {"--lines-per-group", "many"},
                                         {"--groups", "50", "--agents-per-group", "700"}}) {
        std::vector<std::string> args{"config", "init", "--dir", sized};
        args.insert(args.end(), bad.begin(), bad.end());
        // 64 tells a wrong argument apart from the 1 that a missing parent folder gave above.
        EXPECT_EQ(RunMoxctl(dir, args), 64) << bad[0] << " " << bad[1];
        EXPECT_FALSE(FileExists(sized + "/" + kConfigDbName));
    }
    // Works without --force only because the refused runs left no database in this folder. --demo
    // is not given either: the sizes alone bring the demonstration's rows, 8 * 50 = 400 agents.
    EXPECT_EQ(RunMoxctl(dir, {"config", "init", "--dir", sized, "--groups", "8", "--agents-per-group", "50"}), 0);
    std::vector<ConfigAgentRow> agents;
    config.dir = sized;
    ASSERT_TRUE(LoadConfigAgents(config, agents));
    EXPECT_EQ(agents.size(), 400u);
    EXPECT_EQ(LookupGroupName(config, 8), "Group08");
}

}  // namespace
}  // namespace mox
