/*
 * Serves the operator's web page and its JSON endpoints over HTTP. StartConsole fills a Console,
 * registers the routes, starts listening and then hands the object to Server, which owns it from
 * there. A request passes Guard first, then a handler that reads server state or has work done on
 * the UI thread, and is answered through Reply or Refuse. The handlers share that one Console by
 * reference, so its address, login flag and token must be set before listening begins.
 */
#include "app/console/console.h"

#include <chrono>
#include <optional>

#include "app/console/console_exit.h"
#include "app/console/console_login.h"
#include "app/console/console_metrics.h"
#include "app/console/console_reply.h"
#include "app/console/console_reports.h"
#include "app/console/console_state.h"
#include "app/console/console_views.h"
#include "app/console/web_assets.h"
#include "app/server.h"
#include "app/wallboard_port.h"
#include "platform/format.h"

namespace mox {

namespace {

using json = nlohmann::json;
using std::chrono::milliseconds;

constexpr const char* kCookieName = "mox_console";
constexpr const char* kTokenHeader = "X-Console-Token";

// A text field of the body: absent gives "", anything but a text is refused.
std::optional<std::string> TextField(const json& body, const char* name, httplib::Response& res) {
    auto it = body.find(name);
    if (it == body.end()) return std::string();
    if (!it->is_string()) {
        Refuse(res, 400, Format("%s must be text.", name));
        return std::nullopt;
    }
    return it->get<std::string>();
}

// Walks the semicolon-separated pairs, dropping the spaces before each name. The comparison
// includes the equals sign, so in "mox_console2=x; mox_console=ab" the first pair does not match
// and the result is "ab". A missing cookie gives an empty text, which SessionToken treats as no
// session.
std::string CookieValue(const httplib::Request& req, const std::string& name) {
    const std::string cookies = req.get_header_value("Cookie");
    size_t at = 0;
    while (at < cookies.size()) {
        size_t end = cookies.find(';', at);
        if (end == std::string::npos) end = cookies.size();
        std::string part = cookies.substr(at, end - at);
        size_t b = part.find_first_not_of(' ');
        if (b != std::string::npos) part.erase(0, b);
        if (part.compare(0, name.size() + 1, name + "=") == 0) return part.substr(name.size() + 1);
        at = end + 1;
    }
    return {};
}

// The CSRF token this request must carry: the console's own when it needs no login, its
// session's otherwise (empty when it has no live session).
std::string TokenFor(Console& c, const httplib::Request& req) {
    if (!c.loginRequired) return c.token;
    return SessionToken(c.sessions, CookieValue(req, kCookieName), c.server.clock.NowSeconds());
}

// A page served on loopback may be reached under these host names only: another name means a
// page of another site whose name was pointed at this machine.
bool KnownHost(const Console& c, const std::string& host) {
    // The port takes part in the comparison: with the server on 8081, "localhost:8081" passes and
    // "localhost:9000" does not.
    const std::string port = ":" + std::to_string(c.http.Port());
    for (const std::string& name : {c.address, std::string("127.0.0.1"), std::string("localhost")})
        if (host == name + port) return true;
    return false;
}

// These two must answer before a login exists: the page asks the first whether it needs one, and
// obtains a session through the second. They skip only the token checks; the host check and the
// checks on a POST still apply to them.
bool IsOpenEndpoint(const httplib::Request& req) {
    return (req.method == "GET" && req.path == "/api/session") || (req.method == "POST" && req.path == "/api/login");
}

// Every request passes here before its handler: the host name, the login of a network console,
// and for every change a JSON body and the CSRF token.
httplib::Server::HandlerResponse Guard(Console& c, const httplib::Request& req, httplib::Response& res) {
    using HR = httplib::Server::HandlerResponse;
    const std::string host = req.get_header_value("Host");
    if (c.loopback && !KnownHost(c, host)) {
        Refuse(res, 403, "Unknown host name; open the console at http://" + c.address + ":" + std::to_string(c.http.Port()) + "/.");
        return HR::Handled;
    }
    // The page's own assets need no login, otherwise the login form itself could not load.
    if (req.path.rfind("/api/", 0) != 0) return HR::Unhandled;
    if (req.method == "POST") {
        // A form of another site cannot send JSON, and a script of another site cannot send it
        // here without a preflight that this server never grants.
        if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
            Refuse(res, 415, "Send the request body as application/json.");
            return HR::Handled;
        }
        const std::string origin = req.get_header_value("Origin");
        // A request without an Origin header goes on to the token check. When the header is
        // present, it must name the same host and port that the request was sent to.
        if (!origin.empty() && origin != "http://" + host) {
            Refuse(res, 403, "Requests from another site are refused.");
            return HR::Handled;
        }
    }
    if (IsOpenEndpoint(req)) return HR::Unhandled;
    const std::string token = TokenFor(c, req);
    // An empty token can arise only on a console that requires a login, since the console's own
    // token is filled at start.
    if (token.empty()) {
        Refuse(res, 401, "Log in first.");
        return HR::Handled;
    }
    // Reading needs just the live session. A change must also repeat the token in a header,
    // because a browser attaches the cookie by itself and the cookie alone does not show that the
    // console's page sent the request.
    if (req.method == "POST" && !TokensEqual(req.get_header_value(kTokenHeader), token)) {
        Refuse(res, 403, "The console token is missing or wrong; reload the page.");
        return HR::Handled;
    }
    return HR::Unhandled;
}

// Errors that no handler wrote a body for.
httplib::Server::HandlerResponse ErrorBody(const httplib::Request&, httplib::Response& res) {
    // The library calls this for error statuses set by the handlers too, so a body already written
    // by Refuse must be kept.
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    const char* text = res.status == 404   ? "Unknown path."
                       : res.status == 413 ? "The request is too large."
                       : res.status == 414 ? "The request line is too long."
                                           : "The request could not be read.";
    Refuse(res, res.status, text);
    return httplib::Server::HandlerResponse::Handled;
}

// A sequence number from the query or the event source's Last-Event-ID.
std::optional<uint64_t> FromParam(const httplib::Request& req, httplib::Response& res) {
    // The query parameter wins when both are present. An empty value counts as 0.
    std::string text = req.has_param("from") ? req.get_param_value("from") : req.get_header_value("Last-Event-ID");
    if (text.empty()) return 0;
    // The largest number of 19 digits is below the 64-bit limit of about 1.8e19, so the conversion
    // below cannot overflow and throw. The digit test also keeps out signs and spaces.
    if (text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) {
        Refuse(res, 400, "from must be a sequence number.");
        return std::nullopt;
    }
    return std::stoull(text);
}

void ServeAsset(const httplib::Request& req, httplib::Response& res) {
    const WebAsset* a = FindWebAsset(req.path == "/" ? "/index.html" : req.path);
    if (!a) {
        Refuse(res, 404, "Unknown path.");
        return;
    }
    // The browser may store the asset but must check with the server before using it again, so a
    // page does not run with stale scripts.
    res.set_header("Cache-Control", "no-cache");
    res.set_content(std::string(a->body), std::string(a->contentType).c_str());
}

// Tells the page whether to show the login form and gives it the token for its later POSTs, also
// after a reload. On a console without login, loggedIn is true because TokenFor returns the
// console's own token.
void SessionView(Console& c, const httplib::Request& req, httplib::Response& res) {
    const std::string token = TokenFor(c, req);
    Reply(res, 200,
          json{{"loginRequired", c.loginRequired}, {"loggedIn", !token.empty()}, {"token", token},
               {"title", kWindowTitle}});
}

void ConsoleLogin(Console& c, const httplib::Request& req, httplib::Response& res) {
    if (!c.loginRequired) {
        Refuse(res, 409, "This console needs no login.");
        return;
    }
    auto body = BodyObject(req, res);
    if (!body) return;
    // The body's credentials and the client's address are judged together; any status but 200 is
    // passed on with its text, and no session is created.
    LoginCheck check = CheckLogin(c, req.remote_addr, *body, LoginPurpose::Console);
    if (check.status != 200) {
        Refuse(res, check.status, check.error);
        return;
    }
    NewSession s = StartSession(c.sessions, c.server.clock.NowSeconds());
    // The page's scripts cannot read the session identifier in this cookie. They get the separate
    // CSRF token from the reply body and send it back in the header that Guard compares.
    res.set_header("Set-Cookie", Format("%s=%s; Path=/; HttpOnly; SameSite=Strict; Max-Age=%ld", kCookieName, s.id.c_str(),
                                        static_cast<long>(kSessionSeconds)));
    WriteServerLog(c.server.logs.server, Format("Console login from %s", req.remote_addr.c_str()));
    Reply(res, 200, json{{"loggedIn", true}, {"token", s.csrf}});
}

// Removes the session on the server and has the browser drop the cookie through Max-Age=0. Without
// a session cookie nothing is erased and the answer is the same.
void ConsoleLogout(Console& c, const httplib::Request& req, httplib::Response& res) {
    EndSession(c.sessions, CookieValue(req, kCookieName));
    res.set_header("Set-Cookie", Format("%s=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0", kCookieName));
    Reply(res, 200, json{{"loggedIn", false}});
}

// The live UI log as server-sent events: one event whenever lines come or go, carrying the
// first and next sequence numbers and the new lines; a comment every 15 s keeps it open.
void LogStream(Console& c, const httplib::Request& req, httplib::Response& res) {
    auto from = FromParam(req, res);
    if (!from) return;
    // The count is raised before it is tested, so two requests arriving together cannot both take
    // the last place. The value returned is the count before this request; when the limit was
    // already reached, the increase is undone.
    if (c.logStreams.fetch_add(1) >= kMaxLogStreams) {
        --c.logStreams;
        Refuse(res, 503, "Too many live log views are open; close one and reload.");
        return;
    }
    // The progress of one viewer. It is shared with the content provider, which is called
    // repeatedly after LogStream has returned.
    struct Stream {
        uint64_t from;
        bool sent = false;
        UiLogCopy last;
        std::time_t started;
        std::time_t quietSince;
    };
    const std::time_t now = c.server.clock.NowSeconds();
    auto st = std::make_shared<Stream>(Stream{*from, false, {}, now, now});
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [&c, st](size_t, httplib::DataSink& sink) {
            if (c.http.Stopping()) return false;
            UiLog& ui = c.server.logs.ui;
            // The first call does not wait, so a new viewer gets the present lines at once. Later
            // calls wait with a limit of one second, which lets the stop flag, the keep-alive
            // comment and the stream's age be looked at even when the log is quiet.
            if (st->sent) WaitUiLogChange(ui, st->last.first, st->last.next, milliseconds(1000));
            if (c.http.Stopping()) return false;
            UiLogCopy copy = CopyUiLog(ui, st->from);
            const std::time_t t = c.server.clock.NowSeconds();
            std::string out;
            // Asks the browser to reconnect one second after the stream ends.
            if (!st->sent) out = "retry: 1000\n";
            // The first number is compared as well as the next one: when old lines go and none
            // come, only the first changes, and the viewer must still hear of it.
            if (!st->sent || copy.first != st->last.first || copy.next != st->last.next) {
                out += "id: " + std::to_string(copy.next) + "\ndata: " + LogView(copy).dump() + "\n\n";
                st->from = copy.next;
                // Only the two numbers are kept for the next comparison; the copied lines are not
                // stored with the stream.
                st->last.first = copy.first;
                st->last.next = copy.next;
                st->sent = true;
                st->quietSince = t;
            } else if (t - st->quietSince >= 15) {
                out += ": still here\n\n";
                st->quietSince = t;
            }
            if (!out.empty() && !sink.write(out.data(), out.size())) return false;
            // A stream is ended after its time limit although the log goes on. The browser's
            // reconnection passes Guard again, so a view does not outlast its login session
            // indefinitely.
            if (t - st->started >= kLogStreamSeconds) sink.done();
            return true;
        },
        [&c](bool) { --c.logStreams; });
}

