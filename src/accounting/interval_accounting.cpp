/*
 * Keeps the in-memory registries of groups, subgroups, lines and agents, and turns incoming
 * figures into writes to the report set. Registering adds or renames an entry, and a new entry
 * gets a zero row at once. An update checks its numbers, takes the display name from a registry or
 * from the configuration lookups, and returns the status of its writes. Sign-in periods and the
 * mark in lastSignOut let figures that arrive after a sign-out still find their row. Agents, lines
 * and periods are found through position indexes, which must be dropped whenever their list
 * changes.
 */
#include "accounting/interval_accounting.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace mox {
namespace {

// Group 0 fails here too, so the subgroup, agent and line updates test for 0 before calling this;
// otherwise each such record would log an invalid group.
bool ValidGroup(int group) { return group >= 1 && group <= 50; }
bool ValidNumber(int n) { return n >= 1 && n <= 999; }

KnownRow MakeRow(int group, int subgroup, int number, std::string_view name) {
    KnownRow row;
    row.group = group;
    row.subgroup = subgroup;
    row.number = number;
    row.name.Set(name);
    return row;
}

// Registry names hold 9 characters, agents' 15.
constexpr size_t kRegistryName = 9;

// The pointer goes into the vector's storage and is good only until the list next grows or
// shrinks.
KnownRow* FindRow(std::vector<KnownRow>& list, int group, int subgroup, int number) {
    for (KnownRow& r : list)
        if (r.group == group && r.subgroup == subgroup && r.number == number) return &r;
    return nullptr;
}

// Ignores group and subgroup, so it suits the group registry, where both are 0 and the number
// alone tells entries apart.
const KnownRow* FindByNumber(const std::vector<KnownRow>& list, int number) {
    for (const KnownRow& r : list)
        if (r.number == number) return &r;
    return nullptr;
}

// These two overloads let FindIndexed serve registry rows and sign-in periods with one body.
int NumberOf(const KnownRow& r) { return r.number; }
int NumberOf(const SignInPeriod& p) { return p.agent; }

// The first entry of the number, as the walk from the front finds it.
template <class Entry>
Entry* FindIndexed(std::vector<Entry>& list, NumberIndex& index, int number) {
    // Numbers outside the table are searched one by one. The test also keeps a negative number
    // from becoming a huge position in the cast below.
    if (number < 0 || number >= NumberIndex::kDirect) {
        for (Entry& e : list)
            if (NumberOf(e) == number) return &e;
        return nullptr;
    }
    // Size and storage reveal many changes, but an erase followed by an insert can leave both as
    // they were with the entries shifted. That is why code changing these lists must also clear
    // the valid flag.
    if (!index.valid || index.data != list.data() || index.size != list.size()) {
        index.first.assign(NumberIndex::kDirect, -1);
        // Filling from the back lets the earliest entry win: with agent 12 at positions 5 and 2,
        // position 5 is stored first and then overwritten by 2.
        for (size_t i = list.size(); i-- > 0;) {
            const int n = NumberOf(list[i]);
            if (n >= 0 && n < NumberIndex::kDirect) index.first[static_cast<size_t>(n)] = static_cast<int32_t>(i);
        }
        index.valid = true;
        index.data = list.data();
        index.size = list.size();
    }
    const int32_t at = index.first[static_cast<size_t>(number)];
    return at < 0 ? nullptr : &list[static_cast<size_t>(at)];
}

// An agent may have entries in several subgroups. The first one is enough for the name, because
// registration gives all entries of a number the same name.
const KnownRow* FindAgent(Accounting& acc, int agent) { return FindIndexed(acc.agents, acc.agentIndex, agent); }
const KnownRow* FindLine(Accounting& acc, int line) { return FindIndexed(acc.lines, acc.lineIndex, line); }

// Removes the first match and keeps the order of the rest; a key that is not there changes
// nothing. Later entries move down one place, so the callers for agents and lines drop their index
// afterwards.
void RemoveRow(std::vector<KnownRow>& list, int group, int subgroup, int number) {
    auto it = std::find_if(list.begin(), list.end(), [&](const KnownRow& r) {
        return r.group == group && r.subgroup == subgroup && r.number == number;
    });
    if (it != list.end()) list.erase(it);
}

// Every entry with the key takes the name; with `byNumber`, so does every entry of the same
// line or agent number elsewhere. True when an entry had the full key.
bool Rename(std::vector<KnownRow>& list, int group, int subgroup, int number, std::string_view name, bool byNumber) {
    bool had = false;
    // The loop does not stop at the full key, since further entries of the same number may still
    // need the new name.
    for (KnownRow& r : list) {
        bool key = r.group == group && r.subgroup == subgroup && r.number == number;
        if (key || (byNumber && r.number == number)) r.name.Set(name);
        had = had || key;
    }
    return had;
}

// Shorter strings pass unchanged; with n = 9, "Support Desk" becomes "Support D".
std::string Cut(std::string s, size_t n) {
    if (s.size() > n) s.resize(n);
    return s;
}


// Restates one line's figures as a contribution to its group's totals. The answer time is taken
// from the normal hold time and the durations from the normal in and out times; fields not set
// here keep their defaults.
TotalFigures TotalsOfLine(int group, const LineFigures& f) {
    TotalFigures t;
    t.groupNumber = group;
    t.inCall = f.inCall;
    t.outCall = f.noOutcall;
    t.answer = f.noCallAnswer;
    t.abandon = f.abandonCall;
    t.night = f.noNtcall;
    t.noOverflow = f.noOverflow;
    t.answerTime = f.totalHoldNormalTime;
    t.abandonTime = f.totalAbandonTime;
    t.inCallDuration = f.totalInNormalTime;
    t.outCallDuration = f.totalOutNormalTime;
    t.answerAfterThres = f.noCallABT;
    return t;
}

// Registration rows are written with zero figures by seek-and-add, so a row that exists
// already (a restart within its interval) is left as it is. Their results are dropped: a
// failed write is logged by its writer, and the registration stands without the row.
void WriteZeroGroupRow(Accounting& acc, const KnownRow& row) {
    GroupFigures g;
    g.number = row.number;
    g.name.Set(row.name.View());
    static_cast<void>(UpdateGroup(acc.reports, g, true, false));
}

void WriteZeroSubgroupRow(Accounting& acc, const KnownRow& row, bool agentSide) {
    SubgroupFigures s;
    s.number = row.subgroup;
    s.name.Set(row.name.View());
    if (agentSide)
        static_cast<void>(UpdateAgentSubgroup(acc.reports, row.group, s, true, false));
    else
        static_cast<void>(UpdateLineSubgroup(acc.reports, row.group, s, true, false));
}

void WriteZeroLineRow(Accounting& acc, const KnownRow& row) {
    LineFigures l;
    l.number = row.number;
    l.name.Set(row.name.View());
    static_cast<void>(UpdateLine(acc.reports, row.group, row.subgroup, l, true, false));
}

void WriteZeroAgentRow(Accounting& acc, const KnownRow& row) {
    AgentFigures a;
    a.number = row.number;
    a.name.Set(row.name.View());
    static_cast<void>(UpdateAgent(acc.reports, row.group, row.subgroup, a, true, false));
}

// Registers the entry with its looked-up name and returns the name.
std::string RegisterGroup(Accounting& acc, int group) {
    std::string name = Cut(acc.names.groupName(group), kRegistryName);
    // Rename doubles as the test for presence: a group that is already registered just takes the
    // current name, without a second entry or another zero row.
    if (!Rename(acc.groups, 0, 0, group, name, false)) {
        acc.groups.push_back(MakeRow(0, 0, group, name));
        WriteZeroGroupRow(acc, acc.groups.back());
    }
    return name;
}

std::string RegisterSubgroup(Accounting& acc, int group, int subgroup, bool agentSide) {
    std::string name = Cut(agentSide ? acc.names.agentGroupName(group, subgroup) : acc.names.lineGroupName(group, subgroup),
                           kRegistryName);
    auto& list = agentSide ? acc.agentSubgroups : acc.lineSubgroups;
    // The rename stays within the full key because a subgroup number is only meaningful inside its
    // group: subgroup 3 of group 7 and subgroup 3 of group 8 have separate names.
    if (!Rename(list, group, subgroup, subgroup, name, false)) {
        list.push_back(MakeRow(group, subgroup, subgroup, name));
        WriteZeroSubgroupRow(acc, list.back(), agentSide);
    }
    return name;
}

std::string RegisterLine(Accounting& acc, int group, int subgroup, int line) {
    std::string name = Cut(acc.names.lineName(line), kRegistryName);
    if (!Rename(acc.lines, group, subgroup, line, name, true)) {
        acc.lines.push_back(MakeRow(group, subgroup, line, name));
        acc.lineIndex.valid = false;
        WriteZeroLineRow(acc, acc.lines.back());
    }
    return name;
}

std::string RegisterAgent(Accounting& acc, int group, int subgroup, int agent) {
    std::string name = Cut(acc.names.agentName(agent), 15);
    if (!Rename(acc.agents, group, subgroup, agent, name, true)) {
        acc.agents.push_back(MakeRow(group, subgroup, agent, name));
        // Appending can leave the storage in place, so the index is dropped explicitly instead of
        // relying on the address check.
        acc.agentIndex.valid = false;
        WriteZeroAgentRow(acc, acc.agents.back());
    }
    return name;
}

SignInPeriod* FindPeriod(Accounting& acc, int agent) { return FindIndexed(acc.periods, acc.periodIndex, agent); }

}  // namespace

