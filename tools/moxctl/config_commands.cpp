#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "commands.h"
#include "config/config_create.h"
#include "outcome.h"
#include "platform/file.h"

namespace mox::ctl {
namespace {

struct InitOptions {
    std::string dir = ".";
    bool demo = false;
    bool force = false;
    bool parents = false;
};

// The folder that would hold `dir`, empty when `dir` has none of its own ("stats", "/").
std::filesystem::path ParentOf(const std::string& dir) {
    std::filesystem::path p = std::filesystem::path(dir).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();  // "a/b/" names the folder b
    return p.parent_path();
}

void RunInit(const InitOptions& o, const GlobalOptions& g) {
    // A mistyped --dir must not leave a tree of new folders behind: without --parents only the
    // last folder of the path is made, inside one that exists.
    if (!o.parents && !FileExists(o.dir)) {
        std::filesystem::path parent = ParentOf(o.dir);
        if (!parent.empty() && !IsDirectory(parent.string()))
            Fail(g.json, kExitFailure,
                 "the folder " + parent.string() + " does not exist; create it first, or use --parents",
                 {{"dir", o.dir}});
    }
    ConfigCreateResult r = CreateConfigDatabases(o.dir, o.demo, o.force);
    if (!r.ok) Fail(g.json, kExitFailure, r.message, {{"dir", o.dir}});
    if (g.json)
        PrintJson({{"success", true}, {"dir", o.dir}, {"demo", o.demo}, {"message", r.message}});
    else
        std::printf("%s\n", r.message.c_str());
}

}  // namespace

void AddConfigCommands(CLI::App& app, std::shared_ptr<GlobalOptions> global) {
    CLI::App* config = app.add_subcommand("config", "Configuration databases");
    config->require_subcommand(1);
    config->fallthrough();
    auto options = std::make_shared<InitOptions>();
    CLI::App* init = config->add_subcommand(
        "init", "Create ACDConfig.mdb, AutoAttendentConfig.mdb and ACDClientShared.mdb");
    init->fallthrough();  // --json may follow the command
    init->add_option("--dir", options->dir, "Directory of the databases (the server's working directory)")
        ->capture_default_str();
    init->add_flag("--parents", options->parents, "Also create the folders above --dir that are missing");
    init->add_flag("--demo", options->demo, "Fill in a demonstration call centre");
    init->add_flag("--force", options->force, "Replace existing databases");
    init->callback([options, global] { RunInit(*options, *global); });
}

}  // namespace mox::ctl
