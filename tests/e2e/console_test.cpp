// The operator console of the real moxserver, driven over HTTP as the page drives it: the exit
// path with its login, warning and logging-out wait, the IP wallboard port, Clear Log, and the
// console's own guards (token, throttle, login, bad input).
#include <httplib.h>

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>

#include "config/config_create.h"
#include "platform/socket.h"
#include "support/child_process.h"
#include "support/logged_port.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using json = nlohmann::json;
using std::chrono::milliseconds;

// An unknown user, a wrong password and a user type without the right get the same text, so the
// reply does not tell which of them it was.
constexpr const char* kRefusal = "Invalid User ID or Password entered or you do not have the permission to exit.";

// Line ends at the tail are dropped first, so a log ending in a newline gives its last real line
// and not an empty one. Text without a newline comes back whole.
std::string LastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

// Gives each test its own directory and its own server process. Start has to come first in a test,
// since it fills in the port and token that the request helpers use. Members are destroyed in
// reverse order, so the process object goes before the directory it runs in.
struct ConsoleEndToEnd : ::testing::Test {
    test::TempDir dir;
    std::unique_ptr<test::ChildProcess> server;
    int port = 0;
    std::string token;

    // The settings text is appended to the [Settings] section, so it must consist of whole lines,
    // each with its newline. The ports are 0, which lets the system choose, so servers of several
    // tests cannot collide; the console's real port is then read from the server's output.
    void Start(const std::string& settings = "") {
        ASSERT_TRUE(CreateConfigDatabases(dir.Path(), true, true).ok);
        dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n" + settings);
        server = std::make_unique<test::ChildProcess>(std::vector<std::string>{MOXSERVER_BIN}, dir.Path(), "moxserver");
        const std::regex logged("Operator console: http://127\\.0\\.0\\.1:(\\d+)/");
        ASSERT_TRUE(test::WaitUntil(
            [&] {
                std::smatch m;
                std::string out = server->Stdout();
                // The line may not have been printed yet. Returning false makes WaitUntil try
                // again, for up to 10 seconds.
                if (!std::regex_search(out, m, logged)) return false;
                port = std::stoi(m[1]);
                return true;
            },
            milliseconds(10000)))
            << server->Stdout() << server->Stderr();
        json s = Get("/api/session");
        // A console that requires a login gives no token before it, and token then stays empty.
        token = s.value("token", "");
    }
    void TearDown() override {
        // Tests that go through the exit path have already seen the process end, so only a server
        // that still runs gets the signal.
        if (server && server->Running()) {
            server->Signal(SIGTERM);
            server->Wait(milliseconds(15000));
        }
    }

    // Every call makes a new client, so no connection or cookie carries over from one request to
    // the next. A test that needs its session has to pass the Cookie header itself.
    httplib::Client Client() {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(10, 0);
        return c;
    }
    // A failed connection gives an object with a transport entry and leaves *status as it was, so
    // callers that poll should set it beforehand. A body that is not JSON gives a discarded value
    // instead of an exception.
    json Get(const std::string& path, int* status = nullptr, const httplib::Headers& headers = {}) {
        auto r = Client().Get(path.c_str(), headers);
        if (!r) return json{{"transport", "failed"}};
        if (status) *status = r->status;
        return json::parse(r->body, nullptr, false);
    }
    // A POST as the page sends it: JSON with the console's token.
    httplib::Result Post(const std::string& path, const json& body, httplib::Headers headers = {}) {
        // The right token is added only if the caller gave none, which lets a test send an empty
        // or a wrong one.
        if (!headers.count("X-Console-Token")) headers.emplace("X-Console-Token", token);
        return Client().Post(path.c_str(), headers, body.dump(), "application/json");
    }
    // A request that got no answer gives a null value, so the test checks the result itself before
    // it relies on the fields.
    static json Body(const httplib::Result& r) { return r ? json::parse(r->body, nullptr, false) : json(); }

