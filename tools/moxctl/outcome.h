// How a moxctl command ends: its exit status and, for a failure, its message, said on standard
// error or, with --json, as one JSON object on standard output, so that a script reads every
// outcome the same way.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace mox::ctl {

// The exit statuses; kExitStatusHelp says them in the help.
constexpr int kExitFailure = 1;      // the server answered failure, or the command could not do its work
constexpr int kExitUnreachable = 2;  // the server could not be reached, or the connection broke
constexpr int kExitUsage = 64;       // the command line was wrong; nothing was sent (sysexits' EX_USAGE)
extern const char* const kExitStatusHelp;

// {"success": false, "exitStatus": status, "error": message} with `details` merged in.
nlohmann::json FailureJson(int status, const std::string& message,
                           const nlohmann::json& details = nlohmann::json::object());
// Says the failure (as FailureJson with `json`, else "moxctl: message" on standard error) and
// ends the command with `status`.
[[noreturn]] void Fail(bool json, int status, const std::string& message,
                       const nlohmann::json& details = nlohmann::json::object());
// Ends the command with `status` when its output has been printed already.
[[noreturn]] void Exit(int status);

// Pretty-printed JSON and a line end on standard output.
void PrintJson(const nlohmann::json& j);

}  // namespace mox::ctl
