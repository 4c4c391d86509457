/*
 * Stores the entered port text in a file and publishes the resulting port to its readers through
 * an atomic.
 */
#include "app/wallboard_port.h"

#include <cstdio>

#include "platform/format.h"

namespace mox {

uint16_t ApplyWallboardPort(std::atomic<uint16_t>& port, UiLog& ui, const std::string& text, const std::string& path) {
    const uint16_t before = port.load();
    const uint16_t entered = PortFromText(text, 0);
    if (entered == 0) return before;
    // Replaced only if write and close both succeed; buffered bytes may fail as late as fclose.
    uint16_t now = kDefaultWallboardPort;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        if (std::fclose(f) == 0 && written) now = entered;
    }
    port = now;
    if (now != before) AddUiLine(ui, Format("IP Wallboard Port: %d", static_cast<int>(now)));
    return now;
}

}  // namespace mox
