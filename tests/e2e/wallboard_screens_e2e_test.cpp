// The wallboard screens end to end, as the real moxserver draws them on a simulated board
// (wbsim): the clear screen at start-up, the signed-out screen and the figure codes in the
// language of "language.dat", and the clear screen when SIGTERM ends the server.
#include <csignal>
#include <gtest/gtest.h>

#include "config/config_create.h"
#include "db/database.h"
#include "support/child_process.h"
#include "support/logged_port.h"
#include "support/sim_board.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

std::string Rows(const nlohmann::json& screen) {
    std::string out;
    if (screen.is_null()) return out;
    for (const auto& row : screen["rows"]) out += row.get<std::string>() + "|";
    return out;
}

TEST(WallboardScreensEndToEnd, LanguageClearAtStartAndAtExit) {
    test::TempDir dir;
    ASSERT_TRUE(CreateConfigDatabases(dir.Path(), true, false).ok);
    auto board = test::StartSimBoard(WBSIM_BIN, dir.Path(), "127.2.1.1", 0);
    ASSERT_TRUE(board);
    {
        Database db;
        ASSERT_TRUE(OpenDatabase(db, dir.File("ACDConfig.mdb"), DbAccess::ReadWrite).ok());
        // The boards show figures only: none of the demonstration's alarms or schedules.
        for (const char* t : {"ACD_VIREO_WALLBOARD", "ACD_WALLBOARD_ALARM", "ACD_WALLBOARD_SCHEDULE"})
            ASSERT_TRUE(Execute(db, std::string("DELETE FROM ") + t).ok());
        ASSERT_TRUE(Execute(db,
                            "INSERT INTO ACD_VIREO_WALLBOARD (wallboard_key, group_key, title_on, title, type, "
                            "ip_address, summary, buzzar, parm_1, parm_2, parm_3, parm_4, parm_5, parm_6, "
                            "active_wallboard) VALUES (1, 1000, 0, '', 1, '127.2.1.1', 0, 0, 113, 112, 110, 111, 108, 115, 1)")
                        .ok());
        CloseDatabase(db);
    }
    dir.Write("language.dat", "3");
    dir.Write("moxport.dat", std::to_string(board->port));
    dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n");
    test::ChildProcess server({MOXSERVER_BIN}, dir.Path(), "moxserver");
    std::string csPort = test::WaitForLoggedPort(server);
    ASSERT_FALSE(csPort.empty());

    // Nobody is signed in: the clear screen first, then Sales signed out in language 3.
    ASSERT_TRUE(test::WaitUntil([&] { return board->Packets().size() >= 2; }, milliseconds(10000)));
    std::vector<nlohmann::json> packets = board->Packets();
    EXPECT_EQ(packets[0].value("bytes", "").substr(18, 11), "1B 5B 32 4A") << packets[0].dump();
    EXPECT_EQ(Rows(packets[0]), std::string(16, ' ') + "|" + std::string(16, ' ') + "|");
    EXPECT_EQ(Rows(packets[1]).substr(0, 17), "Sales:Dsactive  |") << packets[1].dump();

    // Agents sign in: the figures with the codes of language 3 (QL is LC, AL is AC).
    test::ChildProcess cc({CCSIM_BIN, "--port", csPort, "--config", "ACDConfig.mdb", "generate", "--duration", "2",
                           "--call-rate", "60", "--no-sign-out"},
                          dir.Path(), "ccsim");
    ASSERT_TRUE(test::WaitUntil([&] { return Rows(board->LastScreen()).rfind("LC", 0) == 0; }, milliseconds(10000)))
        << Rows(board->LastScreen());
    EXPECT_NE(Rows(board->LastScreen()).find("AC"), std::string::npos) << Rows(board->LastScreen());
    EXPECT_EQ(cc.Wait(milliseconds(30000)), 0) << cc.Stderr();

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(milliseconds(30000)), 0);
    const std::string blank = std::string(16, ' ') + "|" + std::string(16, ' ') + "|";
    ASSERT_TRUE(test::WaitUntil([&] { return Rows(board->LastScreen()) == blank; }, milliseconds(5000)))
        << Rows(board->LastScreen());
    for (const auto& p : board->Packets()) EXPECT_TRUE(p.value("valid", false)) << p.dump();
}

}  // namespace
}  // namespace mox
