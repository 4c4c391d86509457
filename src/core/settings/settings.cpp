#include "core/settings/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/file.h"

namespace mox {
namespace {

// Text of nothing but blanks gives an empty string, since b then reaches e. The casts are needed
// because isspace is undefined for the negative values a plain char can hold.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The C library's atoi, without its undefined behaviour on overflow: leading blanks, a sign,
// digits; 0 if none. Wraps like the 32-bit conversion of the original.
long DecimalPrefix(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
    unsigned long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        v = v * 10 + static_cast<unsigned long>(text[i] - '0');
    // Keeps the low 32 bits as a signed number, and the sign is applied after that: "3000000000"
    // gives -1294967296.
    auto v32 = static_cast<int32_t>(static_cast<uint32_t>(v));
    return neg ? -static_cast<long>(v32) : v32;
}

// A number file: the first 10 bytes as a decimal number; nullopt when the file cannot be read.
std::optional<long> ReadNumberFile(const std::string& path) {
    auto text = ReadFilePrefix(path, 10);
    if (!text) return std::nullopt;
    return DecimalPrefix(*text);
}

}  // namespace

std::optional<std::map<std::string, std::string>> ParseIniSection(const std::string& text,
                                                                  const std::string& section) {
    std::map<std::string, std::string> values;
    bool found = false, inSection = false;
    size_t at = 0;
    const std::string want = Lower(section);
    // The test is <= so that a last line without a newline is still read; a text that ends in a
    // newline gives one more empty line, which is skipped.
    while (at <= text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        // Trimming also takes off the '\r' of files with CRLF line ends.
        std::string line = Trim(text.substr(at, nl - at));
        at = nl + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            // A header without ']' matches nothing and so ends the section before it. Blanks
            // inside the brackets and letter case do not matter.
            inSection = close != std::string::npos && Lower(Trim(line.substr(1, close - 1))) == want;
            // Stays true once set, so a section that is present but empty gives an empty map, not
            // nullopt. A section that appears twice is merged.
            found = found || inSection;
            continue;
        }
        if (!inSection) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Only the first '=' splits the line, so "a = b=c" gives "b=c". A repeated name keeps its
        // last value.
        values[Lower(Trim(line.substr(0, eq)))] = Trim(line.substr(eq + 1));
    }
    if (!found) return std::nullopt;
    return values;
}

uint16_t PortFromText(const std::string& text, uint16_t defaultPort) {
    if (text.empty()) return defaultPort;
    // Text without digits gives port 0, not the default, and larger numbers wrap: "70000" becomes
    // 4464.
    return static_cast<uint16_t>(DecimalPrefix(text));
}

std::string ReportDirFromText(const std::string& text) {
    std::string dir = text;
    // Done before the last character is tested, so that "stats\" does not end in two slashes.
    std::replace(dir.begin(), dir.end(), '\\', '/');
    if (dir.empty()) return dir;
    if (dir.back() != '/') dir.push_back('/');
    return dir;
}

Settings LoadSettings(const std::string& path) {
    Settings s;
    auto text = ReadWholeFile(path);
    if (!text) return s;
    auto values = ParseIniSection(*text, "Settings");
    if (!values) return s;
    // A value that cannot be read (missing, or too long for its buffer) takes its default text.
    auto get = [&](const char* name, const char* defaultText) -> std::string {
        auto it = values->find(name);
        if (it == values->end() || it->second.size() >= kSettingValueBuffer) return defaultText;
        return it->second;
    };
    s.csPort = PortFromText(get("cs port", "3279"), 3279);
    s.moxPort = PortFromText(get("mox port", "3278"), 3278);
    std::string dir = get("report dir", ".\\stats\\");
    s.reportDir = ReportDirFromText(dir);
    s.consoleAddress = get("console address", "127.0.0.1");
    if (s.consoleAddress.empty()) s.consoleAddress = "127.0.0.1";
    s.consolePort = PortFromText(get("console port", "3280"), 3280);
    s.consoleLogin = DecimalPrefix(get("console login", "0")) != 0;
    auto positive = [&](const char* name, uint32_t fallback) {
        long v = DecimalPrefix(get(name, ""));
        return v > 0 ? static_cast<uint32_t>(v) : fallback;
    };
    // A count where 0 means something of its own: an empty value or one that is no number keeps
    // the default, and a value above `most` is read as `most`.
    auto count = [&](const char* name, uint32_t fallback, long most) {
        std::string text = get(name, "");
        if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return fallback;
        return static_cast<uint32_t>(std::min<long>(DecimalPrefix(text), most));
    };
    s.requestFrameLimit = positive("request frame limit", s.requestFrameLimit);
    s.requestStallTimeoutMs = positive("request stall timeout", s.requestStallTimeoutMs);
    s.requestIdleTimeoutMs = positive("request idle timeout", s.requestIdleTimeoutMs);
    s.requestConnectionLimit = positive("request connection limit", s.requestConnectionLimit);
    s.requestConnectionsPerAddress = positive("request connections per address", s.requestConnectionsPerAddress);
    s.requestWorkers = count("request workers", s.requestWorkers, 64);
    s.csAddress = get("cs address", "");
    s.moxAddress = get("mox address", "");
    s.ccAllow = get("cc allow", "");
    s.moxAllow = get("mox allow", "");
    s.moxAdminAllow = values->count("mox admin allow") ? get("mox admin allow", "") : s.moxAllow;
    s.agentLimit = positive("agent limit", s.agentLimit);
    s.rawLogsKept = count("raw logs kept", s.rawLogsKept, 100000);
    std::string journal = get("journal", "on");
    for (char& c : journal) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    s.journal = !(journal == "0" || journal == "off" || journal == "no" || journal == "false");
    s.pendingLimit = count("pending limit", s.pendingLimit, 100000000);  // "0": no bound
    s.wallboardConnectTimeoutMs = positive("wallboard connect timeout", s.wallboardConnectTimeoutMs);
    s.wallboardDeliveriesPerBoard = positive("wallboard deliveries per board", s.wallboardDeliveriesPerBoard);
    s.wallboardAuthTable = get("wallboard auth table", "");
    return s;
}

int ReadLanguageNumber(const std::string& path) {
    auto n = ReadNumberFile(path);
    if (!n || *n < 1) return 1;
    return static_cast<int>(*n);
}

uint16_t ReadWallboardPort(const std::string& path) {
    auto n = ReadNumberFile(path);
    if (!n) return kDefaultWallboardPort;
    auto port = static_cast<uint16_t>(*n);
    // Tested after the cut to 16 bits, so 65536 also ends up as the default port.
    return port != 0 ? port : kDefaultWallboardPort;
}

}  // namespace mox