    std::string ServerLog() { return dir.Read("mox.log"); }
};

TEST_F(ConsoleEndToEnd, TheExitLoginTakesTypes0To2000AndRefusesEverythingElse) {
    Start();
    struct Case {
        const char* user;
        const char* password;
        int status;
        const char* error;   // nullptr: allowed
    } cases[] = {
        {"903", "321", 403, kRefusal},                                  // type 3000
        {"904", "321", 403, kRefusal},                                  // no such user
        {"900", "124", 403, kRefusal},                                  // a wrong password
        {"9000", "123", 400, "Please enter no more than 3 characters."},
        {"900", "1234", 400, "Please enter no more than 3 characters."},
        {"9a0", "123", 400, "Only digits may be entered."},
        {"900", "123", 200, nullptr},                                   // type 0
        {"901", "456", 200, nullptr},                                   // type 1000
        {"902", "789", 200, nullptr},                                   // type 2000
    };
    // The order and number of rows matter, because all logins come from one address and five
    // failed ones lock it out. Three rows fail with 403 and three with 400, and the valid login
    // after them still gets 200, so malformed input does not count as a failed login. Two more 403
    // rows before the valid ones would turn their 200 into 429.
    for (const Case& k : cases) {
        auto r = Post("/api/exit/login", {{"userId", k.user}, {"password", k.password}});
        ASSERT_TRUE(r) << k.user;
        EXPECT_EQ(r->status, k.status) << k.user << "/" << k.password;
        json b = Body(r);
        if (k.error) {
            EXPECT_EQ(b.value("error", ""), k.error) << k.user;
            // A refused login carries no warning and no ticket, so the steps below are only for
            // allowed users.
            continue;
        }
        EXPECT_EQ(b.value("warning", ""),
                  "Warning. Closing the MOX Server will result in a loss of data from the Call Center. Continue?");
        // The warning's Cancel: the server keeps running, and the ticket is spent.
        std::string ticket = b.value("ticket", "");
        // Login alone ends nothing: it hands out a ticket that either cancel or confirm uses up.
        // After the cancel, a confirm with the same ticket gets 403 and the stage is still
        // running.
        ASSERT_EQ(Post("/api/exit/cancel", {{"ticket", ticket}})->status, 200);
        auto again = Post("/api/exit/confirm", {{"ticket", ticket}});
        EXPECT_EQ(again->status, 403);
        EXPECT_EQ(Get("/api/exit")["stage"], "running");
    }
    EXPECT_TRUE(server->Running());
    const std::string log = ServerLog();
    EXPECT_NE(log.find("> Exit login refused for user ID '903' from 127.0.0.1"), std::string::npos) << log;
    EXPECT_NE(log.find("> Exit login refused for user ID '900' from 127.0.0.1"), std::string::npos);
    // Never the password: the refused line ends with the address.
    EXPECT_FALSE(std::regex_search(log, std::regex("\\b124\\b"))) << log;
}

