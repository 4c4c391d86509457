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

// Creates "ACDConfig.mdb" (every configuration table the server reads, MANAGER_STATUS_BIN
// with its default time bins), "AutoAttendentConfig.mdb" (TREE_CONFIG, CR_NODE) and
// "ACDClientShared.mdb" (ACD_DATA_LOG_TABLE with its one row) in `dir`, which is made when
// missing. Existing files are left alone and the call fails unless `force` is set, which
// replaces them. `demo` fills in the demonstration call centre (docs/configuration.md).
ConfigCreateResult CreateConfigDatabases(const std::string& dir, bool demo, bool force);

// The name of the k-th line (from 1) of a group in the demonstration, "Supp 01" for group 2,
// "Grp06 1" for groups beyond its five (ccsim's larger call centres); at most 8 characters.
std::string DemoLineName(int group, int k);

// The table definitions, for tests and tools that build a database by hand.
const std::vector<DbTableDef>& ConfigTableDefs();    // ACDConfig.mdb
const std::vector<DbTableDef>& RoutingTableDefs();   // AutoAttendentConfig.mdb
const std::vector<DbTableDef>& SharedTableDefs();    // ACDClientShared.mdb

}  // namespace mox
