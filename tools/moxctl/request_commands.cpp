// The request-service commands of moxctl: "request" sends any request ID and prints the
// reply; the friendly commands build the requests an operator or a script asks most and print
// the replies as tables, or as JSON with --json.
//
// Exit status: 0 the server answered success, 1 it answered failure, 2 it could not be reached
// (or the connection broke before the reply).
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
#include "requests/exchange_client.h"
#include "requests/exchange_protocol.h"
#include "requests/request_ids.h"
#include "requests/request_names.h"

namespace mox::ctl {

namespace {

using Bytes = std::vector<uint8_t>;
using nlohmann::json;

constexpr int kExitFailure = 1;
constexpr int kExitUnreachable = 2;

struct Target {
    std::string host = "127.0.0.1";
    uint16_t port = 3278;
    int timeoutMs = 5000;
    bool json = false;
};

// Ends the command with an exit status; main turns it into the process's status.
[[noreturn]] void Exit(int status) { throw CLI::RuntimeError(status); }

// ---- talking to the server ----------------------------------------------------------------

class Session {
public:
    explicit Session(const Target& t) {
        client_.timeout = std::chrono::milliseconds(t.timeoutMs);
        if (ConnectExchange(client_, t.host, t.port) != ExchangeStatus::Ok) {
            std::fprintf(stderr, "moxctl: cannot reach the request service at %s:%u\n", t.host.c_str(),
                         static_cast<unsigned>(t.port));
            Exit(kExitUnreachable);
        }
    }
    // The server's answer (0 or 1) with the reply in `reply`; exits with 2 when the exchange breaks.
    uint32_t Ask(uint32_t id, const Bytes& data, Bytes& reply) {
        uint32_t result = 1;
        ExchangeStatus s = Exchange(client_, id, data.data(), data.size(), result, reply);
        if (s != ExchangeStatus::Ok) {
            std::fprintf(stderr, "moxctl: request %u: %s\n", id, ExchangeStatusText(s));
            Exit(kExitUnreachable);
        }
        return result;
    }
    // As Ask, but a failure ends the command with status 1 after a message.
    Bytes AskOk(RequestId request, const Bytes& data = {}) {
        const uint32_t id = IdNumber(request);
        Bytes reply;
        if (Ask(id, data, reply) != kReplySuccess) {
            std::fprintf(stderr, "moxctl: the server answered failure to %s (ID %u)\n",
                         std::string(kRequestNames[id]).c_str(), id);
            Exit(kExitFailure);
        }
        return reply;
    }

private:
    ExchangeClient client_;
};

// ---- reading replies ----------------------------------------------------------------------

uint32_t U32(const Bytes& b, size_t at) { return at + 4 <= b.size() ? GetU32(b.data() + at) : 0; }
int32_t I32(const Bytes& b, size_t at) { return static_cast<int32_t>(U32(b, at)); }
unsigned U8(const Bytes& b, size_t at) { return at < b.size() ? b[at] : 0; }
// A NUL-terminated text in a fixed field; the field bounds it when the NUL is missing.
std::string Text(const Bytes& b, size_t at, size_t width) {
    std::string s;
    for (size_t i = at; i < at + width && i < b.size() && b[i] != 0; ++i) s.push_back(static_cast<char>(b[i]));
    return s;
}
// The server's texts are 8-bit; bytes above 127 are shown as the Latin-1 characters.
std::string Utf8(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string Hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (uint8_t c : b) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        s += buf;
    }
    return s;
}

bool ParseHex(const std::string& text, Bytes& out) {
    std::string digits;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)) && c != ':') digits.push_back(c);
    if (digits.size() % 2 != 0) return false;
    out.clear();
    for (size_t i = 0; i < digits.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(digits[i])) ||
            !std::isxdigit(static_cast<unsigned char>(digits[i + 1])))
            return false;
        out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return true;
}

