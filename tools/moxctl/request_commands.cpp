// The request-service commands of moxctl: "request" sends any request ID and prints the
// reply; the friendly commands build the requests an operator or a script asks most and print
// the replies as tables, or as JSON with --json.
//
// Every number and name is checked against what its field holds before anything is sent: a
// command line that does not fit is a usage error (outcome.h), never a request cut to fit.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "commands.h"
#include "outcome.h"
#include "requests/exchange_client.h"
#include "requests/exchange_protocol.h"
#include "requests/request_ids.h"
#include "requests/request_names.h"
#include "text_table.h"

namespace mox::ctl {

namespace {

using Bytes = std::vector<uint8_t>;
using nlohmann::json;

// The widths of the texts the requests carry: a name longer than its field is refused.
constexpr size_t kAgentNameChars = 8;   // bytes 2..10 of IDs 43 and 44
// The ninth byte of the field is for the NUL: an 8-character name starting at byte 4 puts it at
// byte 12, the last of LineBody's 13 bytes.
constexpr size_t kLineNameChars = 8;    // bytes 4..12 of IDs 14 and 15
constexpr size_t kGroupNameChars = 29;  // what the server keeps of the names of IDs 2 and 41
constexpr int kAgentNumberMax = 32767;  // the reports keep agent numbers in 16 bits

// The bound is tested before the table is read. An ID outside the table and a reserved ID both
// give an empty string, so callers that print the name must cope with that.
std::string RequestName(uint32_t id) { return id < kRequestCount ? std::string(kRequestNames[id]) : ""; }

// ---- talking to the server ----------------------------------------------------------------

class Session {
public:
    // Constructing a Session connects, and a failed connection ends the command. The run functions
    // therefore check what they can of their input first. The time-out is set before the
    // connection is tried.
    explicit Session(const GlobalOptions& g) : json_(g.json) {
        client_.timeout = std::chrono::milliseconds(g.timeoutMs);
        if (ConnectExchange(client_, g.host, g.port) != ExchangeStatus::Ok)
            Fail(json_, kExitUnreachable,
                 "cannot reach the request service at " + g.host + ":" + std::to_string(g.port),
                 {{"host", g.host}, {"port", g.port}});
    }
    // The server's answer (0 or 1) with the reply in `reply`; ends with status 2 when the
    // exchange breaks.
    uint32_t Ask(uint32_t id, const Bytes& data, Bytes& reply) {
        uint32_t result = 1;
        ExchangeStatus s = Exchange(client_, id, data.data(), data.size(), result, reply);
        if (s != ExchangeStatus::Ok)
            Fail(json_, kExitUnreachable, "request " + std::to_string(id) + ": " + ExchangeStatusText(s),
                 {{"id", id}, {"name", RequestName(id)}});
        return result;
    }
    // As Ask, but a failure ends the command with status 1 after `failureText`, or a message
    // naming the request when that is empty.
    Bytes AskOk(RequestId request, const Bytes& data = {}, const std::string& failureText = "") {
        const uint32_t id = IdNumber(request);
        Bytes reply;
        if (Ask(id, data, reply) != kReplySuccess)
            Fail(json_, kExitFailure,
                 failureText.empty()
                     ? "the server answered failure to " + RequestName(id) + " (ID " + std::to_string(id) + ")"
                     : failureText,
                 {{"id", id}, {"name", RequestName(id)}});
        return reply;
    }

private:
    bool json_;
    ExchangeClient client_;
};

// ---- reading replies ----------------------------------------------------------------------

uint32_t U32(const Bytes& b, size_t at) { return at + 4 <= b.size() ? GetU32(b.data() + at) : 0; }
// U32, I32 and U8 give 0 for a position past the end, so a short reply shows zeros and is not read
// beyond its buffer. The four-byte readers need the whole number: at 37 in a 40-byte reply they
// give 0, because 41 is more than 40. The cast turns 0xFFFFFFFF into -1.
int32_t I32(const Bytes& b, size_t at) { return static_cast<int32_t>(U32(b, at)); }
unsigned U8(const Bytes& b, size_t at) { return at < b.size() ? b[at] : 0; }
// A NUL-terminated text in a fixed field; the field bounds it when the NUL is missing.
std::string Text(const Bytes& b, size_t at, size_t width) {
    std::string s;
    // Reading stops at the NUL, at the end of the field or at the end of the reply, whichever
    // comes first. A 9-byte field gives 8 characters with its NUL, or 9 when there is none.
    for (size_t i = at; i < at + width && i < b.size() && b[i] != 0; ++i) s.push_back(static_cast<char>(b[i]));
    return s;
}
// The server's texts are 8-bit; bytes above 127 are shown as the Latin-1 characters.
std::string Utf8(const std::string& s) {
    // JSON text has to be UTF-8, and nlohmann's dump throws by default on other bytes, so the
    // server's texts go through here before they enter a json value.
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // A Latin-1 byte becomes two bytes, its top two bits in the first and its low six in
            // the second: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string Hex(const Bytes& b) {
    std::string s;
    // Two digits and the NUL take three of these bytes.
    char buf[4];
    for (uint8_t c : b) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        s += buf;
    }
    return s;
}

// Blanks and colons are dropped first, so "0a:0b 0c" gives three bytes. An empty text is valid and
// gives an empty request. After a false return, out may be unchanged or hold the bytes before the
// bad pair, so it must not be used.
bool ParseHex(const std::string& text, Bytes& out) {
    std::string digits;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)) && c != ':') digits.push_back(c);
    // An odd count leaves a digit without its partner: "abc" is refused, not padded.
    if (digits.size() % 2 != 0) return false;
    out.clear();
    for (size_t i = 0; i < digits.size(); i += 2) {
        // Both digits are tested before std::stoi, which would throw on "zz" and read "1g" as 1.
        // This also refuses a "0x" prefix, as x is no digit.
        if (!std::isxdigit(static_cast<unsigned char>(digits[i])) ||
            !std::isxdigit(static_cast<unsigned char>(digits[i + 1])))
            return false;
        out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return true;
}

