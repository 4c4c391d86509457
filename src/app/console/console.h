// The operator console: the main window and its dialogs as a web page, served by the server on
// "Console Address":"Console Port" (docs/console.md lists its endpoints).
#pragma once

namespace mox {

struct Server;

// Starts the console at the end of the main window initialisation. Logs its address to the UI
// log and the server log; when the address is not a loopback one, the server log says that the
// console is reachable from the network and asks for a login first. An address that cannot be
// bound is logged and the server runs on without a console: false then. UI thread.
bool StartConsole(Server& server);
// Ends every console connection (live streams included) and joins the console's threads; the
// responses under way are written first. Idempotent. UI thread.
void StopConsole(Server& server);

}  // namespace mox