void HexDump(const Bytes& b) {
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

void PrintJson(const json& j) { std::printf("%s\n", j.dump(2).c_str()); }

// ---- building requests --------------------------------------------------------------------

// Copies a text into a request, NUL-terminated, growing the request when needed.
void PutText(Bytes& b, size_t at, const std::string& text) {
    if (b.size() < at + text.size() + 1) b.resize(at + text.size() + 1, 0);
    std::memcpy(b.data() + at, text.data(), text.size());
    b[at + text.size()] = 0;
}

// A group number must fit its byte; which groups exist is the server's to say.
void CheckGroup(int group) {
    if (group < 0 || group > 255) throw CLI::ValidationError("GROUP", "a group number is 0..255");
}

// ---- printing the live figures ------------------------------------------------------------

constexpr size_t kGroupEntry = 52;
constexpr size_t kAgentEntry = 14;
constexpr size_t kConfigEntry = 32;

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
    std::printf("%-5s %-8s %6s %5s %5s %5s %5s %6s %5s %5s %5s %6s %6s %6s %7s %6s %-8s %5s\n", "Group", "Name", "SignIn",
                "Avail", "Busy", "InWr", "Out", "Queued", "OvAl", "OutCl", "InCl", "AbanQ", "CallsQ", "LateQ", "Staffed",
                "Oldest", "Line", "Lines");
    for (const json& g : groups)
        std::printf("%-5d %-8s %6d %5d %5d %5d %5d %6d %5d %5d %5d %6d %6d %6d %7s %6d %-8s %5d\n", g["group"].get<int>(),
                    g["name"].get<std::string>().c_str(), g["agentsSignedIn"].get<int>(), g["agentsAvailable"].get<int>(),
                    g["agentsBusy"].get<int>(), g["agentsInboundOrWrapUp"].get<int>(), g["agentsOutbound"].get<int>(),
                    g["callsQueued"].get<int>(), g["waitingOverAlarm"].get<int>(), g["callsOutgoing"].get<int>(),
                    g["callsIncoming"].get<int>(), g["abandonedQuarter"].get<int>(), g["inCallQuarter"].get<int>(),
                    g["lateQuarter"].get<int>(), g["staffed"].get<int>() ? "yes" : "no",
                    g["oldestWaitSeconds"].get<int>(), g["oldestCallLine"].get<std::string>().c_str(),
                    g["linesTotal"].get<int>());
}

const char* AgentStateText(unsigned flags) {
    switch (flags & 0xC0) {
        case 0x40: return "Busy";
        case 0x80: return "OnOutboundCall";
        case 0xC0: return "OnInboundCall/WrapUp";
        default: return "Available";
    }
}

void PrintAgents(const Bytes& b, bool asJson) {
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
    if (asJson) {
        PrintJson(list);
        return;
    }
    std::printf("%-8s %-5s %-20s %8s\n", "Name", "Group", "State", "Seconds");
    for (const json& a : list)
        std::printf("%-8s %-5d %-20s %8d\n", a["name"].get<std::string>().c_str(), a["group"].get<int>(),
                    a["state"].get<std::string>().c_str(), a["seconds"].get<int>());
}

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
    Target target;
    std::string id;
    std::string data;
    bool raw = false;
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
void AskAndReport(Opts& o, uint32_t id, const Bytes& body) {
    Session s(o.target);
    Bytes reply;
    uint32_t result = s.Ask(id, body, reply);
    if (o.target.json)
        PrintJson(json{{"id", id}, {"name", std::string(kRequestNames[id])}, {"success", result == kReplySuccess}});
    else
        std::printf("%s: %s\n", std::string(kRequestNames[id]).c_str(), result == kReplySuccess ? "success" : "failure");
    if (result != kReplySuccess) Exit(kExitFailure);
}