TEST_F(ConsoleEndToEnd, ExitLogsTheAgentsOutWaitsForTheOperatorAndEndsWithStatus0) {
    Start();
    // A CC with signed-in agents that stays connected until the server closes the link down.
    std::string csPort = test::WaitForLoggedPort(*server);
    dir.Write("cc.script", "signin\nwait-acks 5000\ndelay 30000\n");
    test::ChildProcess cc({CCSIM_BIN, "--port", csPort, "--heartbeat", "1", "script", "cc.script"}, dir.Path(), "ccsim");
    // The exit must not begin before the agents are in. Without a link the server would end at
    // once and the logging-out stage would never be seen.
    ASSERT_TRUE(test::WaitUntil([&] { return Get("/api/groups")["groups"][0].value("agentsSignedIn", 0) > 0; },
                                milliseconds(15000)));
    ASSERT_TRUE(Get("/api/status")["link"].value("up", false));

    // Finishing before any exit began is refused.
    EXPECT_EQ(Post("/api/exit/finish", json::object())->status, 409);
    auto login = Post("/api/exit/login", {{"userId", "902"}, {"password", "789"}});
    ASSERT_EQ(login->status, 200);
    auto confirm = Post("/api/exit/confirm", {{"ticket", Body(login)["ticket"]}});
    ASSERT_EQ(confirm->status, 200);
    // The confirm is answered while the agents are still being logged out, so the test has to poll
    // /api/exit for the end of that stage.
    EXPECT_EQ(Body(confirm)["stage"], "loggingOut");
    EXPECT_EQ(Body(confirm)["statusText"], "Please wait...");

    // Declared outside the lambda so that the last polled answer can still be checked after the
    // wait.
    json state;
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            state = Get("/api/exit");
            return state.value("agentsLoggedOut", false);
        },
        milliseconds(15000)));
    EXPECT_EQ(state["statusText"], "All Agents Logged out.");
    // The logging-out box stays until the operator closes it: the server runs on meanwhile.
    EXPECT_TRUE(server->Running());
    // The fallback is -1, so a missing field fails the check and does not pass for zero agents.
    EXPECT_EQ(Get("/api/groups")["groups"][0].value("agentsSignedIn", -1), 0);
    // The user and password are right, so the 409 comes from the exit already under way.
    EXPECT_EQ(Post("/api/exit/login", {{"userId", "900"}, {"password", "123"}})->status, 409);

    // This is the operator closing the box. The reply with the stage ended still arrives before
    // the process goes, and the process then exits with status 0.
    auto finish = Post("/api/exit/finish", json::object());
    ASSERT_TRUE(finish);
    EXPECT_EQ(Body(finish)["stage"], "ended");
    EXPECT_EQ(server->Wait(milliseconds(15000)), 0);
    EXPECT_EQ(cc.Wait(milliseconds(15000)), 0) << cc.Stdout();
    EXPECT_NE(cc.Stdout().find("the server closed the link down (RM=6)"), std::string::npos) << cc.Stdout();
    // Read only after the server process has ended, so no later line can follow. The comparison
    // starts at the first "> " because the time stamp before it varies.
    const std::string last = LastLine(ServerLog());
    EXPECT_EQ(last.substr(last.find("> ")), "> MOXServer shutting down");
}

TEST_F(ConsoleEndToEnd, ExitWithoutALinkEndsAtOnce) {
    Start();
    auto login = Post("/api/exit/login", {{"userId", "900"}, {"password", "123"}});
    ASSERT_EQ(login->status, 200);
    auto confirm = Post("/api/exit/confirm", {{"ticket", Body(login)["ticket"]}});
    ASSERT_TRUE(confirm);
    // With no call center connected there are no agents to wait for, so the confirm itself answers
    // ended and no finish request is needed.
    EXPECT_EQ(Body(confirm)["stage"], "ended");
    EXPECT_EQ(server->Wait(milliseconds(15000)), 0);
    const std::string last = LastLine(ServerLog());
    EXPECT_EQ(last.substr(last.find("> ")), "> MOXServer shutting down");
}