KnownRows RowsOf(const Accounting& acc) {
    // The initialisers are positional and the lists share one type, so their order must match the
    // members of KnownRows; a swapped pair would still compile.
    return KnownRows{acc.agents, acc.lines, acc.agentSubgroups, acc.lineSubgroups, acc.groups};
}

void SetTimeBins(Accounting& acc, const TimeBins& bins) {
    // The whole template is reset first, so nothing from earlier bins survives in the thresholds
    // the loop does not reach.
    acc.figures = ReportFigures{};
    for (int i = 0; i < kThresholdCount; ++i) {
        acc.figures.ansTime[i] = bins.answer[i];
        acc.figures.abnTime[i] = bins.abandon[i];
    }
}

void ReloadTimeBins(Accounting& acc) {
    SetTimeBins(acc, LoadTimeBins(acc.config, acc.log));
    // The new thresholds reach the row with the next write should this one fail (it is logged).
    static_cast<void>(UpdateReportRow(acc, acc.figures));
}

void AddGroup(Accounting& acc, int group) {
    if (!ValidGroup(group)) {
        WriteServerLogF(acc.log, "Add Group - Invalid Group Number %d", group);
        return;
    }
    RegisterGroup(acc, group);
}

void RemoveGroup(Accounting& acc, int group) {
    if (!ValidGroup(group)) {
        WriteServerLogF(acc.log, "Remove Group - Invalid Group Number %d", group);
        return;
    }
    // Only the group's own entry goes. Its subgroups, lines and agents stay registered until they
    // are removed themselves.
    RemoveRow(acc.groups, 0, 0, group);
}