void RunRequest(Opts& o) {
    uint32_t id;
    if (auto byName = RequestIdByName(o.id)) {
        id = *byName;
    } else {
        char* end = nullptr;
        unsigned long v = std::strtoul(o.id.c_str(), &end, 10);
        if (o.id.empty() || *end != 0 || v > 0xFFFFFFFFul) throw CLI::ValidationError("ID", "not a request ID or name: " + o.id);
        id = static_cast<uint32_t>(v);
    }
    Bytes body;
    if (!ParseHex(o.data, body)) throw CLI::ValidationError("--data", "not a hexadecimal byte string");
    Session s(o.target);
    Bytes reply;
    uint32_t result = s.Ask(id, body, reply);
    std::string name = id < kRequestCount ? std::string(kRequestNames[id]) : "";
    if (o.target.json) {
        PrintJson(json{{"id", id}, {"name", name}, {"success", result == kReplySuccess}, {"result", result},
                       {"length", reply.size()}, {"reply", Hex(reply)}});
    } else if (o.raw) {
        std::printf("%s\n", Hex(reply).c_str());
    } else {
        std::printf("%s (ID %u): %s, %zu reply bytes\n", name.empty() ? "-" : name.c_str(), id,
                    result == kReplySuccess ? "success" : "failure", reply.size());
        HexDump(reply);
    }
    if (result != kReplySuccess) Exit(kExitFailure);
}

void RunGroups(Opts& o) {
    Session s(o.target);
    Bytes r = s.AskOk(RequestId::GetSysLineRealTimeDataInfo);
    std::vector<json> groups;
    unsigned n = U8(r, 0);
    for (unsigned i = 0; i < n && 1 + (i + 1) * kGroupEntry <= r.size(); ++i) groups.push_back(GroupJson(r, 1 + i * kGroupEntry));
    if (o.target.json)
        PrintJson(json(groups));
    else
        PrintGroupTable(groups);
}

void RunGroup(Opts& o) {
    CheckGroup(o.group);
    Session s(o.target);
    Bytes r = s.AskOk(RequestId::GetGroupLineRealTimeDataInfo, Bytes{static_cast<uint8_t>(o.group)});
    json g = GroupJson(r, 0);
    if (o.target.json)
        PrintJson(g);
    else
        PrintGroupTable({g});
}

void RunAgents(Opts& o) {
    Session s(o.target);
    Bytes r;
    if (o.group != 0) {
        CheckGroup(o.group);
        r = s.AskOk(RequestId::GetGroupAgentRealTimeDataInfo, Bytes{static_cast<uint8_t>(o.group)});
    } else {
        r = s.AskOk(RequestId::GetSysAgentRealTimeDataInfo);
    }
    PrintAgents(r, o.target.json);
}

