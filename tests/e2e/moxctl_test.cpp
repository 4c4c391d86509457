// The real moxctl binary against a request service that records what reaches it and answers
// with replies the test lays out: usage errors that send nothing and end with 64, JSON for
// every outcome, and tables whose columns line up whatever the figures and names.
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/log/server_log.h"
#include "platform/clock.h"
#include "requests/exchange_protocol.h"
#include "requests/exchange_service.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using std::chrono::milliseconds;
using nlohmann::json;

// Runs moxctl as a child process against an ExchangeService inside the test, and checks its exit
// status, its two output streams and the request IDs that arrived. RecordingService joins both
// sides: its handler works off the test's thread, notes each ID and builds the reply, while the
// test's thread starts moxctl and reads the list afterwards. A test that needs group data must
// fill `groups` before it starts moxctl. This constant is the size in bytes of one group's entry
// in that data.
constexpr size_t kGroupEntry = 52;

// Answers ID 61 with the version text, ID 51 with `groups`, fails the IDs in `failing`, and
// answers every other request with success and no data.
struct RecordingService {
    RecordingService() : clock(0), log(clock) {
        OpenServerLog(log, dir.File("mox.log"));
        ExchangeOptions o;
        o.address = "127.0.0.1";
        o.port = 0;
        service = std::make_unique<ExchangeService>(log, [this](RequestRecord& r) { return Handle(r); }, o);
        // Listening comes before the thread starts, so the port chosen for the 0 above is settled
        // by the time Moxctl() asks for it.
        EXPECT_TRUE(service->Listen());
        runner = std::thread([this] { service->Run(); });
    }
    // Run() has to end before the members go. The mutex, the ID list and the group data are
    // declared after the service and so are destroyed before it, while the handler uses all three.
    // Destroying a thread that was not joined would also terminate the program.
    ~RecordingService() {
        service->Stop();
        runner.join();
    }
    // Returns 0 for success and 1 for failure. The ID is noted first, so a refused request still
    // shows in Received().
    int Handle(RequestRecord& r) {
        std::lock_guard lk(m);
        ids.push_back(r.requestId);
        // The later tests of delete-agent and config-transfer depend on these refusals.
        if (r.requestId == 73 || r.requestId == 74 || r.requestId == 75 || r.requestId == 48) return 1;
        std::vector<uint8_t> body;
        // sizeof counts the terminating zero, so the reply is 20 bytes: 19 characters and the
        // zero.
        if (r.requestId == 61) body.assign(kVersion, kVersion + sizeof kVersion);
        if (r.requestId == 51) body = groups;
        // ID 51 also ends here when a test has left `groups` empty: it succeeds with no data.
        if (body.empty()) return 0;
        // The reply cannot point into `body`, which is gone when this function returns, so the
        // bytes are copied into a block obtained for the request.
        uint8_t* out = AllocateReply(r, body.size());
        if (out == nullptr) return 1;
        std::copy(body.begin(), body.end(), out);
        r.reply = out;
        r.replyLength = static_cast<int32_t>(body.size());
        return 0;
    }
    // Returns a copy made under the handler's lock, so the caller can inspect it while requests
    // may still arrive.
    std::vector<uint32_t> Received() {
        std::lock_guard lk(m);
        return ids;
    }

    struct Run {
        int status;
        std::string out, err;
    };
    // Runs moxctl with `args` against this service.
    Run Moxctl(std::vector<std::string> args) {
        // The service's port goes in front, so a case can give its own --port later on the command
        // line. The unreachable-service case counts on that later value winning.
        args.insert(args.begin(), {MOXCTL_BIN, "--port", std::to_string(service->Port())});
        test::ChildProcess p(args, dir.Path(), "moxctl" + std::to_string(++runs));
        int status = p.Wait(milliseconds(30000));
        return {status, p.Stdout(), p.Stderr()};
    }

    static constexpr char kVersion[] = "OK Version 2.5.060\n";
    // The order of these members matters: the clock must exist before the log built on it, and the
    // directory must outlast the log opened inside it.
    test::TempDir dir;
    FakeClock clock;
    ServerLog log;
    std::unique_ptr<ExchangeService> service;
    std::thread runner;
    std::mutex m;
    std::vector<uint32_t> ids;
    std::vector<uint8_t> groups;
    int runs = 0;
};

// Splits at white space and knows no quoting, so an argument containing a space has to be passed
// to Moxctl() as a list. Empty text gives no words, which is how the case without a subcommand is
// run.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> w;
    std::istringstream in(text);
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