void HexDump(const Bytes& b) {
    // Rows hold 16 bytes. A short last row is padded with three blanks per missing byte, which
    // keeps the character column in line: 20 bytes give a second row at 0010 with 4 bytes and 12
    // blanks.
    for (size_t at = 0; at < b.size(); at += 16) {
        std::printf("%04zx  ", at);
        for (size_t i = 0; i < 16; ++i) {
            if (at + i < b.size())
                std::printf("%02x ", b[at + i]);
            else
                std::printf("   ");
        }
        std::printf(" ");
        for (size_t i = 0; i < 16 && at + i < b.size(); ++i)
            std::putchar(std::isprint(b[at + i]) ? b[at + i] : '.');
        std::printf("\n");
    }
}

// ---- building requests --------------------------------------------------------------------

// Copies a text into a request, NUL-terminated, growing the request when needed.
void PutText(Bytes& b, size_t at, const std::string& text) {
    // The request grows only if the text and its NUL do not fit, and it is not shortened
    // otherwise. Bytes already behind the text stay as they are, but a text too long for its field
    // would overwrite the next one; the callers rely on the option checks for that.
    if (b.size() < at + text.size() + 1) b.resize(at + text.size() + 1, 0);
    std::memcpy(b.data() + at, text.data(), text.size());
    b[at + text.size()] = 0;
}

// A text of at most `chars` characters (bytes: the server's texts are 8-bit).
CLI::Validator MaxChars(size_t chars) {
    return CLI::Validator(
        [chars](std::string& text) -> std::string {
            // An empty result accepts the text; any other string is the error shown. The size
            // counts bytes, so a character that the terminal sends as two UTF-8 bytes uses up two
            // of the field's places.
            if (text.size() <= chars) return {};
            return "\"" + text + "\" has " + std::to_string(text.size()) + " characters; the field holds at most " +
                   std::to_string(chars);
        },
        "TEXT:at most " + std::to_string(chars) + " characters");
}

// ---- printing the live figures ------------------------------------------------------------

constexpr size_t kGroupEntry = 52;
// An agent entry is one byte of flags, nine bytes of name and four of seconds: 1 + 9 + 4 = 14. A
// group entry likewise ends with its byte 51, the last one GroupJson reads.
constexpr size_t kAgentEntry = 14;