void ClearLog(Console& c, httplib::Response& res) {
    ClearUiLog(c.server.logs.ui);
    Reply(res, 200, json{{"cleared", true}});
}

void SetWallboardPort(Console& c, const httplib::Request& req, httplib::Response& res) {
    auto body = BodyObject(req, res);
    if (!body) return;
    auto text = TextField(*body, "port", res);
    if (!text) return;
    // The length is tested first, then the characters. An empty text passes both tests and is left
    // to ApplyWallboardPort.
    if (text->size() > kWallboardPortTextMax) {
        Refuse(res, 400, Format("Please enter no more than %d characters.", static_cast<int>(kWallboardPortTextMax)));
        return;
    }
    if (text->find_first_not_of("0123456789") != std::string::npos) {
        Refuse(res, 400, "Only digits may be entered.");
        return;
    }
    // Read before the change is handed over, so that the reply can tell whether the port in force
    // differs from the earlier one.
    const uint16_t before = c.server.wallboardPort.load();
    // The port is applied on the UI thread, with a copy of the text held by the task itself. No
    // result means the UI thread did not take the work, which is answered as busy.
    auto now = OnUiThread(c, [&c, t = *text] {
        return ApplyWallboardPort(c.server.wallboardPort, c.server.logs.ui, t);
    });
    if (!now) {
        Refuse(res, 503, "The server is busy; try again.");
        return;
    }
    Reply(res, 200, json{{"port", *now}, {"changed", *now != before}});
}