TEST(Moxctl, UsageErrorsEndWith64AndSendNothing) {
    RecordingService s;
    // Pairs a command line with a part of the message expected on standard error. Several cases
    // sit one step past a limit, such as 51 where 50 is the highest or 9 characters where 8 fit.
    struct Case {
        const char* args;
        const char* says;
    } cases[] = {
        {"status --group 300", "--group: Value 300 not in range 0 to 50"},
        {"activate-group 60 Night", "GROUP: Value 60 not in range 1 to 50"},
        {"agents 0", "N: Value 0 not in range 1 to 50"},
        {"group 51", "N: Value 51 not in range 0 to 50"},
        {"add-line 0 301 Trunk", "GROUP: Value 0 not in range 1 to 50"},
        {"delete-line 70000", "LINE: Value 70000 not in range 0 to 65535"},
        {"set-threshold 4 -1 30", "ALARM: Value -1 not in range 0 to 2147483647"},
        {"add-agent 0 Bob", "NUMBER: Value 0 not in range 1 to 32767"},
        {"add-agent 1234 ABCDEFGHIJKL", "NAME: \"ABCDEFGHIJKL\" has 12 characters; the field holds at most 8"},
        {"edit-agent 1234 NineChars", "has 9 characters; the field holds at most 8"},
        {"add-line 3 301 TrunkLine9", "has 10 characters; the field holds at most 8"},
        {"set-group-name 3 ThirtyCharactersOfGroupNameXYZ", "has 30 characters; the field holds at most 29"},
        {"request 77", "not a request ID 0..76 or a request name: 77"},
        {"request 49 --data 0g", "--data: not a hexadecimal byte string"},
        {"--timeout -5 version", "--timeout: Value -5 not in range 1"},
        {"--port 0 version", "--port: Value 0 not in range 1 to 65535"},
        {"version --no-such-option", "--no-such-option"},
        {"", "A subcommand is required"},
    };
    for (const Case& c : cases) {
        RecordingService::Run r = s.Moxctl(Words(c.args));
        EXPECT_EQ(r.status, 64) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    }
    // This must stay ahead of the successful runs below, because the ID list grows over the whole
    // life of the service.
    EXPECT_TRUE(s.Received().empty());
    // Names that fill their field exactly go out whole.
    EXPECT_EQ(s.Moxctl({"add-agent", "1234", "EightChr"}).status, 0);
    EXPECT_EQ(s.Moxctl({"set-group-name", "3", std::string(29, 'g')}).status, 0);
    // One request per run, in order: 43 from add-agent, then 41 from set-group-name.
    EXPECT_EQ(s.Received(), (std::vector<uint32_t>{43, 41}));

    RecordingService::Run help = s.Moxctl({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("2 the server could not be reached, 64 a usage error (nothing was sent)"), std::string::npos)
        << help.out;
    RecordingService::Run version = s.Moxctl({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "moxctl 2.5.060\n");
}

// With --json standard output holds one JSON object or array whatever happens, and a failure
// says its exit status in it.
TEST(Moxctl, JsonForEveryOutcome) {
    RecordingService s;
    // Listening on port 0 and reading the number back finds a port that was free. Once it is
    // closed, a connection to it should fail, which the case with status 2 needs.
    UniqueFd closed = ListenTcp("127.0.0.1", 0, 1);
    const std::string closedPort = std::to_string(LocalPort(closed.Get()));
    closed.Reset();  // nothing listens there now
    // The option --json appears both before and after the subcommand, so both positions are
    // covered.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* error;  // nullptr for a success
    } cases[] = {
        {{"--json", "version"}, 0, nullptr},
        {{"add-agent", "12", "Bob", "--json"}, 0, nullptr},
        {{"--json", "delete-agent", "12"}, 1, "the server answered failure to RPCDeleteAgent"},
        {{"--json", "config-transfer", "lines"}, 1, "the CC link is down"},
        {{"--json", "--port", closedPort, "groups"}, 2, "cannot reach the request service at 127.0.0.1:"},
        {{"--json", "agents", "0"}, 64, "N: Value 0 not in range 1 to 50"},
        {{"--json", "add-agent", "12", "ABCDEFGHIJKL"}, 64, "the field holds at most 8"},
        {{"--json"}, 64, "A subcommand is required"},
    };
    for (const Case& c : cases) {
        RecordingService::Run r = s.Moxctl(c.args);
        const std::string what = testing::PrintToString(c.args);
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.out << r.err;
        // With exceptions turned off, bad input gives a discarded value instead of a throw, and
        // the test can print the offending text. Any stray words around the JSON would make it
        // invalid.
        json j = json::parse(r.out, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << what << ": not JSON:\n" << r.out;
        if (c.error == nullptr) {
            // A successful answer may be an array or an object without a "success" key; only an
            // object that has the key must hold true.
            EXPECT_TRUE(!j.is_object() || !j.contains("success") || j["success"] == true) << what << "\n" << r.out;
            continue;
        }
        // The defaults are chosen to fail: a missing "success" reads as true, a missing status as
        // -1 and a missing error as empty text.
        EXPECT_EQ(j.value("success", true), false) << what;
        EXPECT_EQ(j.value("exitStatus", -1), c.status) << what;
        EXPECT_NE(j.value("error", "").find(c.error), std::string::npos) << what << "\n" << r.out;
    }
}

// The handler refuses ID 73, and moxctl must turn that refusal into a message about the link, not
// the general failure text that delete-agent gets.
TEST(Moxctl, ConfigTransferWithTheLinkDownSaysSo) {
    RecordingService s;
    RecordingService::Run r = s.Moxctl({"config-transfer", "agents"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "moxctl: the CC link is down: the server cannot ask the CC for its agents list\n");
    EXPECT_EQ(s.Received(), std::vector<uint32_t>{73});  // nothing fetched after the refusal
}

// The characters of a UTF-8 text, each as its bytes.
std::vector<std::string> Chars(const std::string& s) {
    std::vector<std::string> out;
    for (char c : s) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and join the previous entry. In
        // "M\xC3\xBCller" the byte C3 starts an entry and BC joins it, so 7 bytes become 6
        // characters.
        if ((c & 0xC0) == 0x80 && !out.empty())
            out.back().push_back(c);
        else
            out.emplace_back(1, c);
    }
    return out;
}
// The `n` characters from character `at`.
std::string Cut(const std::vector<std::string>& chars, size_t at, size_t n) {
    std::string s;
    // Stops at the end of the row, so a row that is too short gives a shorter text and a failed
    // comparison, not a read past the end.
    for (size_t i = at; i < at + n && i < chars.size(); ++i) s += chars[i];
    return s;
}

TEST(Moxctl, GroupTableColumnsLineUpWhateverTheirContents) {
    RecordingService s;
    struct Group {
        const char* name;  // 8-bit, as the server keeps it
        const char* shown;  // in UTF-8
        int32_t oldestWait;
        const char* oldestLine;
        const char* lineShown;
        int32_t abandoned;
    } groups[] = {
        {"Sales", "Sales", 0, "", "", 0},
        {"M\xFCller", "M\xC3\xBCller", 1234567, "Supp 01", "Supp 01", 3},  // Latin-1 names
        {"Billing", "Billing", -2, "Sales 01", "Sales 01", 123456789},     // figures wider than their headers
        {"Service", "Service", 45, "\xC9quipe", "\xC3\x89quipe", 0},
    };
    std::vector<uint8_t>& r = s.groups;
    // One count byte and 50 entries of 52 bytes make 2601. Zeroing them all ends the texts copied
    // in below, which are written without a terminator.
    r.assign(1 + 50 * kGroupEntry, 0);
    r[0] = 50;
    for (size_t g = 0; g < 50; ++g) {
        uint8_t* e = r.data() + 1 + g * kGroupEntry;
        e[9] = static_cast<uint8_t>(g + 1);
        // The four samples repeat down the table, so table line i, counted from 1 after the
        // header, shows sample (i - 1) % 4.
        const Group& k = groups[g % 4];
        std::memcpy(e, k.name, std::strlen(k.name));
        PutU32(e + 21, static_cast<uint32_t>(k.abandoned));
        // The cast keeps the bits of a negative wait: -2 is stored as 0xFFFFFFFE and must still be
        // printed as -2.
        PutU32(e + 38, static_cast<uint32_t>(k.oldestWait));
        std::memcpy(e + 42, k.oldestLine, std::strlen(k.oldestLine));
        e[51] = 6;
    }
    RecordingService::Run run = s.Moxctl({"groups"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 51u) << run.out;
    // Left-aligned cells start under their header, right-aligned ones end under it.
    const std::string& header = lines[0];
    // These are byte offsets in the header but are used below as character positions, which agree
    // as long as the header is plain ASCII.
    const size_t nameAt = header.find("Name"), lineAt = header.find("OldestLine");
    const size_t waitEnd = header.find("OldestWait") + std::strlen("OldestWait");
    const size_t abandonedEnd = header.find("AbanQ") + std::strlen("AbanQ");
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> row = Chars(lines[i]);
        const Group& k = groups[(i - 1) % 4];
        EXPECT_EQ(row.size(), header.size()) << lines[i];  // the last column, right-aligned, ends with the header
        std::string name = k.shown, line = k.lineShown;
        std::string wait = std::to_string(k.oldestWait), abandoned = std::to_string(k.abandoned);
        // The cut takes one character more than the name, so a name running into the next column
        // fails.
        EXPECT_EQ(Cut(row, nameAt, Chars(name).size() + 1), name + " ") << lines[i];
        // The cut begins one place before the figure and ends one after it, so both neighbours
        // must be spaces. For 1234567 that is 9 characters starting 8 before the header's end.
        EXPECT_EQ(Cut(row, waitEnd - wait.size() - 1, wait.size() + 2), " " + wait + " ") << lines[i];
        EXPECT_EQ(Cut(row, abandonedEnd - abandoned.size() - 1, abandoned.size() + 2), " " + abandoned + " ") << lines[i];
        // With no oldest line there is no text to locate, and the row's length has been checked
        // already.
        if (!line.empty()) {
            EXPECT_EQ(Cut(row, lineAt - 1, Chars(line).size() + 1), " " + line) << lines[i];
        }
    }
    EXPECT_NE(lines[2].find("M\xC3\xBCller"), std::string::npos) << lines[2];
}

}  // namespace
}  // namespace mox