void AddAgentSubgroup(Accounting& acc, int group, int subgroup) {
    if (!ValidGroup(group)) {
        WriteServerLogF(acc.log, "Add Agent Group - Invalid Group Number %d", group);
        return;
    }
    RegisterSubgroup(acc, group, subgroup, true);
}

void RemoveAgentSubgroup(Accounting& acc, int group, int subgroup) {
    if (!ValidGroup(group)) {
        WriteServerLogF(acc.log, "Remove Agent Group - Invalid Group Number %d", group);
        return;
    }
    RemoveRow(acc.agentSubgroups, group, subgroup, subgroup);
}

void AddLineSubgroup(Accounting& acc, int group, int subgroup) {
    if (!ValidGroup(group)) {
        WriteServerLogF(acc.log, "Add Line Group - Invalid Group Number %d", group);
        return;
    }
    RegisterSubgroup(acc, group, subgroup, false);
}

void RemoveLineSubgroup(Accounting& acc, int group, int subgroup) {
    if (!ValidGroup(group)) {
        WriteServerLogF(acc.log, "Remove Line Group - Invalid Group Number %d", group);
        return;
    }
    RemoveRow(acc.lineSubgroups, group, subgroup, subgroup);
}

void AddLine(Accounting& acc, int group, int subgroup, int line) {
    if (!ValidGroup(group)) {
        WriteServerLogF(acc.log, "Add Line - Invalid Group Number %d", group);
        return;
    }
    if (!ValidNumber(line)) {
        WriteServerLogF(acc.log, "Add Line - Invalid Line Number %d", line);
        return;
    }
    RegisterLine(acc, group, subgroup, line);
}

