/*
 * Keeps one time as decimal text in a small ini file. SaveLastExit writes the whole file anew, and
 * ReadLastExit loads it, lets FindValue pick the text from its section and then parses the leading
 * digits. Blank lines, comments and other sections are passed over.
 */
#include "reports/last_exit.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "platform/file.h"
#include "platform/format.h"

namespace mox {
namespace {

constexpr const char* kValueName = "MOX Last Exit";
constexpr size_t kValueBuffer = 200;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The value's text from the [state] section, or empty when it is not there.
std::string FindValue(const std::string& text) {
    bool inState = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        // A last line without a newline is still read, up to the end of the text.
        if (nl == std::string::npos) nl = text.size();
        std::string_view line = Trim(std::string_view(text).substr(at, nl - at));
        at = nl + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            // The length test is needed because strncasecmp compares only five characters: "[
            // State ]" matches, "[states]" does not.
            inState = close != std::string_view::npos && Trim(line.substr(1, close - 1)).size() == 5 &&
                      strncasecmp(Trim(line.substr(1, close - 1)).data(), "state", 5) == 0;
            continue;
        }
        size_t eq = line.find('=');
        if (!inState || eq == std::string_view::npos) continue;
        std::string_view name = Trim(line.substr(0, eq));
        // The view is not null-terminated, so lengths are compared first; this also turns away
        // longer names that merely begin the same way.
        if (name.size() == std::strlen(kValueName) && strncasecmp(name.data(), kValueName, name.size()) == 0)
            return std::string(Trim(line.substr(eq + 1)).substr(0, kValueBuffer - 1));
    }
    return {};
}

}  // namespace

void SaveLastExit(std::time_t t, const std::string& path) {
    WriteFileAtomic(path, Format("[state]\n%s=%lu\n", kValueName, static_cast<unsigned long>(t)));
}

std::optional<std::time_t> ReadLastExit(const std::string& path) {
    auto text = ReadWholeFile(path);
    if (!text) return std::nullopt;
    std::string value = FindValue(*text);
    unsigned long v = 0;
    for (char c : value) {
        // Parsing stops at the first other character: "1700 x" gives 1700, while "x" leaves 0 and
        // so no time.
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        v = v * 10 + static_cast<unsigned long>(c - '0');
        // Checked after each digit, the limit stops a long run of digits before the multiplication
        // could overflow.
        if (v > (1UL << 40)) return std::nullopt;  // no time the server could have stored
    }
    if (v == 0) return std::nullopt;
    return static_cast<std::time_t>(v);
}

}  // namespace mox
