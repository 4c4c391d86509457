// Who may use the operator console: the throttle of failed logins per client address, the
// sessions of a console reachable from the network, and the tokens that only a page of the
// console itself can obtain.
#pragma once

#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

namespace mox {

inline constexpr int kLoginFailuresBeforeLockout = 5;
inline constexpr std::time_t kLoginLockoutSeconds = 30;
// Addresses remembered at most; a flood of addresses forgets the oldest failures first.
inline constexpr size_t kThrottledAddressLimit = 4096;

struct LoginThrottle {
    struct Entry {
        int failures = 0;
        std::time_t lockedUntil = 0;
        std::time_t lastFailure = 0;
    };
    std::mutex m;
    std::map<std::string, Entry> byAddress;   // guarded by m
};

// Seconds the address must still wait before its next login attempt; 0 when it may try.
int LoginLockoutLeft(LoginThrottle& t, const std::string& address, std::time_t now);
// Counts a refused login. True when this failure locks the address out (the fifth in a row).
bool NoteLoginFailure(LoginThrottle& t, const std::string& address, std::time_t now);
// A login that succeeded forgets the address's failures.
void NoteLoginSuccess(LoginThrottle& t, const std::string& address);

// Sessions: a random identifier in an HttpOnly, SameSite=Strict cookie, and a CSRF token of
// its own, valid for kSessionSeconds from the login.
inline constexpr std::time_t kSessionSeconds = 30 * 60;
inline constexpr size_t kSessionLimit = 64;   // the oldest session ends when more log in

struct ConsoleSessions {
    struct Session {
        std::string csrf;
        std::time_t expires = 0;
    };
    std::mutex m;
    std::map<std::string, Session> byId;   // guarded by m
};

struct NewSession {
    std::string id;
    std::string csrf;
};
NewSession StartSession(ConsoleSessions& s, std::time_t now);
// The session's CSRF token; empty when the identifier names no live session.
std::string SessionToken(ConsoleSessions& s, const std::string& id, std::time_t now);
void EndSession(ConsoleSessions& s, const std::string& id);

// 32 random bytes from the kernel, as 64 hexadecimal digits.
std::string RandomToken();
// Compares two tokens in time that does not depend on where they differ.
bool TokensEqual(const std::string& a, const std::string& b);

// Whether an IPv4 address text lies in 127.0.0.0/8.
bool IsLoopbackAddress(const std::string& address);

}  // namespace mox