void RemoveLine(Accounting& acc, int group, int subgroup, int line) {
    if (!ValidGroup(group)) {
        WriteServerLogF(acc.log, "Remove Line - Invalid Group Number %d", group);
        return;
    }
    RemoveRow(acc.lines, group, subgroup, line);
    // Dropped even if nothing matched; the only cost is one rebuild at the next lookup.
    acc.lineIndex.valid = false;
}

void SignInAgent(Accounting& acc, int group, int subgroup, int agent) {
    if (!ValidGroup(group)) {
        WriteServerLogF(acc.log, "Sign In Agent - Invalid Group Number %d", group);
        return;
    }
    if (!ValidNumber(agent)) {
        WriteServerLogF(acc.log, "Sign In Agent - Invalid Agent Number %d", agent);
        return;
    }
    RegisterAgent(acc, group, subgroup, agent);
}

void SignOutAgent(Accounting& acc, int group, int subgroup, int agent) {
    if (!ValidGroup(group)) {
        WriteServerLogF(acc.log, "Sign Out Agent - Invalid Group Number %d", group);
        return;
    }
    // Takes out the entry of this one subgroup. An agent signed in to several keeps the others,
    // and the open sign-in period is untouched; EndSignInPeriod closes that separately.
    RemoveRow(acc.agents, group, subgroup, agent);
    acc.agentIndex.valid = false;
}

void StartSignInPeriod(Accounting& acc, int agent, std::time_t time) {
    if (!ValidNumber(agent)) {
        WriteServerLogF(acc.log, "Sign In Agent First - Invalid Agent Number %d", agent);
        return;
    }
    // An agent has one period however many subgroups it signs in to. A repeated start for an open
    // period just moves its start time and writes no new detail row.
    if (SignInPeriod* p = FindPeriod(acc, agent)) {
        p->start = time;
        return;
    }
    SignInPeriod p;
    p.agent = agent;
    p.name.Set(acc.names.agentName(agent));
    p.start = time;
    acc.periods.push_back(p);
    acc.periodIndex.valid = false;
    DetailAgentFigures d;
    d.startTime = time;
    d.number = agent;
    d.name.Set(p.name.View());
    // The period is open in memory either way; a failed row is logged by the writer.
    static_cast<void>(UpdateDetailAgent(acc.reports, d, false, false));
}

