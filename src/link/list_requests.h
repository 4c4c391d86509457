// The client requests for the CC's agent, line and queue lists: the entries arrive later,
// through the list events, into the configuration transfer list.
#pragma once

#include "link/link_state.h"
#include "live/live_state.h"
#include "platform/thread_annotations.h"

namespace mox {

enum class ConfigList { Agents, Lines, Queues };

// Refused (false, nothing changed) while the link is down. Otherwise empties the
// configuration transfer list (for the line list also clears every line's confirmed mark) and
// flags the request, which the link thread sends on its next pass. Caller holds the
// live-state lock.
bool RequestConfigList(LiveState& state, LinkState& link, ConfigList list) REQUIRES(state.lock);

}  // namespace mox
