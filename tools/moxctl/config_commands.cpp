#include <iostream>
#include <memory>
#include <string>

#include "commands.h"
#include "config/config_create.h"

namespace mox::ctl {
namespace {

struct InitOptions {
    std::string dir = ".";
    bool demo = false;
    bool force = false;
};

}  // namespace

void AddConfigCommands(CLI::App& app) {
    CLI::App* config = app.add_subcommand("config", "Configuration databases");
    config->require_subcommand(1);
    auto options = std::make_shared<InitOptions>();
    CLI::App* init = config->add_subcommand(
        "init", "Create ACDConfig.mdb, AutoAttendentConfig.mdb and ACDClientShared.mdb");
    init->add_option("--dir", options->dir, "Directory of the databases (the server's working directory)");
    init->add_flag("--demo", options->demo, "Fill in a demonstration call centre");
    init->add_flag("--force", options->force, "Replace existing databases");
    init->callback([options] {
        ConfigCreateResult r = CreateConfigDatabases(options->dir, options->demo, options->force);
        if (!r.ok) {
            std::cerr << "moxctl: " << r.message << "\n";
            throw CLI::RuntimeError(1);
        }
        std::cout << r.message << "\n";
    });
}

}  // namespace mox::ctl
