#include "app/console/console_exit.h"

#include "app/console/console_login.h"
#include "app/console/console_reply.h"
#include "app/console/console_state.h"
#include "app/server.h"

namespace mox {

namespace {

using json = nlohmann::json;

// The ticket of the request body, when it names the exit login outstanding (and still valid).
// `consume` ends the ticket.
bool TakeTicket(Console& c, const httplib::Request& req, bool consume) {
    json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("ticket") || !body["ticket"].is_string()) return false;
    std::lock_guard lk(c.exitMutex);
    const bool valid = !c.exitTicket.empty() && c.exitTicketExpires > c.server.clock.NowSeconds() &&
                       TokensEqual(body["ticket"].get<std::string>(), c.exitTicket);
    if (valid && consume) c.exitTicket.clear();
    return valid;
}

void ExitLogin(Console& c, const httplib::Request& req, httplib::Response& res) {
    if (c.server.exitStage != ExitStage::Running) {
        Refuse(res, 409, "The server is already shutting down.");
        return;
    }
    auto body = BodyObject(req, res);
    if (!body) return;
    LoginCheck check = CheckLogin(c, req.remote_addr, *body, LoginPurpose::Exit);
    if (check.status != 200) {
        Reply(res, check.status, json{{"error", check.error}});
        return;
    }
    std::string ticket = RandomToken();
    {
        std::lock_guard lk(c.exitMutex);
        c.exitTicket = ticket;
        c.exitTicketExpires = c.server.clock.NowSeconds() + kExitTicketSeconds;
    }
    Reply(res, 200, json{{"ticket", ticket}, {"warning", kExitWarningText}});
}

void ExitCancel(Console& c, const httplib::Request& req, httplib::Response& res) {
    TakeTicket(c, req, true);
    Reply(res, 200, json{{"stage", "running"}});
}

void ExitConfirm(Console& c, const httplib::Request& req, httplib::Response& res) {
    if (!TakeTicket(c, req, true)) {
        Refuse(res, 403, "The exit login is missing or has expired; log in again.");
        return;
    }
    // The exit is decided: a drain that is running ends at its next commit, so that the UI
    // thread takes the exit soon; what is left waits in the journal for the next start.
    AskDrainStop(c.server.queue);
    auto loggingOut = OnUiThread(c, [&c] { return BeginExitLogout(c.server); });
    if (!loggingOut) {
        // No exit after all: the drain writes whole backlogs again.
        if (c.server.exitStage == ExitStage::Running) c.server.queue.stopAsked = false;
        Refuse(res, 503, "The server is busy; try again.");
        return;
    }
    if (*loggingOut) {
        Reply(res, 200, json{{"stage", "loggingOut"}, {"statusText", kLogoutWaitText}});
        return;
    }
    // No agents to wait for: the main window ends. The response goes out before the console
    // stops.
    c.server.loop.Post([&c] { EndMainWindow(c.server); });
    Reply(res, 200, json{{"stage", "ended"}});
}

void ExitState(Console& c, httplib::Response& res) {
    const ExitStage stage = c.server.exitStage;
    const bool out = c.server.agentsOutSeen;
    Reply(res, 200,
          json{{"stage", stage == ExitStage::Running ? "running" : stage == ExitStage::LoggingOut ? "loggingOut" : "ended"},
               {"agentsLoggedOut", out},
               {"statusText", out ? kLogoutDoneText : kLogoutWaitText}});
}

void ExitFinish(Console& c, httplib::Response& res) {
    if (c.server.exitStage != ExitStage::LoggingOut) {
        Refuse(res, 409, "No exit is under way.");
        return;
    }
    c.server.loop.Post([&c] { EndMainWindow(c.server); });
    Reply(res, 200, json{{"stage", "ended"}});
}

}  // namespace

void RegisterExitRoutes(Console& c) {
    httplib::Server& h = c.http;
    h.Post("/api/exit/login", [&c](const httplib::Request& req, httplib::Response& res) { ExitLogin(c, req, res); });
    h.Post("/api/exit/cancel", [&c](const httplib::Request& req, httplib::Response& res) { ExitCancel(c, req, res); });
    h.Post("/api/exit/confirm", [&c](const httplib::Request& req, httplib::Response& res) { ExitConfirm(c, req, res); });
    h.Post("/api/exit/finish", [&c](const httplib::Request&, httplib::Response& res) { ExitFinish(c, res); });
    h.Get("/api/exit", [&c](const httplib::Request&, httplib::Response& res) { ExitState(c, res); });
}

}  // namespace mox