void RunStatus(Opts& o) {
    Bytes body(22, 0);
    body[0] = static_cast<uint8_t>(o.group);
    Session s(o.target);
    Bytes r = s.AskOk(RequestId::GeneralStatus, body);
    json staffed = json::array();
    for (int g = 1; g <= 50; ++g)
        if (U8(r, 33 + static_cast<size_t>(g))) staffed.push_back(g);
    char when[32];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", I32(r, 1), I32(r, 5), I32(r, 9), I32(r, 13),
                  I32(r, 17), I32(r, 21));
    if (o.target.json) {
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
    Session s(o.target);
    Bytes r = s.AskOk(RequestId::InitializationStatus);
    std::string text = Text(r, 0, r.size());
    if (o.target.json) {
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
    const RequestId ask = o.list == "agents" ? RequestId::AskAgentConfig
                          : o.list == "lines"  ? RequestId::AskLineConfig
                                               : RequestId::AskQueueConfig;
    Session s(o.target);
    s.AskOk(ask);
    json entries = json::array();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(o.target.timeoutMs);
    int32_t last = 3;
    while (std::chrono::steady_clock::now() < deadline) {
        Bytes r = s.AskOk(RequestId::NextConfigRecord);
        int32_t type = I32(r, 0);
        if (type == 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        last = type;
        if (type == 4 || type == 5) break;
        entries.push_back(json{{"type", ConfigTypeText(type)}, {"id", I32(r, 4)}, {"name", Utf8(Text(r, 8, 20))},
                               {"extra", I32(r, 28)}});
    }
    bool complete = last == 4;
    if (o.target.json) {
        PrintJson(json{{"list", o.list}, {"complete", complete}, {"end", ConfigTypeText(last)}, {"entries", entries}});
    } else {
        std::printf("%-6s %-6s %-20s %6s\n", "Type", "Id", "Name", "Extra");
        for (const json& e : entries)
            std::printf("%-6s %-6d %-20s %6d\n", e["type"].get<std::string>().c_str(), e["id"].get<int>(),
                        e["name"].get<std::string>().c_str(), e["extra"].get<int>());
        std::printf("(%zu entries; %s)\n", entries.size(),
                    complete ? "end of list" : last == 5 ? "the request could not be sent to the CC" : "timed out");
    }
    if (!complete) Exit(kExitFailure);
}

Bytes AgentBody(int number, const std::string& name) {
    Bytes b(25, 0);
    PutText(b, 2, name.substr(0, 8));
    PutText(b, 11, std::to_string(number));
    return b;
}

Bytes LineBody(int group, int line, const std::string& name) {
    Bytes b(13, 0);
    b[0] = static_cast<uint8_t>(group);
    PutU16(b.data() + 2, static_cast<uint16_t>(line));
    PutText(b, 4, name);
    return b;
}

Bytes GroupNameBody(int group, const std::string& name, size_t minLength) {
    Bytes b(minLength, 0);
    b[0] = static_cast<uint8_t>(group);
    PutText(b, 1, name);
    return b;
}

void RunLogFile(Opts& o) {
    Session s(o.target);
    Bytes r = s.AskOk(RequestId::EnableLogFile, Bytes{static_cast<uint8_t>(o.onOff == "on" ? 1 : 0)});
    std::string name = Text(r, 0, r.size());
    if (o.target.json)
        PrintJson(json{{"on", o.onOff == "on"}, {"fileName", Utf8(name)}});
    else if (o.onOff == "on")
        std::printf("Raw data log on: %s\n", name.empty() ? "(name not known)" : name.c_str());
    else
        std::printf("Raw data log off\n");
}

void RunNames(Opts& o) {
    json list = json::array();
    for (uint32_t id = 0; id < kRequestCount; ++id) {
        if (o.target.json)
            list.push_back(json{{"id", id}, {"name", std::string(kRequestNames[id])}});
        else
            std::printf("%2u  %s\n", id, kRequestNames[id].empty() ? "(reserved)" : std::string(kRequestNames[id]).c_str());
    }
    if (o.target.json) PrintJson(list);
}

}  // namespace

void AddRequestCommands(CLI::App& app) {
    auto o = std::make_shared<Opts>();
    app.add_option("--host", o->target.host, "Server address of the request service")->capture_default_str();
    app.add_option("--port", o->target.port, "MOX Port of the request service")->capture_default_str();
    app.add_option("--timeout", o->target.timeoutMs, "Milliseconds to wait for the server")->capture_default_str();
    app.add_flag("--json", o->target.json, "Print JSON instead of tables");
    app.footer("Exit status: 0 success, 1 the server answered failure, 2 the server could not be reached.");

    auto sub = [&](const char* name, const char* help, std::function<void(Opts&)> run) {
        CLI::App* c = app.add_subcommand(name, help);
        c->fallthrough();  // --host, --port, --json may also follow the command
        c->callback([o, run = std::move(run)] { run(*o); });
        return c;
    };

    CLI::App* req = sub("request", "Send any request ID (or name) and print the reply", RunRequest);
    req->add_option("ID", o->id, "Request ID 0..76, or its name (see 'moxctl names')")->required();
    req->add_option("--data", o->data, "Request data as hexadecimal bytes, e.g. 02 or 0a0b0c");
    req->add_flag("--raw", o->raw, "Print the reply as one hexadecimal string");

    sub("names", "List the 77 request IDs and their names", RunNames);
    sub("groups", "Live figures of groups 1 to 50 (ID 51)", RunGroups);
    sub("group", "Live figures of one group, 0 for the whole system (ID 49)", RunGroup)
        ->add_option("N", o->group, "Group number 0..50")
        ->required();
    sub("agents", "Signed-in agents with their states, of all groups or of group N (IDs 52, 50)", RunAgents)
        ->add_option("N", o->group, "Group number 1..50");
    sub("status", "Server clock and staffed groups (ID 53)", RunStatus)->add_option("--group", o->group, "Group number");
    sub("version", "The server's version text (ID 61)", RunVersion);

    CLI::App* ct = sub("config-transfer", "Fetch the CC's agent, line or queue list through the server (IDs 73-76)",
                       RunConfigTransfer);
    ct->add_option("LIST", o->list, "agents, lines or queues")->required()->check(CLI::IsMember({"agents", "lines", "queues"}));

    // Add and edit carry the same body: the agent (ID 43, 44) or the line (ID 14, 15).
    for (auto [name, help, id] : {std::tuple{"add-agent", "Add an agent (ID 43)", 43u},
                                  std::tuple{"edit-agent", "Rename an agent (ID 44)", 44u}}) {
        CLI::App* c = sub(name, help, [id](Opts& x) { AskAndReport(x, id, AgentBody(x.number, x.name)); });
        c->add_option("NUMBER", o->number, "Agent number")->required();
        c->add_option("NAME", o->name, "Agent name, at most 8 characters")->required();
    }
    CLI::App* da = sub("delete-agent", "Delete a signed-out agent (ID 48)", [](Opts& x) {
        Bytes b(6, 0);
        PutText(b, 2, std::to_string(x.number));
        AskAndReport(x, 48, b);
    });
    da->add_option("NUMBER", o->number, "Agent number")->required();

    for (auto [name, help, id] : {std::tuple{"add-line", "Add a line to a group (ID 14)", 14u},
                                  std::tuple{"edit-line", "Move a line to a group with a new name (ID 15)", 15u}}) {
        CLI::App* c = sub(name, help, [id](Opts& x) {
            CheckGroup(x.group);
            AskAndReport(x, id, LineBody(x.group, x.line, x.name));
        });
        c->add_option("GROUP", o->group, "Group number 1..50")->required();
        c->add_option("LINE", o->line, "Line number")->required()->check(CLI::Range(0, 65535));
        c->add_option("NAME", o->name, "Line name")->required();
    }
    CLI::App* dl = sub("delete-line", "Delete an idle line (ID 16)", [](Opts& x) {
        Bytes b(2, 0);
        PutU16(b.data(), static_cast<uint16_t>(x.line));
        AskAndReport(x, 16, b);
    });
    dl->add_option("LINE", o->line, "Line number")->required()->check(CLI::Range(0, 65535));

    CLI::App* st = sub("set-threshold", "Set a group's alarm and service thresholds in seconds (ID 37)", [](Opts& x) {
        CheckGroup(x.group);
        Bytes b(27, 0);
        b[0] = static_cast<uint8_t>(x.group);
        PutU32(b.data() + 9, static_cast<uint32_t>(x.alarm));
        PutU32(b.data() + 19, static_cast<uint32_t>(x.service));
        AskAndReport(x, 37, b);
    });
    st->add_option("GROUP", o->group, "Group number 0..50")->required();
    st->add_option("ALARM", o->alarm, "Alarm threshold in seconds")->required();
    st->add_option("SERVICE", o->service, "Service threshold in seconds")->required();

    CLI::App* gn = sub("set-group-name", "Rename a group (ID 41)", [](Opts& x) {
        CheckGroup(x.group);
        AskAndReport(x, 41, GroupNameBody(x.group, x.name, 19));
    });
    gn->add_option("GROUP", o->group, "Group number 0..50")->required();
    gn->add_option("NAME", o->name, "Group name, at most 29 characters")->required();
    CLI::App* ag = sub("activate-group", "Activate a group under a name (ID 2)", [](Opts& x) {
        CheckGroup(x.group);
        AskAndReport(x, 2, GroupNameBody(x.group, x.name, 18));
    });
    ag->add_option("GROUP", o->group, "Group number 1..50")->required();
    ag->add_option("NAME", o->name, "Group name")->required();

    sub("log-file", "Switch the raw data log on or off (ID 7)", RunLogFile)
        ->add_option("SWITCH", o->onOff, "on or off")
        ->required()
        ->check(CLI::IsMember({"on", "off"}));
}

}  // namespace mox::ctl
