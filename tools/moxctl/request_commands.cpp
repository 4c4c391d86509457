#include "commands.h"

namespace mox::ctl {

void AddRequestCommands(CLI::App& app) { (void)app; }

}  // namespace mox::ctl
