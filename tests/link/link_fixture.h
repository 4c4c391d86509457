// What the link tests share: logs that can be read back, a fake clock, a link state.
#pragma once

#include <string>
#include <vector>

#include "core/log/logs.h"
#include "link/link_state.h"
#include "platform/clock.h"
#include "support/temp_dir.h"

namespace mox::test {

struct LinkFixtureLogs {
    explicit LinkFixtureLogs(const Clock& clock) : logs(clock) {
        logs.ui.echoStdout = false;
        OpenUiLog(logs.ui);
        OpenServerLog(logs.server, dir.File("mox.log"));
    }
    std::vector<std::string> UiLines() { return UiLogLines(logs.ui, 0, nullptr); }
    bool UiHas(const std::string& text) {
        for (const auto& l : UiLines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::string ServerLogText() { return dir.Read("mox.log"); }

    TempDir dir;
    Logs logs;
};

// 1 June 2002 12:00:00 UTC, a day the records of the tests fall on.
inline constexpr std::time_t kJune2002 = 1022932800;

}  // namespace mox::test