// An agent without an open period is ignored silently. A plain search is used instead of the index
// because the erase below needs an iterator.
void EndSignInPeriod(Accounting& acc, int agent, std::time_t time) {
    auto it = std::find_if(acc.periods.begin(), acc.periods.end(), [&](const SignInPeriod& p) { return p.agent == agent; });
    if (it == acc.periods.end()) return;
    DetailAgentFigures d;
    d.startTime = it->start;
    d.endTime = time;
    d.number = agent;
    d.name.Set(it->name.View());
    // As at the start: the writer logs a failure, and the period ends regardless.
    static_cast<void>(UpdateDetailAgent(acc.reports, d, true, false));
    // The mark must already name this agent when the period ends, or figures arriving later will
    // not find the closed period. The copy has to be made before the erase, which invalidates the
    // iterator.
    Accounting::SignOutMark& m = acc.lastSignOut;
    if (m.valid && m.agent == agent) {
        m.periodClosed = true;
        m.period = *it;
        m.periodEnd = time;
    }
    acc.periods.erase(it);
    acc.periodIndex.valid = false;
}

Status UpdateReportRow(Accounting& acc, const ReportFigures& figures) {
    // Worked out on the first call and reused for the life of the process.
    static const std::time_t kLiveEnd = LiveEndDate();
    return UpdateReport(acc.reports, figures, kLiveEnd, false);
}

Status UpdateGroupRow(Accounting& acc, GroupFigures figures) {
    const int group = figures.number;
    if (!ValidGroup(group)) {
        WriteServerLogF(acc.log, "Update Group - Invalid Group Number %d", group);
        // Rejected numbers answer Ok because no writer failed; the log line is the only trace. The
        // other updates follow the same rule.
        return Status::Ok;
    }
    if (const KnownRow* r = FindByNumber(acc.groups, group)) {
        figures.name.Set(r->name.View());
    } else {
        WriteServerLogF(acc.log, "Update Group - Group %d has not been added yet", group);
        // Registration writes the zero row first, and the figures are then written below as for a
        // known group.
        figures.name.Set(RegisterGroup(acc, group));
    }
    // The summary is updated even if the group row failed, and Both joins the two results. It gets
    // empty line figures here; the real line figures reach it through UpdateLineRow.
    Status a = UpdateGroup(acc.reports, figures, true, false);
    return Both(a, UpdateSummary(acc.reports, group, LineFigures{}, false));
}

namespace {

Status UpdateSubgroupRow(Accounting& acc, int group, SubgroupFigures figures, bool agentSide) {
    // A zero number means there is nothing to write. This must come before the range check, which
    // would log group 0 as invalid.
    if (group == 0 || figures.number == 0) return Status::Ok;
    if (!ValidGroup(group)) {
        WriteServerLogF(acc.log, agentSide ? "Update Agent Group - Invalid Group Number %d"
                                           : "Update Line Group - Invalid Group Number %d",
                        group);
        return Status::Ok;
    }
    auto& list = agentSide ? acc.agentSubgroups : acc.lineSubgroups;
    if (KnownRow* r = FindRow(list, group, figures.number, figures.number)) {
        figures.name.Set(r->name.View());
    } else {
        WriteServerLogF(acc.log, agentSide ? "Update Agent Group - Agent Group %d has not been added yet"
                                           : "Update Line Group - Line Group %d has not been added yet",
                        figures.number);
        figures.name.Set(RegisterSubgroup(acc, group, figures.number, agentSide));
    }
    return agentSide ? UpdateAgentSubgroup(acc.reports, group, figures, true, false)
                     : UpdateLineSubgroup(acc.reports, group, figures, true, false);
}

}  // namespace

Status UpdateAgentSubgroupRow(Accounting& acc, int group, SubgroupFigures figures) {
    return UpdateSubgroupRow(acc, group, figures, true);
}

Status UpdateLineSubgroupRow(Accounting& acc, int group, SubgroupFigures figures) {
    return UpdateSubgroupRow(acc, group, figures, false);
}

