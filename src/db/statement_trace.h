// What the engine runs on a connection, statement by statement: for benchmarks that replay the
// server's own writes with a minimal program, to show what the layers above the engine cost.
#pragma once

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "db/database.h"

namespace mox {

// Called for every statement as the engine starts it: its text as prepared (with its "?"
// parameters) and the values bound to them, by parameter number from 1 (a parameter that
// appears more than once has one value; an unbound one is null). Reals come with 15
// significant digits.
using StatementTrace = std::function<void(std::string_view sql, std::span<const DbValue> params)>;

// Installs the trace on the open connection, or removes it (an empty function). The trace
// must not use the connection.
void TraceStatements(Database& db, StatementTrace trace);

// The values that the engine's expansion `expanded` of `sql` put in place of its parameters,
// as above. False when the two texts do not match.
bool ParameterValues(std::string_view sql, std::string_view expanded, std::vector<DbValue>& values);

}  // namespace mox
