// Creating the three configuration databases, empty or with a demonstration call centre:
// what "moxctl config init" does and what tests build their fixtures with.
#pragma once

#include <string>

#include "db/db_types.h"

namespace mox {

struct ConfigCreateResult {
    bool ok = false;
    std::string message;    // why it failed, naming the file
};

// The size of the demonstration call centre: groups 1..N, each with its agents (numbered from
// 101, dealt to the groups in turn) and its lines (DemoLineNumber). The defaults are the demonstration's own.
struct DemoSize {
    int groups = 5;
    int agentsPerGroup = 6;
    int linesPerGroup = 6;
};
inline constexpr int kDemoMaxAgents = 32667;      // numbers 101..32767: the reports keep them in 16 bits
inline constexpr int kDemoMaxLinesPerGroup = 999;

// Creates "ACDConfig.mdb" (every configuration table the server reads, MANAGER_STATUS_BIN
// with its default time bins), "AutoAttendentConfig.mdb" (TREE_CONFIG, CR_NODE) and
// "ACDClientShared.mdb" (ACD_DATA_LOG_TABLE with its one row) in `dir`, which is made when
// missing. Existing files are left alone and the call fails unless `force` is set, which
// replaces them. `demo` fills in the demonstration call centre (docs/configuration.md) of
// `size` (groups 1..50, at most kDemoMaxAgents agents, kDemoMaxLinesPerGroup lines a group).
ConfigCreateResult CreateConfigDatabases(const std::string& dir, bool demo, bool force, const DemoSize& size = {});

// The name of the k-th line (from 1) of a group in the demonstration, "Supp 01" for group 2,
// "Grp06 1" for groups beyond its five (ccsim's larger call centres), "G06L123" where those
// would not fit; at most 8 characters.
std::string DemoLineName(int group, int k);
// The number of the k-th line (from 1) of a group in a demonstration with `linesPerGroup` lines
// a group: 201.., 211.., 221.. group after group for up to 9 a group; 201.., 301.. for up to
// 99; 201.., 1201.. for up to 999.
int DemoLineNumber(int group, int k, int linesPerGroup);

// The table definitions, for tests and tools that build a database by hand.
const std::vector<DbTableDef>& ConfigTableDefs();    // ACDConfig.mdb
const std::vector<DbTableDef>& RoutingTableDefs();   // AutoAttendentConfig.mdb
const std::vector<DbTableDef>& SharedTableDefs();    // ACDClientShared.mdb

}  // namespace mox
