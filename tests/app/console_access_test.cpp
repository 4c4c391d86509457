// Who may use the console: the throttle of failed logins and the sessions' lifetime, on times
// given by the test.
#include <gtest/gtest.h>

#include "app/console/console_access.h"
#include "app/console/console_login.h"

namespace mox {
namespace {

TEST(ConsoleAccess, FiveFailuresLockAnAddressOutFor30Seconds) {
    LoginThrottle t;
    const std::time_t t0 = 1000000;
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(NoteLoginFailure(t, "10.0.0.5", t0 + i));
    EXPECT_EQ(LoginLockoutLeft(t, "10.0.0.5", t0 + 4), 0);
    // The fifth failure returns true and starts the lockout at its own time: from t0 + 5 it runs
    // to t0 + 35, so one second is left at t0 + 34.
    EXPECT_TRUE(NoteLoginFailure(t, "10.0.0.5", t0 + 5));
    EXPECT_EQ(LoginLockoutLeft(t, "10.0.0.5", t0 + 5), 30);
    EXPECT_EQ(LoginLockoutLeft(t, "10.0.0.5", t0 + 34), 1);
    EXPECT_EQ(LoginLockoutLeft(t, "10.0.0.6", t0 + 5), 0);   // per address
    EXPECT_EQ(LoginLockoutLeft(t, "10.0.0.5", t0 + 35), 0);
    // After the lockout the count starts again.
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(NoteLoginFailure(t, "10.0.0.5", t0 + 40 + i));
    // A success forgets the failures.
    NoteLoginSuccess(t, "10.0.0.5");
    // Four failures were counted just before the success. Had they been kept, the first of these
    // would be the fifth and return true.
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(NoteLoginFailure(t, "10.0.0.5", t0 + 50 + i));
}

TEST(ConsoleAccess, AFloodOfAddressesStaysBounded) {
    LoginThrottle t;
    // The quotient and remainder by 256 give each i its own address, so 100 more addresses arrive
    // than the table may hold.
    for (size_t i = 0; i < kThrottledAddressLimit + 100; ++i)
        NoteLoginFailure(t, "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), static_cast<std::time_t>(i));
    EXPECT_EQ(t.byAddress.size(), kThrottledAddressLimit);
}

TEST(ConsoleAccess, SessionsExpireAndEnd) {
    ConsoleSessions s;
    NewSession a = StartSession(s, 100);
    NewSession b = StartSession(s, 200);
    EXPECT_EQ(a.id.size(), 64u);
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a.csrf, a.id);
    // A session is valid up to the second before its start plus kSessionSeconds, and gone at
    // exactly that second.
    EXPECT_EQ(SessionToken(s, a.id, 100 + kSessionSeconds - 1), a.csrf);
    EXPECT_EQ(SessionToken(s, a.id, 100 + kSessionSeconds), "");
    EXPECT_EQ(SessionToken(s, b.id, 200), b.csrf);
    EXPECT_EQ(SessionToken(s, "", 200), "");
    // An id of the right length that was never issued gets the same empty answer as an empty,
    // expired or ended one.
    EXPECT_EQ(SessionToken(s, std::string(64, '0'), 200), "");
    EndSession(s, b.id);
    EXPECT_EQ(SessionToken(s, b.id, 200), "");
    // Starting more sessions than the limit still succeeds; the table is held at the limit instead
    // of growing.
    for (size_t i = 0; i < kSessionLimit + 5; ++i) StartSession(s, 300 + static_cast<std::time_t>(i));
    EXPECT_EQ(s.byId.size(), kSessionLimit);
}

TEST(ConsoleAccess, EntriesAddressesAndTokens) {
    struct Case {
        const char* entry;
        const char* error;
    } cases[] = {{"", ""}, {"9", ""}, {"123", ""}, {"1234", kEntryTooLongText}, {"12a", kEntryNotDigitsText},
                 {" 12", kEntryNotDigitsText}, {"'--", kEntryNotDigitsText}};
    // An empty entry is accepted, and so are up to three digits. A fourth digit gives the length
    // error, while a letter, space or quote gives the digits error.
    for (const Case& c : cases) EXPECT_EQ(EntryError(c.entry), c.error) << c.entry;
    for (int type : {0, 1000, 2000}) EXPECT_TRUE(MayExit(type));
    for (int type : {-1, 1, 3000, 999}) EXPECT_FALSE(MayExit(type));

    EXPECT_TRUE(IsLoopbackAddress("127.0.0.1"));
    EXPECT_TRUE(IsLoopbackAddress("127.1.2.3"));
    // The check is on the text of a 127.x.x.x address, so the name localhost does not count.
    for (const char* a : {"0.0.0.0", "10.0.0.1", "128.0.0.1", "localhost", ""}) EXPECT_FALSE(IsLoopbackAddress(a)) << a;

    EXPECT_TRUE(TokensEqual("abc", "abc"));
    EXPECT_FALSE(TokensEqual("abc", "abd"));
    EXPECT_FALSE(TokensEqual("abc", "abcd"));
    // Two empty tokens must not match, because SessionToken answers with an empty string when
    // there is no session.
    EXPECT_FALSE(TokensEqual("", ""));
}

}  // namespace
}  // namespace mox
