// The figures the console shows, as JSON: each view copies what it needs under the lock that
// guards it and builds the JSON after the lock is released. Texts (Windows-1252 in the server)
// are converted to UTF-8 here, for display only.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "core/log/ui_log.h"

namespace mox {

struct Server;

// The window (title, About text, CS Port, IP wallboard port), the link, the pending-record queue
// and the exit path's stage.
nlohmann::json StatusView(Server& server);
// The live figures of group 0 and of every active group 1..50; nullopt when the live-state lock
// could not be had within its wait (1000 ms).
std::optional<nlohmann::json> GroupsView(Server& server);
// Every configured wallboard as it shows now, with its handshake state and last send result.
nlohmann::json WallboardsView(Server& server);
// The UI log from sequence number `from` on: {"first", "next", "lines"}.
nlohmann::json LogView(const UiLogCopy& copy);

}  // namespace mox
