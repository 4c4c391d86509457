/*
 * Decides whether a user ID and password are accepted for the console or its exit path. The cheap
 * tests come first: the JSON types, the entry rules and the lockout of the address. Only then does
 * the credential check run, on the UI thread. A success or a refusal is reported to the throttle,
 * but a check that did not run in time is not, so a busy server costs the client no attempt.
 */
#include "app/console/console_login.h"

#include "config/credentials.h"
#include "platform/format.h"

namespace mox {

std::string EntryError(const std::string& entry) {
    if (entry.size() > kEntryMaxLength) return kEntryTooLongText;
    // An empty entry passes too, since nothing in it can be a non-digit.
    if (entry.find_first_not_of("0123456789") != std::string::npos) return kEntryNotDigitsText;
    return {};
}

bool MayExit(int userType) { return userType == 0 || userType == 1000 || userType == 2000; }

LoginCheck CheckLogin(Console& c, const std::string& address, const nlohmann::json& body, LoginPurpose purpose) {
    // A missing name counts as an empty entry and goes on to the later checks; a value that is not
    // text gives nullopt and so the 400.
    auto text = [&body](const char* name) -> std::optional<std::string> {
        auto it = body.find(name);
        if (it == body.end()) return std::string();
        if (!it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    const auto user = text("userId");
    const auto password = text("password");
    if (!user || !password) return {400, "userId and password must be text."};
    for (const std::string* entry : {&*user, &*password})
        if (std::string e = EntryError(*entry); !e.empty()) return {400, e};

    ServerLog& log = c.server.logs.server;
    if (int left = LoginLockoutLeft(c.throttle, address, c.server.clock.NowSeconds()); left > 0)
        return {429, Format("Too many failed logins from this address. Try again in %d seconds.", left)};

    // The entries are copied into the closure: OnUiThread may give up while the call is still
    // queued, and references to this frame would then dangle.
    auto result = OnUiThread(c, [&c, u = *user, p = *password] {
        return CheckCredentials(ConfigDatabases{".", &c.server.logs.server, &c.server.clock}, u, p);
    });
    if (!result) return {503, "The server is busy; try again."};
    if (MayExit(result->userType)) {
        NoteLoginSuccess(c.throttle, address);
        return {};
    }
    const char* what = purpose == LoginPurpose::Exit ? "Exit login" : "Console login";
    WriteServerLog(log, Format("%s refused for user ID '%s' from %s", what, user->c_str(), address.c_str()));
    if (NoteLoginFailure(c.throttle, address, c.server.clock.NowSeconds()))
        WriteServerLog(log, Format("Console logins from %s locked out for %d seconds after %d failures", address.c_str(),
                                   static_cast<int>(kLoginLockoutSeconds), kLoginFailuresBeforeLockout));
    return {403, purpose == LoginPurpose::Exit ? kExitRefusedText : kConsoleRefusedText};
}

}  // namespace mox