// Reads one group entry starting at `at`: behind the count byte for the list of groups, at 0 for a
// single group. The numbers are not aligned (one starts at 21), so they are put together from
// bytes. The keys serve both as the --json output and as the columns of PrintGroupTable; a renamed
// key changes the first and must be renamed in the second, where looking up a missing key in a
// const json is undefined.
json GroupJson(const Bytes& b, size_t at) {
    return json{{"name", Utf8(Text(b, at, 9))},
                {"group", U8(b, at + 9)},
                {"agentsSignedIn", U8(b, at + 10)},
                {"agentsInboundOrWrapUp", U8(b, at + 11)},
                {"agentsAvailable", U8(b, at + 12)},
                {"agentsOutbound", U8(b, at + 13)},
                {"agentsBusy", U8(b, at + 16)},
                {"callsQueued", U8(b, at + 17)},
                {"waitingOverAlarm", U8(b, at + 18)},
                {"callsOutgoing", U8(b, at + 19)},
                {"callsIncoming", U8(b, at + 20)},
                {"abandonedQuarter", I32(b, at + 21)},
                {"inCallQuarter", I32(b, at + 25)},
                {"lateQuarter", I32(b, at + 29)},
                {"quarterSeconds", I32(b, at + 33)},
                {"staffed", U8(b, at + 37)},
                {"oldestWaitSeconds", I32(b, at + 38)},
                {"oldestCallLine", Utf8(Text(b, at + 42, 9))},
                {"linesTotal", U8(b, at + 51)}};
}

void PrintGroupTable(const std::vector<json>& groups) {
    // The byte counts are stored unsigned and the four-byte figures signed; int64_t holds both
    // without loss, so a negative figure prints with its sign.
    auto n = [](const json& v) { return std::to_string(v.get<int64_t>()); };
    std::vector<std::vector<std::string>> rows;
    // The values must stand in the order of the headings below, since nothing but position ties a
    // cell to its column.
    for (const json& g : groups)
        rows.push_back({n(g["group"]), g["name"].get<std::string>(), n(g["agentsSignedIn"]), n(g["agentsAvailable"]),
                        n(g["agentsBusy"]), n(g["agentsInboundOrWrapUp"]), n(g["agentsOutbound"]), n(g["callsQueued"]),
                        n(g["waitingOverAlarm"]), n(g["callsOutgoing"]), n(g["callsIncoming"]),
                        n(g["abandonedQuarter"]), n(g["inCallQuarter"]), n(g["lateQuarter"]),
                        g["staffed"].get<int>() ? "yes" : "no", n(g["oldestWaitSeconds"]),
                        g["oldestCallLine"].get<std::string>(), n(g["linesTotal"])});
    // The oldest waiting call: how long it has waited, and on which line.
    PrintTable({{"Group"}, {"Name"}, {"SignIn", true}, {"Avail", true}, {"Busy", true}, {"InWr", true},
                {"Out", true}, {"Queued", true}, {"OvAl", true}, {"OutCl", true}, {"InCl", true}, {"AbanQ", true},
                {"CallsQ", true}, {"LateQ", true}, {"Staffed", true}, {"OldestWait", true}, {"OldestLine"},
                {"Lines", true}},
               rows);
}

const char* AgentStateText(unsigned flags) {
    // The top two bits are the state and the low six the group, which PrintAgents takes with 0x3F.
    // For example 0x85 is 0x80 + 5: an agent of group 5 on an outbound call. The default case is
    // reached when both bits are clear.
    switch (flags & 0xC0) {
        case 0x40: return "Busy";
        case 0x80: return "OnOutboundCall";
        case 0xC0: return "OnInboundCall/WrapUp";
        default: return "Available";
    }
}