TEST_F(ConsoleEndToEnd, TheWallboardPortRules) {
    Start();
    // Hides the fixture's port member within this test. The port is sent as a JSON string, just as
    // it was typed.
    auto port = [&](const std::string& text) { return Post("/api/wallboard-port", {{"port", text}}); };
    // Counts how often a text occurs in the server's output so far, which tells a port logged once
    // from one logged again.
    auto lines = [&](const std::string& text) {
        std::string out = server->Stdout();
        size_t n = 0;
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
        return n;
    };
    // An empty entry and plain zeros mean the default port 3500. It is already in use, so nothing
    // changes and no file is written.
    for (const char* nothing : {"", "0", "000"}) {
        auto r = port(nothing);
        ASSERT_EQ(r->status, 200) << nothing;
        EXPECT_EQ(Body(r)["port"], 3500);
        EXPECT_EQ(Body(r)["changed"], false);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("moxport.dat")));

    auto r = port("4001");
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(Body(r)["port"], 4001);
    EXPECT_EQ(dir.Read("moxport.dat"), "4001");
    EXPECT_EQ(Get("/api/status")["wallboardPort"], 4001);
    ASSERT_TRUE(test::WaitUntil([&] { return lines("IP Wallboard Port: 4001") == 1; }, milliseconds(5000)));
    // Written as entered; the same port again logs nothing.
    EXPECT_EQ(Body(port("04001"))["changed"], false);
    EXPECT_EQ(dir.Read("moxport.dat"), "04001");

    for (const char* bad : {"40a1", "-1", "1234567890123456789"}) EXPECT_EQ(port(bad)->status, 400) << bad;
    // A JSON number is refused even though 4002 would be a valid port: the field has to be a
    // string.
    EXPECT_EQ(Post("/api/wallboard-port", {{"port", 4002}})->status, 400);
    EXPECT_EQ(Get("/api/status")["wallboardPort"], 4001);

    // A file that cannot be written gives 3500.
    std::filesystem::remove(dir.File("moxport.dat"));
    // A directory under the file's name makes opening it for writing fail whatever rights the test
    // runs with, which taking away write permission would not do for root.
    std::filesystem::create_directory(dir.File("moxport.dat"));
    r = port("4002");
    EXPECT_EQ(Body(r)["port"], 3500);
    // One line for 3500 is already in the output from before the port became 4001, so the fallback
    // makes it two.
    EXPECT_TRUE(test::WaitUntil([&] { return lines("IP Wallboard Port: 3500") == 2; }, milliseconds(5000)));
}

TEST_F(ConsoleEndToEnd, ClearLogEmptiesTheList) {
    Start();
    json log = Get("/api/log");
    ASSERT_FALSE(log["lines"].empty());
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // check on the oldest line.
    EXPECT_EQ(log["lines"][0].get<std::string>().rfind("Ardenvale ZTL 2.5.060", 0), 0u);
    ASSERT_EQ(Post("/api/log/clear", json::object())->status, 200);
    json after = Get("/api/log");
    EXPECT_TRUE(after["lines"].empty());
    // An empty list has first equal to next. The numbers do not start again at 0 after a clear, so
    // a viewer that remembers its old position notices the change.
    EXPECT_EQ(after["first"], after["next"]);
    EXPECT_GE(after["next"].get<int>(), log["next"].get<int>());
}

TEST_F(ConsoleEndToEnd, AChangeNeedsThePostTheJsonAndTheTokenOfThePage) {
    Start();
    // Taken before the refused requests and compared at the end: one clear that got through would
    // change the count.
    const size_t before = Get("/api/log")["lines"].size();
    auto refused = [&](httplib::Result r, int status) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, status);
        EXPECT_TRUE(Body(r).contains("error")) << r->body;
    };
    // Giving the header here keeps Post from adding the valid token.
    refused(Post("/api/log/clear", json::object(), {{"X-Console-Token", ""}}), 403);
    refused(Post("/api/log/clear", json::object(), {{"X-Console-Token", std::string(64, '0')}}), 403);
    // The token is right this time, so the 415 is due to the content type alone. A plain HTML form
    // can send this type to another site without the browser asking first.
    refused(Client().Post("/api/log/clear", {{"X-Console-Token", token}}, "a=1", "application/x-www-form-urlencoded"), 415);
    // Post adds the valid token, so only the foreign Origin can be the reason for the refusal.
    refused(Post("/api/log/clear", json::object(), {{"Origin", "http://attacker.example"}}), 403);
    // Reading a changing path is refused by method, so a mere link or image address cannot clear
    // the log.
    refused(Client().Get("/api/log/clear"), 405);
    // A name that is not this console's (a page of another site pointed at this machine).
    refused(Client().Get("/api/session", {{"Host", "attacker.example:" + std::to_string(port)}}), 403);
    EXPECT_EQ(Get("/api/log")["lines"].size(), before);
}

