// The two logs every subsystem writes to, handed down as one value.
#pragma once

#include "core/log/server_log.h"
#include "core/log/ui_log.h"
#include "platform/format.h"

namespace mox {

struct Logs {
    explicit Logs(const Clock& clock) : server(clock) { ui.clock = &clock; }
    UiLog ui;
    ServerLog server;
};

}  // namespace mox