void PrintAgents(const Bytes& b, bool asJson) {
    // Byte 0 is the number of entries, and they follow without gaps, so entry 2, the third, starts
    // at 1 + 2 * 14 = 29.
    unsigned n = U8(b, 0);
    json list = json::array();
    for (unsigned i = 0; i < n; ++i) {
        size_t at = 1 + i * kAgentEntry;
        unsigned flags = U8(b, at);
        list.push_back(json{{"group", flags & 0x3F},
                            {"state", AgentStateText(flags)},
                            {"name", Utf8(Text(b, at + 1, 9))},
                            {"seconds", I32(b, at + 10)}});
    }
    // Both forms are made from the same list, so the table and the JSON cannot disagree about an
    // agent.
    if (asJson) {
        PrintJson(list);
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (const json& a : list)
        rows.push_back({a["name"].get<std::string>(), std::to_string(a["group"].get<int>()), a["state"].get<std::string>(),
                        std::to_string(a["seconds"].get<int>())});
    PrintTable({{"Name"}, {"Group"}, {"State"}, {"Seconds", true}}, rows);
}

// Types 0 to 2 are kinds of entry, while 3 to 5 tell how the transfer stands. RunConfigTransfer
// tests 3, 4 and 5 as numbers, so a change here has to be matched there.
const char* ConfigTypeText(int32_t type) {
    switch (type) {
        case 0: return "agent";
        case 1: return "line";
        case 2: return "queue";
        case 3: return "nothing yet";
        case 4: return "end of list";
        case 5: return "request failed";
        default: return "unknown";
    }
}

// ---- the commands -------------------------------------------------------------------------

struct Opts {
    // One Opts serves the commands of this file, and several options write to the same field;
    // `number`, for instance, belongs to the adding, editing and deleting of agents.
    std::shared_ptr<GlobalOptions> global;
    std::string id;
    std::string data;
    bool raw = false;
    // Also the value that "status" sends when --group is left out. "agents" cannot tell a missing
    // group from this field and asks the option itself.
    int group = 0;
    int number = 0;
    int line = 0;
    int alarm = 0;
    int service = 0;
    std::string name;
    std::string list;
    std::string onOff;
};

// A request whose reply is only its answer: prints the answer and ends with its status.
void AskAndReport(Opts& o, RequestId request, const Bytes& body) {
    const GlobalOptions& g = *o.global;
    const uint32_t id = IdNumber(request);
    Session s(g);
    Bytes reply;
    // Ask is used and not AskOk, because a failure answer must still be printed in the form asked
    // for before the command ends with its status.
    bool ok = s.Ask(id, body, reply) == kReplySuccess;
    std::string name = RequestName(id);
    if (g.json) {
        json j{{"id", id}, {"name", name}, {"success", ok}};
        if (!ok) j = FailureJson(kExitFailure, "the server answered failure to " + name, j);
        PrintJson(j);
    } else {
        std::printf("%s: %s\n", name.c_str(), ok ? "success" : "failure");
    }
    if (!ok) Exit(kExitFailure);
}

void RunRequest(Opts& o) {
    const GlobalOptions& g = *o.global;
    uint32_t id;
    // A name is tried before a number, so the numeric checks below see only what is not a known
    // name.
    if (auto byName = RequestIdByName(o.id)) {
        id = *byName;
    } else {
        char* end = nullptr;
        unsigned long v = std::strtoul(o.id.c_str(), &end, 10);
        // strtoul alone would take leading blanks and a sign, so the first character must be a
        // digit. *end != 0 refuses a tail, as in "12x", and a number too large comes back as the
        // greatest unsigned long, which the count refuses. The base is 10, so "010" is ID 10.
        if (o.id.empty() || !std::isdigit(static_cast<unsigned char>(o.id[0])) || *end != 0 || v >= kRequestCount)
            throw CLI::ValidationError("ID", "not a request ID 0..76 or a request name: " + o.id);
        id = static_cast<uint32_t>(v);
    }
    Bytes body;
    // The data is parsed before the Session is made, so a typing error is reported without
    // contacting the server. The exception leaves the parser in the same way as one from an
    // option's own check, as callbacks run inside it.
    if (!ParseHex(o.data, body)) throw CLI::ValidationError("--data", "not a hexadecimal byte string");
    Session s(g);
    Bytes reply;
    uint32_t result = s.Ask(id, body, reply);
    std::string name = RequestName(id);
    bool ok = result == kReplySuccess;
    // --json takes precedence when --raw is given as well. Each form shows the reply bytes after a
    // failure answer too, which AskOk would not return.
    if (g.json) {
        json j{{"id", id}, {"name", name}, {"success", ok}, {"result", result}, {"length", reply.size()}, {"reply", Hex(reply)}};
        if (!ok) j = FailureJson(kExitFailure, "the server answered failure", j);
        PrintJson(j);
    } else if (o.raw) {
        std::printf("%s\n", Hex(reply).c_str());
    } else {
        std::printf("%s (ID %u): %s, %zu reply bytes\n", name.empty() ? "-" : name.c_str(), id, ok ? "success" : "failure",
                    reply.size());
        HexDump(reply);
    }
    if (!ok) Exit(kExitFailure);
}

void RunGroups(Opts& o) {
    Session s(*o.global);
    Bytes r = s.AskOk(RequestId::GetSysLineRealTimeDataInfo);
    std::vector<json> groups;
    unsigned n = U8(r, 0);
    // The loop is bound by the count and by the entries that are there in full. With a count of 3
    // and a reply of 105 bytes, two entries fit (1 + 2 * 52 = 105); the third would need 157 and
    // is left out.
    for (unsigned i = 0; i < n && 1 + (i + 1) * kGroupEntry <= r.size(); ++i) groups.push_back(GroupJson(r, 1 + i * kGroupEntry));
    if (o.global->json)
        PrintJson(json(groups));
    else
        PrintGroupTable(groups);
}

void RunGroup(Opts& o) {
    Session s(*o.global);
    Bytes r = s.AskOk(RequestId::GetGroupLineRealTimeDataInfo, Bytes{static_cast<uint8_t>(o.group)});
    // This reply has no count byte in front, so the entry starts at 0 and not at 1 as in
    // RunGroups.
    json g = GroupJson(r, 0);
    if (o.global->json)
        PrintJson(g);
    else
        PrintGroupTable({g});
}

// All agents, or those of the group given.
void RunAgents(Opts& o, bool groupGiven) {
    Session s(*o.global);
    Bytes r = groupGiven ? s.AskOk(RequestId::GetGroupAgentRealTimeDataInfo, Bytes{static_cast<uint8_t>(o.group)})
                         : s.AskOk(RequestId::GetSysAgentRealTimeDataInfo);
    PrintAgents(r, o.global->json);
}

void RunStatus(Opts& o) {
    // The request has a fixed length of 22 bytes; apart from the group in byte 0 they stay zero.
    Bytes body(22, 0);
    body[0] = static_cast<uint8_t>(o.group);
    Session s(*o.global);
    Bytes r = s.AskOk(RequestId::GeneralStatus, body);
    json staffed = json::array();
    // The flag of group g is at byte 33 + g: group 1 at 34 and group 50 at 83. Flags beyond a
    // short reply read as 0, which leaves those groups out.
    for (int g = 1; g <= 50; ++g)
        if (U8(r, 33 + static_cast<size_t>(g))) staffed.push_back(g);
    char when[32];
    // The date and time are six four-byte numbers from byte 1 on. A usual time takes 19 characters
    // and the NUL; snprintf cuts anything longer that odd numbers might produce, so the buffer
    // holds.
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", I32(r, 1), I32(r, 5), I32(r, 9), I32(r, 13),
                  I32(r, 17), I32(r, 21));
    if (o.global->json) {
        PrintJson(json{{"group", U8(r, 0)}, {"serverTime", when}, {"staffedGroups", staffed}});
        return;
    }
    std::printf("Server time:    %s\n", when);
    std::printf("Group asked:    %u\n", U8(r, 0));
    std::printf("Staffed groups:");
    if (staffed.empty()) std::printf(" none");
    for (const json& g : staffed) std::printf(" %d", g.get<int>());
    std::printf("\n");
}

