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
    DemoSize size;
    bool sized = false;  // a size was given: the demonstration call centre of that size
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
    const bool demo = o.demo || o.sized;
    if (o.sized && o.size.groups * o.size.agentsPerGroup > kDemoMaxAgents)
        Fail(g.json, kExitUsage,
             "--groups times --agents-per-group is " + std::to_string(o.size.groups * o.size.agentsPerGroup) +
                 " agents; at most " + std::to_string(kDemoMaxAgents) + " (agent numbers run from 101 to 32767)",
             {{"usage", true}});
    ConfigCreateResult r = CreateConfigDatabases(o.dir, demo, o.force, o.size);
    if (!r.ok) Fail(g.json, kExitFailure, r.message, {{"dir", o.dir}});
    if (g.json)
        PrintJson({{"success", true}, {"dir", o.dir}, {"demo", demo}, {"message", r.message}});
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
    // Any of the sizes fills in the demonstration call centre at that size; the others keep the
    // demonstration's own.
    auto sized = [options](int) { options->sized = true; };
    init->add_option("--groups", options->size.groups, "With the demonstration: groups 1..50 (default 5)")
        ->check(CLI::Range(1, 50))
        ->each([sized](const std::string&) { sized(0); });
    init->add_option("--agents-per-group", options->size.agentsPerGroup,
                     "With the demonstration: agents a group, 0.." + std::to_string(kDemoMaxAgents) +
                         " (default 6; at most " + std::to_string(kDemoMaxAgents) + " in all)")
        ->check(CLI::Range(0, kDemoMaxAgents))
        ->each([sized](const std::string&) { sized(0); });
    init->add_option("--lines-per-group", options->size.linesPerGroup,
                     "With the demonstration: lines a group, 0.." + std::to_string(kDemoMaxLinesPerGroup) + " (default 6)")
        ->check(CLI::Range(0, kDemoMaxLinesPerGroup))
        ->each([sized](const std::string&) { sized(0); });
    init->callback([options, global] { RunInit(*options, *global); });
}

}  // namespace mox::ctl
