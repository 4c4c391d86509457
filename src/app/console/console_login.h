// The login of the console: the entry rules of the "Exit" dialog, the throttle per client
// address and the credential check, shared by the exit path and by the login of a console that
// is reachable from the network.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/console/console_state.h"
#include "app/server.h"

namespace mox {

inline constexpr const char* kEntryTooLongText = "Please enter no more than 3 characters.";
inline constexpr const char* kEntryNotDigitsText = "Only digits may be entered.";
inline constexpr const char* kExitRefusedText =
    "Invalid User ID or Password entered or you do not have the permission to exit.";
inline constexpr const char* kConsoleRefusedText =
    "Invalid User ID or Password entered or you do not have the permission to use the console.";
inline constexpr size_t kEntryMaxLength = 3;

// The error text for a user ID or password entry: at most 3 characters, digits only. Empty when
// the entry may be checked.
std::string EntryError(const std::string& entry);
// User types 0, 1000 and 2000 may stop the server (and use a network console).
bool MayExit(int userType);

enum class LoginPurpose { Exit, Console };

struct LoginCheck {
    int status = 200;     // 200 allowed; 400 bad entry; 403 refused; 429 locked out; 503 busy
    std::string error;    // the text to show when not allowed
};

// Checks the "userId" and "password" texts of `body` for a client at `address`: the entry rules,
// then the throttle, then the credential check on the UI thread. A refusal is counted against
// the address and logged with the address and the user ID, never the password.
LoginCheck CheckLogin(Console& c, const std::string& address, const nlohmann::json& body, LoginPurpose purpose);

// Runs `fn` on the UI thread and waits for its result, at most `timeout`, and no longer once the
// console is stopping. nullopt when it did not run in time.
template <class F>
auto OnUiThread(Console& c, F fn, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
    -> std::optional<decltype(fn())> {
    auto done = c.server.loop.Call(std::move(fn));
    for (auto waited = std::chrono::milliseconds(0); waited < timeout; waited += std::chrono::milliseconds(50)) {
        if (done.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) return done.get();
        if (c.http.Stopping()) break;
    }
    return std::nullopt;
}

}  // namespace mox