void Routes(Console& c) {
    httplib::Server& h = c.http;
    h.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                           {"X-Frame-Options", "DENY"},
                           {"Referrer-Policy", "no-referrer"},
                           {"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'; form-action 'self'"}});
    // This runs ahead of route matching, so unknown paths and assets pass Guard as well.
    h.set_pre_routing_handler([&c](const httplib::Request& req, httplib::Response& res) { return Guard(c, req, res); });
    h.set_error_handler(httplib::Server::HandlerWithResponse(ErrorBody));
    // The client learns only that the request failed; the exception's text is not sent.
    h.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        Refuse(res, 500, "The request failed inside the console.");
    });

    h.Get("/api/session", [&c](const httplib::Request& req, httplib::Response& res) { SessionView(c, req, res); });
    h.Post("/api/login", [&c](const httplib::Request& req, httplib::Response& res) { ConsoleLogin(c, req, res); });
    h.Post("/api/logout", [&c](const httplib::Request& req, httplib::Response& res) { ConsoleLogout(c, req, res); });
    h.Get("/api/status", [&c](const httplib::Request&, httplib::Response& res) { Reply(res, 200, StatusView(c.server)); });
    h.Get("/api/groups", [&c](const httplib::Request&, httplib::Response& res) {
        auto view = GroupsView(c.server);
        if (view)
            Reply(res, 200, *view);
        else
            Refuse(res, 503, "The live state is busy; try again.");
    });
    h.Get("/api/wallboards", [&c](const httplib::Request&, httplib::Response& res) { Reply(res, 200, WallboardsView(c.server)); });
    h.Get("/api/log", [&c](const httplib::Request& req, httplib::Response& res) {
        if (auto from = FromParam(req, res)) Reply(res, 200, LogView(CopyUiLog(c.server.logs.ui, *from)));
    });
    h.Get("/api/log/stream", [&c](const httplib::Request& req, httplib::Response& res) { LogStream(c, req, res); });
    h.Post("/api/log/clear", [&c](const httplib::Request&, httplib::Response& res) { ClearLog(c, res); });
    h.Post("/api/wallboard-port", [&c](const httplib::Request& req, httplib::Response& res) { SetWallboardPort(c, req, res); });
    RegisterExitRoutes(c);
    RegisterMetricsRoute(c);
    RegisterReportRoutes(c);

    // A change is a POST; its GET is refused rather than left unknown.
    for (const char* path : {"/api/login", "/api/logout", "/api/log/clear", "/api/wallboard-port", "/api/exit/login",
                             "/api/exit/confirm", "/api/exit/cancel", "/api/exit/finish"})
        h.Get(path, [](const httplib::Request&, httplib::Response& res) { Refuse(res, 405, "Use POST."); });
    // The pattern allows no slash after the first one, so it matches the page's flat asset names
    // but not paths under /api/. An unknown API path therefore ends in ErrorBody with a 404.
    h.Get("/[A-Za-z0-9._-]*", ServeAsset);
}

}  // namespace