TEST_F(ConsoleEndToEnd, FiveFailedLoginsLockTheAddressOut) {
    Start();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Post("/api/exit/login", {{"userId", "900"}, {"password", "999"}})->status, 403) << i;
    // Now even the right password is refused, without being checked.
    auto locked = Post("/api/exit/login", {{"userId", "900"}, {"password", "123"}});
    // The fifth wrong password still got 403. The lock shows from the sixth request on, as 429.
    EXPECT_EQ(locked->status, 429);
    EXPECT_NE(Body(locked).value("error", "").find("Too many failed logins from this address."), std::string::npos);
    EXPECT_NE(ServerLog().find("Console logins from 127.0.0.1 locked out for 30 seconds after 5 failures"),
              std::string::npos);
    EXPECT_TRUE(server->Running());
}

TEST_F(ConsoleEndToEnd, ALoginConsoleShowsNothingBeforeTheLogin) {
    // The line lands in the [Settings] section, because Start appends it to the text it writes.
    Start("Console Login=1\n");
    EXPECT_TRUE(token.empty());
    int status = 0;
    json s = Get("/api/session", &status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(s["loginRequired"], true);
    EXPECT_EQ(s["loggedIn"], false);
    for (const char* path : {"/api/status", "/api/groups", "/api/log", "/api/wallboards", "/api/exit",
                             "/api/reports/groups", "/api/reports/abandoned.csv"}) {
        Get(path, &status);
        EXPECT_EQ(status, 401) << path;
    }
    // The answer is 401 and not 403: without a session the missing login is reported before the
    // missing token.
    EXPECT_EQ(Post("/api/log/clear", json::object())->status, 401);

    // A user refused for the exit is refused here too, and the log names the console login instead
    // of the exit login.
    EXPECT_EQ(Post("/api/login", {{"userId", "903"}, {"password", "321"}})->status, 403);
    EXPECT_NE(ServerLog().find("> Console login refused for user ID '903' from 127.0.0.1"), std::string::npos);
    auto in = Post("/api/login", {{"userId", "901"}, {"password", "456"}});
    ASSERT_EQ(in->status, 200);
    // HttpOnly hides the cookie from scripts in the page, SameSite=Strict keeps it off requests
    // started by other sites, and Max-Age=1800 ends it after 30 minutes.
    const std::string cookie = in->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
    EXPECT_NE(cookie.find("Max-Age=1800"), std::string::npos);
    // Only the name and value before the first semicolon go back to the server. The attributes
    // after it are instructions for the browser.
    const std::string session = cookie.substr(0, cookie.find(';'));
    const std::string csrf = Body(in)["token"];

    httplib::Headers withCookie{{"Cookie", session}};
    Get("/api/status", &status, withCookie);
    EXPECT_EQ(status, 200);
    Get("/api/reports/groups", &status, withCookie);
    EXPECT_EQ(status, 200);
    // The cookie is enough for reading but not for a change. Post adds the fixture's token, which
    // is empty on this console, so the request fails until the token from the login reply is sent
    // with it.
    EXPECT_EQ(Post("/api/log/clear", json::object(), {{"Cookie", session}})->status, 403);
    EXPECT_EQ(Post("/api/log/clear", json::object(), {{"Cookie", session}, {"X-Console-Token", csrf}})->status, 200);
    EXPECT_EQ(Post("/api/logout", json::object(), {{"Cookie", session}, {"X-Console-Token", csrf}})->status, 200);
    // The same cookie that worked above now gets 401, so the logout ends the session on the server
    // and does not rely on the browser dropping the cookie.
    Get("/api/status", &status, withCookie);
    EXPECT_EQ(status, 401);
}

TEST_F(ConsoleEndToEnd, BadInputGetsAClearErrorAndChangesNothing) {
    Start();
    // Besides the status, the body must be JSON with an error entry, also for unknown paths and
    // unparsable input.
    auto expectError = [&](httplib::Result r, int status) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, status) << r->body;
        EXPECT_TRUE(Body(r).contains("error")) << r->body;
    };
    expectError(Client().Get("/api/no-such-thing"), 404);
    expectError(Client().Get("/no/such/file.html"), 404);
    // The body is valid JSON but a string, not an object. The next request is not valid JSON at
    // all, and both give 400.
    expectError(Post("/api/exit/login", "not an object"), 400);
    expectError(Client().Post("/api/exit/login", {{"X-Console-Token", token}}, "{", "application/json"), 400);
    // The user ID and password must be strings; numbers are not converted.
    expectError(Post("/api/exit/login", {{"userId", 900}, {"password", 123}}), 400);
    // 413 rather than 400 shows that the size of the body is judged before the length of the user
    // ID.
    expectError(Post("/api/exit/login", {{"userId", std::string(20000, '9')}, {"password", "1"}}), 413);
    expectError(Client().Get("/api/log?from=abc"), 400);
    expectError(Post("/api/exit/confirm", {{"ticket", "guess"}}), 403);
    // The report pages' day and group are checked before any file is read.
    for (const char* bad : {"/api/reports/groups?date=2026-02-30", "/api/reports/groups?date=2026-12-18'--",
                            "/api/reports/halfhours.csv?group=51", "/api/reports/agents?group=0",
                            "/api/reports/agents?group=1%3B%20DROP%20TABLE%20x", "/api/reports/week?group=-1"})
        expectError(Client().Get(bad), 400);
    expectError(Client().Get("/api/reports/secrets"), 404);
    // A day without a report file is a note, not a failure.
    json none = Get("/api/reports/halfhours?date=2001-01-01&group=7");
    // The valid group 7 is echoed and the rows are an empty array, so a page can show the note
    // without a special case for a missing list.
    EXPECT_EQ(none["rows"], json::array());
    EXPECT_EQ(none["group"], 7);
    EXPECT_EQ(none["notes"][0], "There is no report file ./stats/2001/01/D0101.MDB yet.");
    EXPECT_EQ(Get("/api/exit")["stage"], "running");

    // Connections beyond the console's limit are answered 503 at once; the console serves again
    // once they are gone.
    std::vector<UniqueFd> idle;
    // These connections send nothing but still occupy their places. 48 of them reach the limit, so
    // the next one is turned away.
    for (int i = 0; i < 48; ++i) idle.push_back(ConnectTcp("127.0.0.1", static_cast<uint16_t>(port), milliseconds(2000)));
    UniqueFd extra = ConnectTcp("127.0.0.1", static_cast<uint16_t>(port), milliseconds(2000));
    ASSERT_TRUE(extra.Valid());
    const std::string request = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_TRUE(SendAll(extra.Get(), request.data(), request.size(), milliseconds(2000)));
    ASSERT_EQ(WaitReadable(extra.Get(), milliseconds(10000)), 1);
    // The buffer is zeroed and one byte is held back from recv, so it stays a terminated string
    // that can be printed if the check fails.
    char buf[512] = {};
    ssize_t n = ::recv(extra.Get(), buf, sizeof buf - 1, 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)).rfind("HTTP/1.1 503 ", 0), 0u) << buf;
    // Destroying the descriptors closes the connections. The server needs a moment to notice,
    // hence the polling below.
    idle.clear();
    EXPECT_TRUE(test::WaitUntil(
        [&] {
            // Get leaves the status alone if the connection fails, so starting from 0 makes such
            // an attempt count as not yet serving.
            int status = 0;
            Get("/api/status", &status);
            return status == 200;
        },
        milliseconds(10000)));
    EXPECT_TRUE(server->Running());
}

}  // namespace
}  // namespace mox
