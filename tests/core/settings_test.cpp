/*
 * Writes small settings and number files into fresh temp directories and checks what the loaders
 * make of absent, malformed, overlong and out-of-range text. The table-driven tests build a new
 * directory for each row, so nothing is left over from the row before and a nullptr row really
 * meets a missing file. LoadSettings reads the ini file, while ReadLanguageNumber and
 * ReadWallboardPort take a whole file as one number.
 */
#include <gtest/gtest.h>

#include "core/settings/settings.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

TEST(Settings, PortAndDirectoryValues) {
    struct Case {
        const char* ini;         // nullptr: no settings file at all
        // An absent or empty value gives the default port, but text without leading digits gives
        // 0. Leading digits count up to the first other character, so 4000x is 4000, and a blank
        // before the number is skipped. Too large a number keeps its low 16 bits: 70000 becomes
        // 4464.
        uint16_t cs, mox;
        // Backslashes come back as slashes and a missing final slash is added. The lower-case row
        // also shows that section and key names match in either case.
        const char* dir;
    } cases[] = {
        {nullptr, 3279, 3278, "./stats/"},
        {"[Other]\nCS Port=1\n", 3279, 3278, "./stats/"},
        {"[Settings]\n", 3279, 3278, "./stats/"},
        {"[Settings]\nCS Port=\nMOX Port=\n", 3279, 3278, "./stats/"},
        {"[Settings]\nCS Port=abc\n", 0, 3278, "./stats/"},
        {"[Settings]\nCS Port=4000x\nMOX Port= 4001\n", 4000, 4001, "./stats/"},
        {"[Settings]\nCS Port=70000\n", 70000 % 65536, 3278, "./stats/"},
        {"[settings]\ncs port=5000\nreport dir=C:\\data\\stats\n", 5000, 3278, "C:/data/stats/"},
        {"; comment\n[Settings]\n# comment\nReport Dir=/var/lib/mox/stats/\n", 3279, 3278, "/var/lib/mox/stats/"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        if (c.ini) dir.Write("moxserver.ini", c.ini);
        Settings s = LoadSettings(dir.File("moxserver.ini"));
        EXPECT_EQ(s.csPort, c.cs) << (c.ini ? c.ini : "(no file)");
        EXPECT_EQ(s.moxPort, c.mox) << (c.ini ? c.ini : "(no file)");
        EXPECT_EQ(s.reportDir, c.dir) << (c.ini ? c.ini : "(no file)");
    }
}

TEST(Settings, AValueTooLongForItsBufferTakesTheDefault) {
    test::TempDir dir;
    // The two values sit on either side of the length limit: 200 digits are refused and give the
    // default 3279, while 198 zeros and a 7, 199 characters, are still read as 7.
    dir.Write("moxserver.ini", "[Settings]\nCS Port=" + std::string(200, '1') + "\nMOX Port=" + std::string(198, '0') + "7\n");
    Settings s = LoadSettings(dir.File("moxserver.ini"));
    EXPECT_EQ(s.csPort, 3279);
    EXPECT_EQ(s.moxPort, 7);
}

TEST(Settings, ConsoleAdditions) {
    test::TempDir dir;
    Settings d = LoadSettings(dir.File("moxserver.ini"));
    EXPECT_EQ(d.consoleAddress, "127.0.0.1");
    EXPECT_EQ(d.consolePort, 3280);
    EXPECT_FALSE(d.consoleLogin);
    dir.Write("moxserver.ini", "[Settings]\nConsole Address=0.0.0.0\nConsole Port=8080\nConsole Login=1\n");
    Settings s = LoadSettings(dir.File("moxserver.ini"));
    EXPECT_EQ(s.consoleAddress, "0.0.0.0");
    EXPECT_EQ(s.consolePort, 8080);
    EXPECT_TRUE(s.consoleLogin);
}

TEST(Settings, PendingLimitTakesANumberAndKeepsItsDefaultOtherwise) {
    struct Case {
        const char* value;
        // Zero is a valid limit here, unlike the request limits. Text and negative numbers give
        // the default, and a number that is too large is capped at 100000000.
        uint32_t limit;
    } cases[] = {
        {"", kDefaultPendingLimit},   {"20000", 20000}, {"0", 0}, {"many", kDefaultPendingLimit},
        {"-5", kDefaultPendingLimit}, {"99999999999", 100000000},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        dir.Write("moxserver.ini", std::string("[Settings]\nPending Limit=") + c.value + "\n");
        EXPECT_EQ(LoadSettings(dir.File("moxserver.ini")).pendingLimit, c.limit) << c.value;
    }
}

TEST(Settings, LanguageAndWallboardPortFiles) {
    struct Case {
        const char* contents;  // nullptr: file missing
        int language;
        // The port keeps the low 16 bits, so -3 becomes 65533 where the language falls back to 1.
        // Of the 14-digit text only the first ten digits count: the language is 1234567890 and the
        // port 722.
        uint16_t port;
    } cases[] = {
        {nullptr, 1, 3500}, {"0", 1, 3500}, {"-3", 1, 65533}, {"4000", 4000, 4000},
        {"3\n", 3, 3}, {"x", 1, 3500}, {"12345678901234", 1234567890 % 65536 == 0 ? 1 : 1234567890, static_cast<uint16_t>(1234567890)},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        if (c.contents) {
            dir.Write("language.dat", c.contents);
            dir.Write("moxport.dat", c.contents);
        }
        EXPECT_EQ(ReadLanguageNumber(dir.File("language.dat")), c.language) << (c.contents ? c.contents : "(missing)");
        EXPECT_EQ(ReadWallboardPort(dir.File("moxport.dat")), c.port) << (c.contents ? c.contents : "(missing)");
    }
}

}  // namespace
}  // namespace mox