// Defined where Console is a complete type, so code that merely holds the pointer can do with a
// forward declaration.
void ConsoleDeleter::operator()(Console* c) const { delete c; }

bool StartConsole(Server& server) {
    std::unique_ptr<Console, ConsoleDeleter> c(new Console(server));
    c->address = server.settings.consoleAddress;
    c->loopback = IsLoopbackAddress(c->address);
    // An address outside loopback requires a login whatever the setting says; the setting can only
    // add a login to a loopback console.
    c->loginRequired = !c->loopback || server.settings.consoleLogin;
    // The token is new at every start, so a page loaded before a restart must be reloaded before
    // it can change anything on a console without login.
    c->token = RandomToken();
    c->reportDir = server.reports.reportDir;
    c->abandonedStore = server.reports.abandoned.path;
    // The routes capture the Console by reference. Moving the owning pointer later does not move
    // the object, so these references stay valid.
    Routes(*c);
    std::string error;
    // On failure the local pointer destroys the Console on return, and nothing is handed to the
    // server.
    if (!c->http.Start(c->address, server.settings.consolePort, HttpLimits{}, &error)) {
        std::string text = Format("Operator console: cannot listen on %s:%u (%s); the server runs without it",
                                  c->address.c_str(), static_cast<unsigned>(server.settings.consolePort), error.c_str());
        WriteServerLog(server.logs.server, text);
        AddUiLine(server.logs.ui, text);
        return false;
    }
    // Asked of the running server, the same source that KnownHost uses, so the logged address is
    // one the host check accepts.
    const unsigned port = c->http.Port();
    std::string where = Format("Operator console: http://%s:%u/", c->address.c_str(), port);
    AddUiLine(server.logs.ui, where);
    WriteServerLog(server.logs.server, where);
    if (!c->loopback) {
        AddUiLine(server.logs.ui, "The operator console is reachable from the network; it asks for a login");
        WriteServerLog(server.logs.server,
                       Format("The operator console on %s:%u is reachable from the network; it asks for a user ID and "
                              "password before it shows or changes anything",
                              c->address.c_str(), port));
    }
    server.console = std::move(c);
    return true;
}

// Stops the HTTP server but leaves the Console in place, since handlers that are finishing still
// refer to it. Without a started console this does nothing.
void StopConsole(Server& server) {
    if (server.console) server.console->http.Stop();
}

}  // namespace mox
