/*
 * Gives commands one way to report and stop: Fail prints the failure in the chosen form, then Exit
 * throws, unwinding the command up to main.
 */
#include "outcome.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace mox::ctl {

const char* const kExitStatusHelp =
    "Exit status: 0 success, 1 the server answered failure (or the command could not do its work), "
    "2 the server could not be reached, 64 a usage error (nothing was sent).";

nlohmann::json FailureJson(int status, const std::string& message, const nlohmann::json& details) {
    nlohmann::json j{{"success", false}, {"exitStatus", status}, {"error", message}};
    // Merged last, so a detail named "error" or "exitStatus" replaces the standard entry.
    for (const auto& [key, value] : details.items()) j[key] = value;
    return j;
}

void Fail(bool json, int status, const std::string& message, const nlohmann::json& details) {
    if (json)
        PrintJson(FailureJson(status, message, details));
    else
        std::fprintf(stderr, "moxctl: %s\n", message.c_str());
    Exit(status);
}

// main turns the exception into the process's exit status.
void Exit(int status) { throw CLI::RuntimeError(status); }

void PrintJson(const nlohmann::json& j) {
    std::printf("%s\n", j.dump(2).c_str());
    // Pushes the object out at once, even when stdout is a pipe.
    std::fflush(stdout);
}

}  // namespace mox::ctl
