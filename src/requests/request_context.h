// What the request operations work on: the live state and its lock, the clock, the
// pending-record queue, and the hooks by which the server's other parts take part.
#pragma once

#include <functional>
#include <string>

#include "platform/clock.h"

namespace mox {

struct RequestContext {
    const Clock& clock;
    // The program's version ("2.5.060"); empty when it is not known.
    std::string version;
    // The standard output stream of the server (the failure text of a request goes there).
    std::function<void(const std::string&)> writeOut;
};

// Writes " **** Function Failed ***" as one line to the context's output.
void WriteFunctionFailed(RequestContext& ctx);

}  // namespace mox
