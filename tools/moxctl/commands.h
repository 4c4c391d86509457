// The command groups of moxctl; each file adds its subcommands to the application.
#pragma once

#include <CLI/CLI.hpp>

namespace mox::ctl {

// "config init": creates the configuration databases.
void AddConfigCommands(CLI::App& app);
// "request" and the friendly commands of the request service.
void AddRequestCommands(CLI::App& app);

}  // namespace mox::ctl
