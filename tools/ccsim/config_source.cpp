// The call centre of a configuration database: what "ccsim --config ACDConfig.mdb" plays, so
// that the simulated CC signs in the agents, rings the lines and queues on the groups that the
// server knows by name.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "cc_model.h"
#include "config/config_load.h"
#include "config/config_query.h"
#include "platform/format.h"

namespace ccsim {

namespace {

// The directory and file name of a path, for the configuration reads.
mox::ConfigDatabases SourceOf(const std::string& path, std::string& name) {
    mox::ConfigDatabases c;
    size_t slash = path.rfind('/');
    c.dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    return c;
}

bool Fail(std::string& error, const std::string& what, const mox::DbStatus& st) {
    error = what + ": " + st.description;
    return false;
}

}  // namespace

bool LoadCcConfig(const std::string& path, CcConfig& out, std::string& error) {
    out = CcConfig{};
    std::string name;
    mox::ConfigDatabases source = SourceOf(path, name);
    // The lines are read as the server reads them, from the file of its own name.
    if (name != mox::kConfigDbName) {
        error = "--config wants a file named " + std::string(mox::kConfigDbName);
        return false;
    }
    mox::Database db;
    if (mox::DbStatus st = mox::OpenConfigDb(source, name.c_str(), db); !st) return Fail(error, "cannot open " + path, st);

    mox::Cursor rows;
    mox::DbStatus st = mox::OpenQuery(db, rows,
                                      "SELECT group_key, group_name FROM ACD_GROUP WHERE group_key BETWEEN 1000 AND 1049 "
                                      "ORDER BY group_key",
                                      mox::CursorMode::ForwardOnly);
    for (; st && !mox::IsEOF(rows); st = mox::MoveNext(rows))
        out.groups.push_back({static_cast<int>(mox::FieldInt(rows, "group_key") - 999), mox::FieldText(rows, "group_name")});
    if (!st) return Fail(error, "ACD_GROUP", st);

    // An agent works in every group it has a usage row in; its set is 2000 + its number.
    std::map<int, SimAgent> agents;
    st = mox::OpenQuery(db, rows,
                        "SELECT ACD_AGENT.user_id, ACD_AGENT.name, ACD_AGENT_USAGE.group_key "
                        "FROM ACD_AGENT_USAGE INNER JOIN ACD_AGENT ON ACD_AGENT_USAGE.agent_key = ACD_AGENT.agent_key "
                        "WHERE ACD_AGENT_USAGE.group_key BETWEEN 1000 AND 1049 "
                        "ORDER BY ACD_AGENT.agent_key, ACD_AGENT_USAGE.group_key",
                        mox::CursorMode::ForwardOnly);
    for (; st && !mox::IsEOF(rows); st = mox::MoveNext(rows)) {
        std::string userId = mox::FieldText(rows, "user_id");
        char* end = nullptr;
        long number = std::strtol(userId.c_str(), &end, 10);
        if (end == userId.c_str() || number <= 0 || number > 99999) continue;
        int group = static_cast<int>(mox::FieldInt(rows, "group_key") - 999);
        SimAgent& a = agents[static_cast<int>(number)];
        if (a.id == 0) a = SimAgent{static_cast<int>(number), mox::FieldText(rows, "name"), 2000 + static_cast<int>(number), {}};
        if (std::find(a.groups.begin(), a.groups.end(), group) == a.groups.end()) a.groups.push_back(group);
    }
    if (!st) return Fail(error, "ACD_AGENT_USAGE", st);
    CloseCursor(rows);
    CloseDatabase(db);
    // The agent's own group first: its outgoing calls go out on that group's lines.
    for (auto& [id, a] : agents) {
        if (a.groups.size() > 1 && a.groups.front() == 1) std::rotate(a.groups.begin(), a.groups.begin() + 1, a.groups.end());
        out.agents.push_back(a);
    }

    std::vector<mox::ConfigLineRow> lines;
    if (!mox::LoadConfigLines(source, lines)) {
        error = "TECHNICIAN_LINE of " + path + " cannot be read";
        return false;
    }
    for (const auto& l : lines)
        if (l.group >= 1) out.lines.push_back({l.lineNumber, l.name, l.group});
    if (out.groups.empty() || out.agents.empty() || out.lines.empty()) {
        error = mox::Format("%s holds %zu groups, %zu agents and %zu lines: ccsim needs at least one of each", path.c_str(),
                            out.groups.size(), out.agents.size(), out.lines.size());
        return false;
    }
    return true;
}

}  // namespace ccsim
