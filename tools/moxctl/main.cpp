// moxctl: the command-line client of MOXServer.
#include "commands.h"

int main(int argc, char** argv) {
    CLI::App app{"moxctl: creates MOXServer's configuration databases and talks to its request service."};
    app.require_subcommand(1);
    mox::ctl::AddConfigCommands(app);
    mox::ctl::AddRequestCommands(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::RuntimeError& e) {
        return e.get_exit_code();  // a command's own exit status, its message already printed
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    return 0;
}
