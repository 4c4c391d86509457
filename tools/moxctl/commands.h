// The command groups of moxctl; each file adds its subcommands to the application.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <string>

namespace mox::ctl {

// The options every command takes, before or after its name.
struct GlobalOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 3278;
    int timeoutMs = 5000;
    bool json = false;
};

// "config init": creates the configuration databases.
void AddConfigCommands(CLI::App& app, std::shared_ptr<GlobalOptions> global);
// "reports check": the integrity of the report files and the abandoned-call store; "report
// export": a report table over a range of days as CSV.
void AddReportsCommands(CLI::App& app, std::shared_ptr<GlobalOptions> global);
// "request" and the friendly commands of the request service.
void AddRequestCommands(CLI::App& app, std::shared_ptr<GlobalOptions> global);
// "wallboard", "message", "schedule" and "alarm": the wallboard requests 24 to 35.
void AddWallboardCommands(CLI::App& app, std::shared_ptr<GlobalOptions> global);

}  // namespace mox::ctl
