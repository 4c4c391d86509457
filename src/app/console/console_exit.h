// The exit path from the console: the "Exit" login, the warning, the "Logging Out Active
// Agents" dialog and the end of the server.
//
//   POST /api/exit/login    {userId, password} -> {ticket, warning}
//   POST /api/exit/cancel   {ticket}           the warning's Cancel: the server keeps running
//   POST /api/exit/confirm  {ticket}           the warning's OK -> {stage: loggingOut | ended}
//   GET  /api/exit                             -> {stage, agentsLoggedOut, statusText}
//   POST /api/exit/finish                      the logging-out dialog's OK (or Escape)
#pragma once

namespace mox {

struct Console;

inline constexpr const char* kExitWarningText =
    "Warning. Closing the MOX Server will result in a loss of data from the Call Center. Continue?";
inline constexpr const char* kLogoutWaitText = "Please wait...";
inline constexpr const char* kLogoutDoneText = "All Agents Logged out.";

void RegisterExitRoutes(Console& c);

}  // namespace mox
