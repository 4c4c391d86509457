// The server's settings: read once at start-up from "moxserver.ini" (section [Settings]) and
// the two small files "language.dat" and "moxport.dat" in the working directory.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace mox {

// The default bound of the backlog: at it the server's memory stays under about 64 MiB.
inline constexpr uint32_t kDefaultPendingLimit = 500000;

struct Settings {
    uint16_t csPort = 3279;         // the CC link listener
    uint16_t moxPort = 3278;        // the request service
    std::string reportDir = "./stats/";
    std::string consoleAddress = "127.0.0.1";  // operator console
    uint16_t consolePort = 3280;
    // "Console Login": 1 makes a console on loopback ask for the login too (for a machine that
    // others log in to); a console on any other address always asks.
    bool consoleLogin = false;
    // The request service's limits (Linux additions; docs/exchange-protocol.md). A value that is
    // missing, not a number or not above 0 takes its default.
    uint32_t requestFrameLimit = 16384;       // "Request Frame Limit": data bytes of one request
    uint32_t requestStallTimeoutMs = 10000;   // "Request Stall Timeout": a begun frame, a reply
    uint32_t requestIdleTimeoutMs = 300000;   // "Request Idle Timeout": no request begun
    uint32_t requestConnectionLimit = 256;    // "Request Connection Limit": open connections
    uint32_t requestConnectionsPerAddress = 32;  // "Request Connections Per Address": from one client
    // "Request Workers": the threads that answer the requests that never wait (live queries)
    // for all connections; 0 gives every connection a thread of its own. A value that is not
    // a number takes the default; at most 64.
    uint32_t requestWorkers = 4;
    // Who may connect (Linux additions). An address is a dotted IPv4 address; an empty one
    // listens on every address. An allow list is addresses and CIDR ranges ("10.1.0.0/16")
    // separated by commas or blanks; empty allows any address.
    std::string csAddress;       // "CS Address": the CC link listens here
    std::string moxAddress;      // "MOX Address": the request service listens here
    std::string ccAllow;         // "CC Allow": who may connect as the CC
    std::string moxAllow;        // "MOX Allow": who may connect to the request service
    // "MOX Admin Allow": who may send the requests that change the configuration or queue
    // client-built records; when absent, the same as "MOX Allow".
    std::string moxAdminAllow;
    // "Agent Limit": the agent list holds no more agents than this.
    uint32_t agentLimit = 32767;
    // The raw data logs of earlier runs kept at start ("Raw Logs Kept"; 0 keeps none).
    uint32_t rawLogsKept = 10;
    // "Journal": every pending record is written to "pending.journal" before it is acknowledged
    // (on unless the value is 0, "off", "no" or "false"; off acknowledges at once and keeps the
    // records in memory only until they are drained).
    bool journal = true;
    // "Pending Limit": the most records that may wait between the link and the report files
    // (a node of 72 bytes each); at the limit the link stops reading the CC until the drain has
    // brought the backlog below three quarters of it. 0 sets no bound.
    uint32_t pendingLimit = kDefaultPendingLimit;
    // The IP wallboards' delivery (Linux additions; docs/wallboard-protocol.md). Numbers that are
    // missing, not a number or not above 0 take their defaults.
    uint32_t wallboardConnectTimeoutMs = 300;  // "Wallboard Connect Timeout": one connect attempt
    uint32_t wallboardDeliveriesPerBoard = 4;  // "Wallboard Deliveries Per Board": packets on their way
    std::string wallboardAuthTable;            // "Wallboard Auth Table": empty for the boards' own
};

inline constexpr const char* kSettingsFile = "moxserver.ini";
inline constexpr const char* kLanguageFile = "language.dat";
inline constexpr const char* kWallboardPortFile = "moxport.dat";
inline constexpr uint16_t kDefaultWallboardPort = 3500;
// Each value is read into a buffer of this size; a longer value cannot be read and takes its default.
inline constexpr size_t kSettingValueBuffer = 200;

// The values of one section of an INI text, names folded to lower case. Lines are
// "name = value"; ';' and '#' start comment lines. Nullopt when the section is absent.
std::optional<std::map<std::string, std::string>> ParseIniSection(const std::string& text,
                                                                  const std::string& section);

// A port from its settings text: an empty text gives the default, any other the usual decimal
// conversion (leading digits, 0 if none) kept as 16 bits.
uint16_t PortFromText(const std::string& text, uint16_t defaultPort);
// The report directory from its settings text: backslashes become '/', and the path ends in '/'.
std::string ReportDirFromText(const std::string& text);

// Reads "moxserver.ini" from `path`; a missing file, section or value gives the defaults.
Settings LoadSettings(const std::string& path = kSettingsFile);

// "language.dat": the first 10 bytes as a number; below 1, or a missing file, gives 1.
int ReadLanguageNumber(const std::string& path = kLanguageFile);
// "moxport.dat": the first 10 bytes as a number; a non-zero value is the IP wallboard port,
// zero or a missing file gives 3500.
uint16_t ReadWallboardPort(const std::string& path = kWallboardPortFile);

}  // namespace mox