namespace {

// Finds the display name in one of three ways, then writes the row under the group and subgroup
// passed in. The flag decides whether an unknown agent is logged and registered or just named from
// the configuration.
Status WriteAgentRow(Accounting& acc, int group, int subgroup, AgentFigures figures, bool registerMissing) {
    if (group == 0 || subgroup == 0 || figures.number == 0) return Status::Ok;
    if (!ValidGroup(group)) {
        WriteServerLogF(acc.log, "Update Agent - Invalid Group Number %d", group);
        return Status::Ok;
    }
    // An entry in another subgroup is good enough. If agent 120 is registered only in (7, 3) and
    // figures come for (7, 4), the row goes to (7, 4) with the known name and no entry is added.
    if (const KnownRow* r = FindAgent(acc, figures.number)) {
        figures.name.Set(r->name.View());
    } else if (registerMissing) {
        WriteServerLogF(acc.log, "Update Agent - Agent %d has not been added yet", figures.number);
        figures.name.Set(RegisterAgent(acc, group, subgroup, figures.number));
    } else {
        figures.name.Set(acc.names.agentName(figures.number));
    }
    return UpdateAgent(acc.reports, group, subgroup, figures, true, false);
}

}  // namespace

Status UpdateAgentRow(Accounting& acc, int group, int subgroup, AgentFigures figures) {
    return WriteAgentRow(acc, group, subgroup, figures, true);
}

Status UpdateSignedOutAgentRow(Accounting& acc, int group, int subgroup, AgentFigures figures) {
    // The sign-out reports the agent's last signed-in time after it has taken the agent out
    // of the registry; registering it again would bring it back into every interval's rows.
    const Accounting::SignOutMark& m = acc.lastSignOut;
    // Group, subgroup and agent must all match the mark. Figures of the same agent for another
    // subgroup still register it when it has no entry left.
    const bool justSignedOut = m.valid && m.group == group && m.subgroup == subgroup && m.agent == figures.number;
    return WriteAgentRow(acc, group, subgroup, figures, !justSignedOut);
}

Status UpdateAgentAllRows(Accounting& acc, AgentFigures figures) {
    if (figures.number == 0) return Status::Ok;
    Status result = Status::Ok;
    bool found = false;
    // Each entry receives the full figures, not a share: 60 seconds for an agent in (7, 3) and (7,
    // 4) adds 60 to both rows. One failed write does not stop the others.
    for (const KnownRow& r : acc.agents) {
        if (r.number != figures.number) continue;
        found = true;
        figures.name.Set(r.name.View());
        result = Both(result, UpdateAgent(acc.reports, r.group, r.subgroup, figures, true, false));
    }
    // The busy time a last sign-out ends belongs to the group the agent has just left.
    const Accounting::SignOutMark& m = acc.lastSignOut;
    // The mark counts only when no entry is left; an agent still signed in elsewhere has had its
    // rows written above. With no entry to find, the name comes from the configuration.
    if (!found && m.valid && m.agent == figures.number) return WriteAgentRow(acc, m.group, m.subgroup, figures, false);
    return result;
}

Status UpdateDetailAgentRow(Accounting& acc, DetailAgentFigures figures) {
    if (figures.number == 0) return Status::Ok;
    const Accounting::SignOutMark& m = acc.lastSignOut;
    // An open period is tried before the closed one, so an agent that has signed in again gets its
    // figures in the new period, even while the mark still names it.
    if (const SignInPeriod* p = FindPeriod(acc, figures.number)) {
        figures.startTime = p->start;
        figures.name.Set(p->name.View());
    } else if (m.valid && m.periodClosed && m.agent == figures.number) {
        // The last figures of a sign-out go into the row of the period it has just closed,
        // whose end stays as the sign-out wrote it.
        figures.startTime = m.period.start;
        figures.endTime = m.periodEnd;
        figures.name.Set(m.period.name.View());
    } else {
        WriteServerLogF(acc.log, "Update Detail Agent - Agent %d has not first signed in yet", figures.number);
        // Without a period there is no start time to place the figures by, so they are dropped and
        // the answer is Ok.
        return Status::Ok;
    }
    return UpdateDetailAgent(acc.reports, figures, true, false);
}

