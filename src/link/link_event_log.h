// The link-event log line: a WinSock-style error code with its name and text, on the UI log
// and the server log.
#pragma once

#include <string_view>

#include "core/log/logs.h"

namespace mox {

struct WinsockError {
    int code;
    const char* name;
    const char* text;
};

// The row of `code` in the link's error table; nullptr when the code is not in it.
const WinsockError* FindWinsockError(int code);

// Writes "%s: %s" (name, table text) to the UI log and "%s (%s) %d: %s" (text, name, code,
// table text) to the server log. A code that is not in the table writes nothing.
void LogLinkEvent(Logs& logs, int code, std::string_view text);

}  // namespace mox
