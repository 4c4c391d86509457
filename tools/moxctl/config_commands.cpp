#include "commands.h"

namespace mox::ctl {

void AddConfigCommands(CLI::App& app) { app.add_subcommand("config", "Configuration databases"); }

}  // namespace mox::ctl