Status UpdateLineRow(Accounting& acc, int group, int subgroup, LineFigures figures) {
    if (group == 0 || subgroup == 0 || figures.number == 0) return Status::Ok;
    if (!ValidGroup(group)) {
        WriteServerLogF(acc.log, "Update Line - Invalid Group Number %d", group);
        return Status::Ok;
    }
    // The CC's pseudo-lines keep fixed names and no registry entry.
    static constexpr const char* kPseudoLines[] = {"NON_MON", "GP_TRNS", "AG_TRNS", "ZTL"};
    // Tested before the registry so that these numbers are neither logged as missing nor
    // registered. Number 1002 gives index 2, the name "AG_TRNS".
    if (figures.number >= 1000 && figures.number <= 1003) {
        figures.name.Set(kPseudoLines[figures.number - 1000]);
    } else if (const KnownRow* r = FindLine(acc, figures.number)) {
        figures.name.Set(r->name.View());
    } else {
        WriteServerLogF(acc.log, "Update Line - Line %d has not been added yet", figures.number);
        // Only 1 to 999 may enter the registry. A number such as 1004 still gets its rows, with a
        // looked-up name cut to the same length, but is logged again at every update.
        if (ValidNumber(figures.number))
            figures.name.Set(RegisterLine(acc, group, subgroup, figures.number));
        else
            figures.name.Set(Cut(acc.names.lineName(figures.number), kRegistryName));
    }
    // One line record feeds three places: the group's totals, the line's own row and the summary.
    // All three writes are attempted, and a failure in one shows in the joined result.
    Status result = UpdateTotalReport(acc.reports, TotalsOfLine(group, figures), false);
    result = Both(result, UpdateLine(acc.reports, group, subgroup, figures, true, false));
    return Both(result, UpdateSummary(acc.reports, group, figures, false));
}

// The list serves as a name cache: a tree's name is looked up with its first record and reused for
// later ones.
Status UpdateRouteRow(Accounting& acc, CustomerRouteFigures figures) {
    auto it = std::find_if(acc.routes.begin(), acc.routes.end(),
                           [&](const RouteEntry& r) { return r.tree == figures.tableNumber; });
    if (it == acc.routes.end()) {
        RouteEntry e;
        e.tree = figures.tableNumber;
        e.name.Set(acc.names.routingTreeName(figures.tableNumber));
        try {
            acc.routes.push_back(e);
        } catch (const std::bad_alloc&) {
            WriteServerLog(acc.log, "Update Call Summary - not enough memory");
            // A failed push_back leaves the list as it was. This record's figures are lost, but
            // the answer is Ok because no writer failed.
            return Status::Ok;
        }
        // Appending may have moved the storage, so the iterator is taken afresh.
        it = acc.routes.end() - 1;
    }
    figures.tableName.Set(it->name.View());
    return UpdateCustomerRoute(acc.reports, figures, false);
}

Status UpdateNodeRow(Accounting& acc, NodeTrafficFigures figures) {
    // Names are kept by the low 8 bits of the table number, so 259 (0x103) shares the entries of
    // tree 3. The figures themselves go on with the full number.
    const int tree = figures.tableNumber & 0xFF;
    auto it = std::find_if(acc.nodes.begin(), acc.nodes.end(),
                           [&](const NodeEntry& n) { return n.tree == tree && n.node == figures.nodeNumber; });
    if (it == acc.nodes.end()) {
        NodeEntry e;
        e.tree = tree;
        e.node = figures.nodeNumber;
        auto [name, description] = acc.names.routingNode(tree, figures.nodeNumber);
        e.name.Set(name);
        e.description.Set(description);
        try {
            acc.nodes.push_back(e);
        } catch (const std::bad_alloc&) {
            WriteServerLog(acc.log, "Update Node Activity - not enough memory");
            return Status::Ok;
        }
        it = acc.nodes.end() - 1;
    }
    figures.name.Set(it->name.View());
    figures.description.Set(it->description.View());
    return UpdateNodeTraffic(acc.reports, figures, false);
}