void RunVersion(Opts& o) {
    Session s(*o.global);
    Bytes r = s.AskOk(RequestId::InitializationStatus);
    // The reply has no fixed field here: its own size is the width, and the text ends at the first
    // NUL or with the reply.
    std::string text = Text(r, 0, r.size());
    if (o.global->json) {
        // JSON carries the text without its trailing newlines. The plain form keeps them and adds
        // one only when the text has none at its end.
        std::string v = text;
        while (!v.empty() && v.back() == '\n') v.pop_back();
        PrintJson(json{{"text", Utf8(v)}});
    } else {
        std::printf("%s", text.c_str());
        if (text.empty() || text.back() != '\n') std::printf("\n");
    }
}

// Asks the CC for one of its lists through the server and fetches the entries one by one until
// the end of the list, a failed request or the time-out.
void RunConfigTransfer(Opts& o) {
    const GlobalOptions& g = *o.global;
    // The last arm stands for "queues", which holds because the LIST option accepts just the three
    // words.
    const RequestId ask = o.list == "agents" ? RequestId::AskAgentConfig
                          : o.list == "lines"  ? RequestId::AskLineConfig
                                               : RequestId::AskQueueConfig;
    Session s(g);
    // The server refuses to ask only while it has no link with the CC.
    s.AskOk(ask, {}, "the CC link is down: the server cannot ask the CC for its " + o.list + " list");
    json entries = json::array();
    // The clock starts after the server has agreed to ask. It is looked at between requests, so
    // one that is already under way can end after the deadline.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g.timeoutMs);
    // 3 is "nothing yet": if no record comes before the deadline, the result is neither complete
    // nor a failed request and is reported as timed out.
    int32_t last = 3;
    while (std::chrono::steady_clock::now() < deadline) {
        Bytes r = s.AskOk(RequestId::NextConfigRecord);
        int32_t type = I32(r, 0);
        if (type == 3) {
            // The pause keeps the polling from flooding the server: with a time-out of 1000 ms
            // there are at most about 20 empty answers.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        last = type;
        if (type == 4 || type == 5) break;
        // A record holds its type at 0, the id at 4, a 20-byte name from 8 to 27 and one more
        // number at 28.
        entries.push_back(json{{"type", ConfigTypeText(type)}, {"id", I32(r, 4)}, {"name", Utf8(Text(r, 8, 20))},
                               {"extra", I32(r, 28)}});
    }
    // Only the end-of-list record makes the list complete. Entries fetched before a time-out or a
    // failed request are still printed, marked as incomplete, and the command then exits with a
    // failure.
    bool complete = last == 4;
    const char* end = complete ? "end of list" : last == 5 ? "the request could not be sent to the CC" : "timed out";
    if (g.json) {
        json j{{"success", complete}, {"list", o.list}, {"complete", complete}, {"end", ConfigTypeText(last)}, {"entries", entries}};
        if (!complete) j = FailureJson(kExitFailure, std::string("the ") + o.list + " list is not complete: " + end, j);
        PrintJson(j);
    } else {
        std::vector<std::vector<std::string>> rows;
        for (const json& e : entries)
            rows.push_back({e["type"].get<std::string>(), std::to_string(e["id"].get<int>()), e["name"].get<std::string>(),
                            std::to_string(e["extra"].get<int>())});
        PrintTable({{"Type"}, {"Id", true}, {"Name"}, {"Extra", true}}, rows);
        std::printf("(%zu entries; %s)\n", entries.size(), end);
    }
    if (!complete) Exit(kExitFailure);
}

// The name takes bytes 2 to 10 and the number follows from 11 as decimal digits, not as a binary
// value: 32767 fills 11 to 15 with its NUL at 16. The name is written first and is held to 8
// characters by the option, so it does not reach the number.
Bytes AgentBody(int number, const std::string& name) {
    Bytes b(25, 0);
    PutText(b, 2, name);
    PutText(b, 11, std::to_string(number));
    return b;
}

// The group is byte 0 and the line number the 16 bits at 2; byte 1 stays zero. The option ranges,
// 1 to 50 and 0 to 65535, keep the casts from dropping bits.
Bytes LineBody(int group, int line, const std::string& name) {
    Bytes b(13, 0);
    b[0] = static_cast<uint8_t>(group);
    PutU16(b.data() + 2, static_cast<uint16_t>(line));
    PutText(b, 4, name);
    return b;
}

// minLength is a floor, not a limit: with 19, a short name leaves a body of 19 bytes padded with
// zeros, while one of 29 characters grows it to 1 + 29 + 1 = 31.
Bytes GroupNameBody(int group, const std::string& name, size_t minLength) {
    Bytes b(minLength, 0);
    b[0] = static_cast<uint8_t>(group);
    PutText(b, 1, name);
    return b;
}

void RunLogFile(Opts& o) {
    Session s(*o.global);
    // The request is one byte, 1 for on and 0 for off. The reply is read as the log's file name,
    // which may be empty.
    Bytes r = s.AskOk(RequestId::EnableLogFile, Bytes{static_cast<uint8_t>(o.onOff == "on" ? 1 : 0)});
    std::string name = Text(r, 0, r.size());
    if (o.global->json)
        PrintJson(json{{"on", o.onOff == "on"}, {"fileName", Utf8(name)}});
    else if (o.onOff == "on")
        std::printf("Raw data log on: %s\n", name.empty() ? "(name not known)" : name.c_str());
    else
        std::printf("Raw data log off\n");
}

void RunNames(Opts& o) {
    json list = json::array();
    // No Session is made, so the list can be printed without a server. An ID with an empty name
    // shows as reserved in the text and keeps its empty name in the JSON.
    for (uint32_t id = 0; id < kRequestCount; ++id) {
        if (o.global->json)
            list.push_back(json{{"id", id}, {"name", RequestName(id)}});
        else
            std::printf("%2u  %s\n", id, kRequestNames[id].empty() ? "(reserved)" : RequestName(id).c_str());
    }
    if (o.global->json) PrintJson(list);
}

}  // namespace

