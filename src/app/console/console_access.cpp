/*
 * Keeps login failures by address and sessions by identifier in two maps, each under its own
 * mutex, and makes and compares the random tokens. The caller supplies the time, and no background
 * work expires entries: old sessions go when one is looked up or started, and a passed lockout is
 * reset at the next failure.
 */
#include "app/console/console_access.h"

#include <arpa/inet.h>
#include <cstdio>
#include <sys/random.h>

namespace mox {

int LoginLockoutLeft(LoginThrottle& t, const std::string& address, std::time_t now) {
    std::lock_guard lk(t.m);
    auto it = t.byAddress.find(address);
    if (it == t.byAddress.end() || it->second.lockedUntil <= now) return 0;
    return static_cast<int>(it->second.lockedUntil - now);
}

bool NoteLoginFailure(LoginThrottle& t, const std::string& address, std::time_t now) {
    std::lock_guard lk(t.m);
    // Only an address not yet known needs room, so a repeated failure from a known one evicts
    // nobody.
    if (t.byAddress.size() >= kThrottledAddressLimit && !t.byAddress.count(address)) {
        auto oldest = t.byAddress.begin();
        for (auto it = t.byAddress.begin(); it != t.byAddress.end(); ++it)
            if (it->second.lastFailure < oldest->second.lastFailure) oldest = it;
        t.byAddress.erase(oldest);
    }
    LoginThrottle::Entry& e = t.byAddress[address];
    // A lockout that has passed starts the count afresh.
    if (e.lockedUntil != 0 && e.lockedUntil <= now) e = {};
    e.lastFailure = now;
    if (++e.failures < kLoginFailuresBeforeLockout) return false;
    // With five failures allowed, the fifth at second 100 locks until 130; a failure at 130 counts
    // as the first again.
    e.failures = 0;
    e.lockedUntil = now + kLoginLockoutSeconds;
    return true;
}

void NoteLoginSuccess(LoginThrottle& t, const std::string& address) {
    std::lock_guard lk(t.m);
    t.byAddress.erase(address);
}

NewSession StartSession(ConsoleSessions& s, std::time_t now) {
    NewSession n{RandomToken(), RandomToken()};
    std::lock_guard lk(s.m);
    // Expired sessions go first, so a live one is ended only when the limit is still reached.
    for (auto it = s.byId.begin(); it != s.byId.end();) it = it->second.expires <= now ? s.byId.erase(it) : std::next(it);
    if (s.byId.size() >= kSessionLimit) {
        auto oldest = s.byId.begin();
        // Sessions are not extended by use, so the earliest expiry belongs to the oldest login.
        for (auto it = s.byId.begin(); it != s.byId.end(); ++it)
            if (it->second.expires < oldest->second.expires) oldest = it;
        s.byId.erase(oldest);
    }
    s.byId[n.id] = {n.csrf, now + kSessionSeconds};
    return n;
}

std::string SessionToken(ConsoleSessions& s, const std::string& id, std::time_t now) {
    if (id.empty()) return {};
    std::lock_guard lk(s.m);
    auto it = s.byId.find(id);
    if (it == s.byId.end()) return {};
    if (it->second.expires <= now) {
        s.byId.erase(it);
        return {};
    }
    return it->second.csrf;
}

void EndSession(ConsoleSessions& s, const std::string& id) {
    std::lock_guard lk(s.m);
    s.byId.erase(id);
}

std::string RandomToken() {
    unsigned char bytes[32];
    size_t got = 0;
    // The kernel may return fewer bytes or be interrupted, so the loop runs until all 32 are
    // filled.
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
    }
    std::string hex;
    hex.reserve(64);
    char two[3];
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

bool TokensEqual(const std::string& a, const std::string& b) {
    // Two empty texts do not match, so a missing header cannot equal an empty token.
    if (a.size() != b.size() || a.empty()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool IsLoopbackAddress(const std::string& address) {
    in_addr a{};
    if (inet_pton(AF_INET, address.c_str(), &a) != 1) return false;
    return (ntohl(a.s_addr) >> 24) == 127;
}

}  // namespace mox