namespace {

// Assembles a little-endian value byte by byte, so neither the host's byte order nor the odd
// offsets 33, 37 and 41 matter. Each byte is widened to unsigned first, since a top byte of 0x80
// or more would otherwise be shifted into the sign bit. Four bytes of 0xFF give -1.
int32_t Read32(const uint8_t* p) {
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return static_cast<int32_t>(v);
}

// The inverse of Read32: 0x01020304 is stored as 04 03 02 01.
void Write32(uint8_t* p, int32_t value) {
    auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// The caller must supply a full record of kAccountRecordSize bytes; the length is not checked
// here. Group and subgroup are read from one byte each, and the bytes between the fields are
// skipped.
AccountRecord DecodeAccountRecord(const uint8_t* body) {
    AccountRecord r;
    r.group = body[0];
    r.agentSubgroup = body[4];
    // The cast makes the agent a signed 16-bit number, so FF FF reads as -1. The account below has
    // no such cast and ranges from 0 to 65535.
    r.agent = static_cast<int16_t>(body[8] | body[9] << 8);
    r.account = body[12] | body[13] << 8;
    // The name field is 17 bytes; a text without its terminator ends at the field's end.
    const char* name = reinterpret_cast<const char*>(body + 16);
    r.accountName.Set(std::string_view(name, strnlen(name, 17)));
    r.noAccountBusy = Read32(body + 33);
    r.noSingleAccountBusy = Read32(body + 37);
    r.totalTalkTime = Read32(body + 41);
    return r;
}

void EncodeAccountRecord(const AccountRecord& r, uint8_t* body) {
    // Clearing the buffer first gives the gaps between fields and the unused end of the name
    // defined zero bytes. The fields are narrower than the ints they come from: group and subgroup
    // must fit one byte, agent and account two.
    std::memset(body, 0, kAccountRecordSize);
    body[0] = static_cast<uint8_t>(r.group);
    body[4] = static_cast<uint8_t>(r.agentSubgroup);
    body[8] = static_cast<uint8_t>(r.agent);
    body[9] = static_cast<uint8_t>(r.agent >> 8);
    body[12] = static_cast<uint8_t>(r.account);
    body[13] = static_cast<uint8_t>(r.account >> 8);
    // At most 16 of the field's 17 bytes are filled, so byte 32 stays zero and ends the name. A
    // 17-character name loses its last character.
    std::memcpy(body + 16, r.accountName.text, std::min<size_t>(r.accountName.View().size(), 16));
    Write32(body + 33, r.noAccountBusy);
    Write32(body + 37, r.noSingleAccountBusy);
    Write32(body + 41, r.totalTalkTime);
}

Status UpdateAccountRow(Accounting& acc, const AccountRecord& record) {
    AccountFigures f;
    f.groupNumber = record.group;
    f.agentSubgroupNumber = record.agentSubgroup;
    f.agentNumber = record.agent;
    f.accountNumber = record.account;
    f.accountName.Set(record.accountName.View());
    // Each record counts as one busy, whatever count it carries, and the single-account count
    // serves only as a flag. With a flag of 5 and 90 seconds of talk the row gets 1, 1 and 90;
    // with a flag of 0 it gets 1, 0 and 0.
    f.noAccountBusy = 1;
    f.noSingleAccountBusy = record.noSingleAccountBusy != 0 ? 1 : 0;
    f.totalTalkTime = record.noSingleAccountBusy != 0 ? record.totalTalkTime : 0;
    return UpdateAccount(acc.reports, f, false);
}

}  // namespace mox