void AddRequestCommands(CLI::App& app, std::shared_ptr<GlobalOptions> global) {
    auto o = std::make_shared<Opts>();
    // After the move `global` is empty; whatever is added below must reach the global options
    // through o->global.
    o->global = std::move(global);

    // Adds one command and ties it to its run function. The callback holds `o` by value because it
    // runs during parsing, after this function has returned; the captures by reference are used
    // only while the commands are being added.
    auto sub = [&](const char* name, const char* help, std::function<void(Opts&)> run) {
        CLI::App* c = app.add_subcommand(name, help);
        c->fallthrough();  // --host, --port, --json may also follow the command
        c->callback([o, run = std::move(run)] { run(*o); });
        return c;
    };
    // The group numbers each request takes: 0 is the whole system where a request has it.
    const CLI::Range anyGroup(0, 50), realGroup(1, 50);

    CLI::App* req = sub("request", "Send any request ID (or name) and print the reply", RunRequest);
    req->add_option("ID", o->id, "Request ID 0..76, or its name (see 'moxctl names')")->required();
    req->add_option("--data", o->data, "Request data as hexadecimal bytes, e.g. 02 or 0a0b0c");
    req->add_flag("--raw", o->raw, "Print the reply as one hexadecimal string");

    sub("names", "List the 77 request IDs and their names", RunNames);
    sub("groups", "Live figures of groups 1 to 50 (ID 51)", RunGroups);
    sub("group", "Live figures of one group, 0 for the whole system (ID 49)", RunGroup)
        ->add_option("N", o->group, "Group number 0..50")
        ->required()
        ->check(anyGroup);
    // The empty function is a placeholder: the real callback needs the option N, which can only be
    // added once the command exists, and it replaces this one below.
    CLI::App* agents = sub("agents", "Signed-in agents with their states, of all groups or of group N (IDs 52, 50)",
                           [](Opts&) {});
    CLI::Option* agentsGroup = agents->add_option("N", o->group, "Group number 1..50; all groups when left out")->check(realGroup);
    // Whether N was given is read from the option's count, so the choice between the two requests
    // does not hang on a special group number.
    agents->callback([o, agentsGroup] { RunAgents(*o, agentsGroup->count() > 0); });
    sub("status", "Server clock and staffed groups (ID 53)", RunStatus)
        ->add_option("--group", o->group, "Group number 0..50 to ask about")
        ->capture_default_str()
        ->check(anyGroup);
    sub("version", "The server's version text (ID 61)", RunVersion);

    CLI::App* ct = sub("config-transfer", "Fetch the CC's agent, line or queue list through the server (IDs 73-76)",
                       RunConfigTransfer);
    ct->add_option("LIST", o->list, "agents, lines or queues")->required()->check(CLI::IsMember({"agents", "lines", "queues"}));

    // Add and edit carry the same body: the agent (ID 43, 44) or the line (ID 14, 15).
    const std::string agentNumberHelp = "Agent number 1.." + std::to_string(kAgentNumberMax);
    const std::string agentNameHelp = "Agent name, at most " + std::to_string(kAgentNameChars) + " characters";
    for (auto [name, help, id] : {std::tuple{"add-agent", "Add an agent (ID 43)", RequestId::AddAgent},
                                  std::tuple{"edit-agent", "Rename an agent (ID 44)", RequestId::EditAgent}}) {
        // The id is copied under its own name because a lambda cannot capture a structured binding
        // directly before C++20. The copy also gives each of the two commands its own request.
        CLI::App* c = sub(name, help, [id = id](Opts& x) { AskAndReport(x, id, AgentBody(x.number, x.name)); });
        c->add_option("NUMBER", o->number, agentNumberHelp)->required()->check(CLI::Range(1, kAgentNumberMax));
        c->add_option("NAME", o->name, agentNameHelp)->required()->check(MaxChars(kAgentNameChars));
    }
    CLI::App* da = sub("delete-agent", "Delete a signed-out agent (ID 48)", [](Opts& x) {
        // The digits start at byte 2 of a 6-byte body, which has room for three and the NUL.
        // Longer numbers make PutText grow it: 32767 gives 2 + 5 + 1 = 8 bytes.
        Bytes b(6, 0);
        PutText(b, 2, std::to_string(x.number));
        AskAndReport(x, RequestId::DeleteAgent, b);
    });
    da->add_option("NUMBER", o->number, agentNumberHelp)->required()->check(CLI::Range(1, kAgentNumberMax));

    const std::string lineNameHelp = "Line name, at most " + std::to_string(kLineNameChars) + " characters";
    for (auto [name, help, id] : {std::tuple{"add-line", "Add a line to a group (ID 14)", RequestId::AddLine},
                                  std::tuple{"edit-line", "Move a line to a group with a new name (ID 15)", RequestId::EditLine}}) {
        CLI::App* c = sub(name, help, [id = id](Opts& x) { AskAndReport(x, id, LineBody(x.group, x.line, x.name)); });
        c->add_option("GROUP", o->group, "Group number 1..50")->required()->check(realGroup);
        c->add_option("LINE", o->line, "Line number 0..65535")->required()->check(CLI::Range(0, 65535));
        c->add_option("NAME", o->name, lineNameHelp)->required()->check(MaxChars(kLineNameChars));
    }
    CLI::App* dl = sub("delete-line", "Delete an idle line (ID 16)", [](Opts& x) {
        Bytes b(2, 0);
        PutU16(b.data(), static_cast<uint16_t>(x.line));
        AskAndReport(x, RequestId::DeleteLine, b);
    });
    dl->add_option("LINE", o->line, "Line number 0..65535")->required()->check(CLI::Range(0, 65535));

    CLI::App* st = sub("set-threshold", "Set a group's alarm and service thresholds in seconds (ID 37)", [](Opts& x) {
        // The alarm takes bytes 9 to 12 and the service threshold 19 to 22; the rest of the 27
        // bytes stays zero. Both options refuse negative values, so the casts to unsigned keep the
        // number.
        Bytes b(27, 0);
        b[0] = static_cast<uint8_t>(x.group);
        PutU32(b.data() + 9, static_cast<uint32_t>(x.alarm));
        PutU32(b.data() + 19, static_cast<uint32_t>(x.service));
        AskAndReport(x, RequestId::SetGroupThreshold, b);
    });
    st->add_option("GROUP", o->group, "Group number 0..50")->required()->check(anyGroup);
    st->add_option("ALARM", o->alarm, "Alarm threshold in seconds, 0 or more")->required()->check(CLI::Range(0, INT32_MAX));
    st->add_option("SERVICE", o->service, "Service threshold in seconds, 0 or more")->required()->check(CLI::Range(0, INT32_MAX));

    const std::string groupNameHelp = "Group name, at most " + std::to_string(kGroupNameChars) + " characters";
    CLI::App* gn = sub("set-group-name", "Rename a group (ID 41)",
                       [](Opts& x) { AskAndReport(x, RequestId::EditGroupName, GroupNameBody(x.group, x.name, 19)); });
    // Renaming accepts group 0, while activate-group below starts at 1.
    gn->add_option("GROUP", o->group, "Group number 0..50")->required()->check(anyGroup);
    gn->add_option("NAME", o->name, groupNameHelp)->required()->check(MaxChars(kGroupNameChars));
    CLI::App* ag = sub("activate-group", "Activate a group under a name (ID 2)",
                       [](Opts& x) { AskAndReport(x, RequestId::ActivateGroup, GroupNameBody(x.group, x.name, 18)); });
    ag->add_option("GROUP", o->group, "Group number 1..50")->required()->check(realGroup);
    ag->add_option("NAME", o->name, groupNameHelp)->required()->check(MaxChars(kGroupNameChars));

    sub("log-file", "Switch the raw data log on or off (ID 7)", RunLogFile)
        ->add_option("SWITCH", o->onOff, "on or off")
        ->required()
        ->check(CLI::IsMember({"on", "off"}));
}

}  // namespace mox::ctl
