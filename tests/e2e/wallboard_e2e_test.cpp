// The wallboards end to end: the real moxserver drives two simulated boards (wbsim, a two-line
// and a one-line one) while ccsim plays the demonstration call centre; what the boards show is
// what "moxctl group" shows for their groups.
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sys/wait.h>

#include "config/config_create.h"
#include "db/database.h"
#include "support/child_process.h"
#include "support/logged_port.h"
#include "support/sim_board.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

// The figures a board's rows show, by their two-letter codes ("QL  3 AL 12" gives QL 3, AL 12).
std::map<std::string, int> BoardFigures(const nlohmann::json& screen) {
    std::map<std::string, int> out;
    if (screen.is_null()) return out;
    static const std::regex figure("([A-Z]{2}) *([0-9]+)");
    for (const auto& row : screen["rows"]) {
        std::string text = row.get<std::string>();
        for (std::sregex_iterator it(text.begin(), text.end(), figure), end; it != end; ++it)
            out[(*it)[1]] = std::stoi((*it)[2]);
    }
    return out;
}

std::string Run(const std::string& cmd) {
    std::string text;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    ::pclose(p);
    return text;
}

// The same figures from the request service, under the codes the boards use.
std::map<std::string, int> ServiceFigures(const std::string& moxPort, int group) {
    auto j = nlohmann::json::parse(Run(std::string(MOXCTL_BIN) + " --json --port " + moxPort + " group " +
                                       std::to_string(group)),
                                   nullptr, false);
    if (j.is_discarded()) return {};
    if (j.is_array() && !j.empty()) j = j[0];
    return {{"QL", j.value("callsQueued", -1)},   {"AL", j.value("agentsSignedIn", -1)},
            {"AA", j.value("agentsAvailable", -1)}, {"AN", j.value("agentsBusy", -1)},
            {"AO", j.value("agentsOutbound", -1)}};
}

TEST(WallboardsEndToEnd, BoardsShowTheFiguresTheRequestServiceShows) {
    test::TempDir dir;
    ASSERT_TRUE(CreateConfigDatabases(dir.Path(), true, false).ok);
    // Two boards on addresses of this test: Sales (group 1) on a two-line board with six live
    // figures, Support (group 2) on a one-line board with three.
    auto twoLine = test::StartSimBoard(WBSIM_BIN, dir.Path(), "127.2.0.1", 0);
    ASSERT_TRUE(twoLine);
    const uint16_t port = twoLine->port;
    auto oneLine = test::StartSimBoard(WBSIM_BIN, dir.Path(), "127.2.0.2", port, {"--lines", "1"});
    ASSERT_TRUE(oneLine);
    {
        Database db;
        ASSERT_TRUE(OpenDatabase(db, dir.File("ACDConfig.mdb"), DbAccess::ReadWrite).ok());
        // The boards show figures only: none of the demonstration's alarms or schedules.
        for (const char* t : {"ACD_VIREO_WALLBOARD", "ACD_WALLBOARD_ALARM", "ACD_WALLBOARD_SCHEDULE"})
            ASSERT_TRUE(Execute(db, std::string("DELETE FROM ") + t).ok());
        const char* insert =
            "INSERT INTO ACD_VIREO_WALLBOARD (wallboard_key, group_key, title_on, title, type, ip_address, summary, "
            "buzzar, parm_1, parm_2, parm_3, parm_4, parm_5, parm_6, active_wallboard) "
            "VALUES (?, ?, 0, '', ?, ?, 0, 0, ?, ?, ?, ?, ?, ?, 1)";
        ASSERT_TRUE(Execute(db, insert, {1, 1000, 1, std::string("127.2.0.1"), 113, 112, 110, 111, 108, 115}).ok());
        ASSERT_TRUE(Execute(db, insert, {2, 1001, 2, std::string("127.2.0.2"), 113, 112, 110, 115, 115, 115}).ok());
        CloseDatabase(db);
    }
    dir.Write("moxport.dat", std::to_string(port));
    dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n");
    test::ChildProcess server({MOXSERVER_BIN}, dir.Path(), "moxserver");
    std::string csPort = test::WaitForLoggedPort(server);
    ASSERT_FALSE(csPort.empty());
    std::string moxPort;
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            std::smatch m;
            std::string log = dir.Read("mox.log");
            if (!std::regex_search(log, m, std::regex("Request service listening on port (\\d+)"))) return false;
            moxPort = m[1];
            return true;
        },
        milliseconds(10000)));

    // Traffic for a few seconds; the agents stay signed in afterwards, so the figures hold still.
    test::ChildProcess cc({CCSIM_BIN, "--port", csPort, "--heartbeat", "1", "--config", "ACDConfig.mdb", "generate",
                           "--duration", "4", "--call-rate", "400", "--talk", "30", "--wrap", "2", "--ring", "0.5",
                           "--patience", "60", "--busy-rate", "20", "--outgoing-rate", "30", "--no-sign-out",
                           "--ack-wait", "5"},
                          dir.Path(), "ccsim");
    // While the traffic plays, the boards follow it.
    ASSERT_TRUE(test::WaitUntil([&] { return BoardFigures(twoLine->LastScreen())["AL"] > 0; }, milliseconds(10000)))
        << twoLine->process->Stdout();
    ASSERT_EQ(cc.Wait(milliseconds(30000)), 0) << cc.Stdout() << cc.Stderr();

    struct Case {
        test::SimBoard* board;
        int group;
        std::vector<std::string> codes;
    } cases[] = {{twoLine.get(), 1, {"QL", "AL", "AA", "AN", "AO"}}, {oneLine.get(), 2, {"QL", "AL", "AA"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board->address);
        std::map<std::string, int> shown, service;
        bool same = test::WaitUntil(
            [&] {
                shown = BoardFigures(c.board->LastScreen());
                service = ServiceFigures(moxPort, c.group);
                for (const auto& code : c.codes)
                    if (!shown.count(code) || shown[code] != service[code]) return false;
                return true;
            },
            milliseconds(10000));
        std::string got, want;
        for (const auto& code : c.codes) {
            got += code + "=" + (shown.count(code) ? std::to_string(shown[code]) : "?") + " ";
            want += code + "=" + std::to_string(service[code]) + " ";
        }
        EXPECT_TRUE(same) << "board: " << got << "\nservice: " << want;
        EXPECT_GT(service["AL"], 0);
        for (const auto& p : c.board->Packets()) EXPECT_TRUE(p.value("valid", false)) << p.dump();
    }
    // The send lines of both boards in the server log.
    std::string log = dir.Read("mox.log");
    EXPECT_NE(log.find("Bd:00 Sk:01 IP:127.2.0.1       Sw:U Vd:V Fs:0"), std::string::npos) << log;
    EXPECT_NE(log.find("Bd:01 Sk:02 IP:127.2.0.2       Sw:U Vd:V Fs:0"), std::string::npos);
    EXPECT_NE(log.find("send() SUCCESS on "), std::string::npos);

    server.Signal(SIGTERM);
    ASSERT_EQ(server.Wait(milliseconds(15000)), 0);
    // At the exit the boards are cleared.
    EXPECT_EQ(twoLine->LastScreen()["rows"][0].get<std::string>(), std::string(16, ' '));
    EXPECT_EQ(oneLine->LastScreen()["rows"][0].get<std::string>(), std::string(20, ' '));
}

}  // namespace
}  // namespace mox
