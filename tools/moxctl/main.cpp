// moxctl: the command-line client of MOXServer.
#include <cstring>
#include <memory>

#include "commands.h"
#include "outcome.h"

#ifndef MOX_VERSION
#define MOX_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    CLI::App app{"moxctl: creates MOXServer's configuration databases and talks to its request service."};
    app.require_subcommand(1);
    app.set_version_flag("--version", "moxctl " MOX_VERSION);
    app.footer(mox::ctl::kExitStatusHelp);
    auto global = std::make_shared<mox::ctl::GlobalOptions>();
    // A later --host, --port or --timeout overrides an earlier one, as a script's own does its defaults'.
    app.add_option("--host", global->host, "Server address of the request service")
        ->capture_default_str()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--port", global->port, "MOX Port of the request service, 1..65535")
        ->capture_default_str()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(CLI::Range(1, 65535));
    app.add_option("--timeout", global->timeoutMs, "Milliseconds to wait for the server, 1 or more")
        ->capture_default_str()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(CLI::Range(1, 1 << 30));
    app.add_flag("--json", global->json, "Print JSON instead of tables and messages, failures included");
    mox::ctl::AddConfigCommands(app, global);
    mox::ctl::AddReportsCommands(app, global);
    mox::ctl::AddRequestCommands(app, global);
    try {
        app.parse(argc, argv);
    } catch (const CLI::RuntimeError& e) {
        return e.get_exit_code();  // a command's own exit status, its outcome already printed
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
        // --json may be where the command line went wrong, so the words are looked at directly.
        bool json = global->json;
        for (int i = 1; i < argc && !json; ++i) json = std::strcmp(argv[i], "--json") == 0;
        if (json) {
            mox::ctl::PrintJson(mox::ctl::FailureJson(mox::ctl::kExitUsage, e.what(), {{"usage", true}}));
            return mox::ctl::kExitUsage;
        }
        app.exit(e);
        return mox::ctl::kExitUsage;
    }
    return 0;
}
