// Interval accumulation: the report-level figures template with the time bins, and the
// registries that give every group, subgroup, line, agent, routing tree and node its display
// name and remember which of them have rows in the current interval. Figure updates check the
// numbers, fill in the names and hand the figures to the report set. UI thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "core/log/server_log.h"
#include "reports/report_figures.h"
#include "reports/report_set.h"
#include "accounting/time_bins.h"
#include "config/config_files.h"

namespace mox {

// The display names the registries take from the configuration; each lookup falls back to
// its default name ("Skill%02d", "Ag%02d", ...).
struct NameLookups {
    std::function<std::string(int group)> groupName;
    std::function<std::string(int group, int agentGroup)> agentGroupName;
    std::function<std::string(int group, int lineGroup)> lineGroupName;
    std::function<std::string(int agent)> agentName;
    std::function<std::string(int line)> lineName;
    std::function<std::string(int tree)> routingTreeName;
    // The node's digit sequence and description.
    std::function<std::pair<std::string, std::string>(int tree, int node)> routingNode;
};

// The lookups of the configuration databases.
NameLookups ConfigurationNames(const ConfigDatabases& config);

struct SignInPeriod {
    int agent = 0;
    ShortText<15> name;
    std::time_t start = 0;
};

struct RouteEntry {
    int tree = 0;
    ShortText<31> name;
};

struct NodeEntry {
    int tree = 0;  // 8-bit
    int node = 0;
    ShortText<16> name;
    ShortText<31> description;
};

// Where the first entry of each agent or line number lies in a registry: every record looks
// its agent or line up, and a registry holds hundreds of entries. Worked out again on the next
// lookup after the registry changed: the accounting's own changes drop it, and a registry
// changed elsewhere shows another size or storage.
struct NumberIndex {
    static constexpr int kDirect = 1024;  // numbers 0..1023 are looked up here, others by a walk
    bool valid = false;
    const void* data = nullptr;
    size_t size = 0;
    std::vector<int32_t> first;  // by number: the position of its first entry, -1 for none
};

struct Accounting {
    Accounting(ReportSet& r, ServerLog& l, ConfigDatabases c)
        : reports(r), log(l), config(c), names(ConfigurationNames(config)) {}
    Accounting(const Accounting&) = delete;
    Accounting& operator=(const Accounting&) = delete;

    ReportSet& reports;
    ServerLog& log;
    ConfigDatabases config;  // the time bins and the display names
    NameLookups names;       // tests may put their own lookups here

    ReportFigures figures;  // the template; changes only when the time bins are loaded
    // Registries in insertion order, the order of the empty rows of a new interval.
    std::vector<KnownRow> groups;          // number = group
    std::vector<KnownRow> agentSubgroups;  // group, subgroup, number = subgroup
    std::vector<KnownRow> lineSubgroups;
    std::vector<KnownRow> agents;          // group, subgroup, number = agent
    std::vector<KnownRow> lines;
    std::vector<SignInPeriod> periods;
    // The entry a sign-out record took out of the registry, kept while the records the same
    // sign-out produced after it are accounted: the rest of the signed-in time, the end of the
    // sign-in period, and the busy or wrap-up time the agent was in. Those go to the agent's rows
    // and its closed period's detail row without bringing the agent back into the registry.
    struct SignOutMark {
        bool valid = false;
        int group = 0, subgroup = 0, agent = 0;
        bool periodClosed = false;  // the sign-out ended the agent's sign-in period
        SignInPeriod period;
        std::time_t periodEnd = 0;
    } lastSignOut;
    std::vector<RouteEntry> routes;
    std::vector<NodeEntry> nodes;
    // Over `agents`, `lines` and `periods`; whatever changes one of them drops its index.
    NumberIndex agentIndex, lineIndex, periodIndex;
};

// The registries as the lists of the empty rows of a new interval.
KnownRows RowsOf(const Accounting& acc);

// Copies the time bins into the template (the seventh threshold of each kind is 0).
void SetTimeBins(Accounting& acc, const TimeBins& bins);
// Loads the time bins from the configuration into the template, then writes the report row.
void ReloadTimeBins(Accounting& acc);

// Registration. Invalid numbers write their line to the server log and do nothing else.
void AddGroup(Accounting& acc, int group);
void RemoveGroup(Accounting& acc, int group);
void AddAgentSubgroup(Accounting& acc, int group, int subgroup);
void RemoveAgentSubgroup(Accounting& acc, int group, int subgroup);
void AddLineSubgroup(Accounting& acc, int group, int subgroup);
void RemoveLineSubgroup(Accounting& acc, int group, int subgroup);
void AddLine(Accounting& acc, int group, int subgroup, int line);
void RemoveLine(Accounting& acc, int group, int subgroup, int line);
void SignInAgent(Accounting& acc, int group, int subgroup, int agent);
void SignOutAgent(Accounting& acc, int group, int subgroup, int agent);
void StartSignInPeriod(Accounting& acc, int agent, std::time_t time);
void EndSignInPeriod(Accounting& acc, int agent, std::time_t time);

// Figure updates. Each answers Ok when every write it made succeeded (or there was nothing to
// write), Failed when a writer failed.
Status UpdateReportRow(Accounting& acc, const ReportFigures& figures);
Status UpdateGroupRow(Accounting& acc, GroupFigures figures);
Status UpdateAgentSubgroupRow(Accounting& acc, int group, SubgroupFigures figures);
Status UpdateLineSubgroupRow(Accounting& acc, int group, SubgroupFigures figures);
Status UpdateAgentRow(Accounting& acc, int group, int subgroup, AgentFigures figures);
// The same for the figures a sign-out reports after its SIGOUT_AGENT record (the rest of the
// signed-in time, the wrap-up the agent was in): the agent that sign-out has just removed is
// not registered again (nor logged as missing).
Status UpdateSignedOutAgentRow(Accounting& acc, int group, int subgroup, AgentFigures figures);
// Every registered row of the agent; an agent whose sign-out has just removed its last entry
// gets the row of the group it signed out of.
Status UpdateAgentAllRows(Accounting& acc, AgentFigures figures);
// The agent's open sign-in period, or the one its sign-out has just closed.
Status UpdateDetailAgentRow(Accounting& acc, DetailAgentFigures figures);
Status UpdateLineRow(Accounting& acc, int group, int subgroup, LineFigures figures);
Status UpdateRouteRow(Accounting& acc, CustomerRouteFigures figures);
Status UpdateNodeRow(Accounting& acc, NodeTrafficFigures figures);

// The account record: the 47-byte body of a pending record of kind 1, sent by client programs.
inline constexpr size_t kAccountRecordSize = 47;
struct AccountRecord {
    int group = 0;
    int agentSubgroup = 0;
    int agent = 0;
    int account = 0;
    ShortText<17> accountName;
    int32_t noAccountBusy = 0;
    int32_t noSingleAccountBusy = 0;
    int32_t totalTalkTime = 0;
};
AccountRecord DecodeAccountRecord(const uint8_t* body);
void EncodeAccountRecord(const AccountRecord& record, uint8_t* body);
// Writes the account row; Failed when the write failed.
Status UpdateAccountRow(Accounting& acc, const AccountRecord& record);

}  // namespace mox
