// The wallboard requests 24 to 35 end to end: moxctl against the real moxserver, with two
// simulated boards (wbsim) whose screens are read back: a message sent to a group, the refusals
// and use counts, an alarm that scrolls its message on the two-line board and makes the figure
// blink on the one-line board while it holds, and a board set up anew with a title.
#include <csignal>
#include <gtest/gtest.h>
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

struct Outcome {
    int status = -1;
    std::string out;
};

struct Ctl {
    std::string port;
    Outcome operator()(const std::string& args) const {
        Outcome o;
        FILE* p = ::popen((std::string(MOXCTL_BIN) + " --port " + port + " " + args + " 2>&1").c_str(), "r");
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
        int st = ::pclose(p);
        o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return o;
    }
};

// Whether any packet of the board since `from` satisfies `pred`.
template <class Pred>
bool AnyPacketSince(const test::SimBoard& board, size_t from, Pred pred) {
    std::vector<nlohmann::json> packets = board.Packets();
    for (size_t i = from; i < packets.size(); ++i)
        if (pred(packets[i])) return true;
    return false;
}

std::string Message(const nlohmann::json& p) { return p.value("message", nlohmann::json()).is_string() ? p["message"].get<std::string>() : ""; }

TEST(WallboardRequestsEndToEnd, MessagesAlarmsAndBoardSettingThroughMoxctl) {
    test::TempDir dir;
    ASSERT_TRUE(CreateConfigDatabases(dir.Path(), true, false).ok);
    auto twoLine = test::StartSimBoard(WBSIM_BIN, dir.Path(), "127.2.3.1", 0);
    ASSERT_TRUE(twoLine);
    auto oneLine = test::StartSimBoard(WBSIM_BIN, dir.Path(), "127.2.3.2", twoLine->port, {"--lines", "1"});
    ASSERT_TRUE(oneLine);
    {
        // Sales (group 1) on both boards; no messages, alarms or schedules but the test's own.
        Database db;
        ASSERT_TRUE(OpenDatabase(db, dir.File("ACDConfig.mdb"), DbAccess::ReadWrite).ok());
        for (const char* t : {"ACD_VIREO_WALLBOARD", "ACD_WALLBOARD_MESSAGE", "ACD_WALLBOARD_ALARM", "ACD_WALLBOARD_SCHEDULE"})
            ASSERT_TRUE(Execute(db, std::string("DELETE FROM ") + t).ok());
        const char* insert =
            "INSERT INTO ACD_VIREO_WALLBOARD (wallboard_key, group_key, title_on, title, type, ip_address, summary, "
            "buzzar, parm_1, parm_2, parm_3, parm_4, parm_5, parm_6, active_wallboard) "
            "VALUES (?, 1000, 0, '', ?, ?, 0, 0, 113, 112, 110, 111, 108, 115, 1)";
        ASSERT_TRUE(Execute(db, insert, {1, 1, std::string("127.2.3.1")}).ok());
        ASSERT_TRUE(Execute(db, insert, {2, 2, std::string("127.2.3.2")}).ok());
        CloseDatabase(db);
    }
    dir.Write("moxport.dat", std::to_string(twoLine->port));
    dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n");
    test::ChildProcess server({MOXSERVER_BIN}, dir.Path(), "moxserver");
    std::string csPort = test::WaitForLoggedPort(server);
    ASSERT_FALSE(csPort.empty());
    Ctl ctl;
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            std::smatch m;
            std::string log = dir.Read("mox.log");
            if (!std::regex_search(log, m, std::regex("Request service listening on port (\\d+)"))) return false;
            ctl.port = m[1];
            return true;
        },
        milliseconds(10000)));

    // A message stored and sent to group 1: the two-line board scrolls it with its figure filled.
    Outcome o = ctl("message add 7 'Hello, (QL) waiting'");
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(o.out, "Message 7 stored\n");
    size_t from = twoLine->Packets().size();
    o = ctl("--json message send 7 --group 1");
    ASSERT_EQ(o.status, 0) << o.out;
    auto j = nlohmann::json::parse(o.out);
    EXPECT_EQ(j["name"], "SendMsg");
    EXPECT_EQ(j["success"], true);
    EXPECT_TRUE(test::WaitUntil(
        [&] { return AnyPacketSince(*twoLine, from, [](const auto& p) { return Message(p).rfind("Hello,  0  waiting", 0) == 0; }); },
        milliseconds(10000)))
        << twoLine->process->Stdout();
    // No board of group 3: refused.
    o = ctl("message send 7 --group 3");
    EXPECT_EQ(o.status, 1) << o.out;
    EXPECT_NE(o.out.find("SendMsg: failure"), std::string::npos) << o.out;

    // Use counts: a schedule naming the message keeps it; once the schedule is gone it can go.
    ASSERT_EQ(ctl("schedule add 1 --at 23:59 --day daily --group 1 --message 7").status, 0);
    o = ctl("message delete 7");
    EXPECT_EQ(o.status, 1) << o.out;
    EXPECT_NE(o.out.find("in use"), std::string::npos) << o.out;
    EXPECT_EQ(ctl("schedule delete 1").status, 0);
    EXPECT_EQ(ctl("message delete 7").status, 0);
    EXPECT_EQ(ctl("message send 7").status, 1);
    EXPECT_EQ(ctl("message edit 7 x").status, 1);
    // Refusals that never reach the server.
    EXPECT_EQ(ctl("message add 32 x").status, 64);
    EXPECT_EQ(ctl("alarm add 1 --threshold 1 --figure XX").status, 64);
    EXPECT_EQ(ctl("alarm delete 9").status, 1);

    // Agents sign in to Sales: an alarm on signed-in agents holds. The two-line board scrolls the
    // alarm's message again and again; the one-line board shows the figure blinking.
    test::ChildProcess cc({CCSIM_BIN, "--port", csPort, "--config", "ACDConfig.mdb", "generate", "--duration", "2",
                           "--call-rate", "1", "--no-sign-out"},
                          dir.Path(), "ccsim");
    ASSERT_EQ(cc.Wait(milliseconds(30000)), 0) << cc.Stderr();
    ASSERT_EQ(ctl("message add 8 'Sales: (AL) in'").status, 0);
    ASSERT_EQ(ctl("alarm add 2 --group 1 --figure AL --when ge --threshold 1 --message 8").status, 0);
    ASSERT_EQ(ctl("alarm add 3 --group 1 --figure AL --when ge --threshold 1").status, 0);
    from = twoLine->Packets().size();
    int shown = 0;
    EXPECT_TRUE(test::WaitUntil(
        [&] {
            shown = 0;
            std::vector<nlohmann::json> packets = twoLine->Packets();
            for (size_t i = from; i < packets.size(); ++i)
                if (Message(packets[i]).rfind("Sales:", 0) == 0) ++shown;
            return shown >= 2;
        },
        milliseconds(40000)))
        << "the alarm message was shown " << shown << " times";
    EXPECT_TRUE(test::WaitUntil(
        [&] {
            nlohmann::json s = oneLine->LastScreen();
            return !s.is_null() && s["blink"][0].get<std::string>().find('1') != std::string::npos &&
                   s["rows"][0].get<std::string>().find("AL") != std::string::npos;
        },
        milliseconds(10000)))
        << oneLine->LastScreen().dump();
    // The alarm edited to a threshold it cannot reach ends: the figure stops blinking.
    ASSERT_EQ(ctl("alarm edit 3 --figure AL --when ge --threshold 99").status, 0);
    EXPECT_TRUE(test::WaitUntil(
        [&] {
            nlohmann::json s = oneLine->LastScreen();
            return !s.is_null() && s["blink"][0].get<std::string>().find('1') == std::string::npos;
        },
        milliseconds(10000)))
        << oneLine->LastScreen().dump();
    ASSERT_EQ(ctl("alarm delete 2").status, 0);

    // The two-line board set up anew with a title over three figures.
    o = ctl("wallboard set 0 --type 1 --group 1 --address 127.2.3.1 --title 'Sales Desk' --figures QL,AL,AA");
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_TRUE(test::WaitUntil(
        [&] {
            nlohmann::json s = twoLine->LastScreen();
            return !s.is_null() && s["rows"][0].get<std::string>() == "   Sales Desk   " &&
                   s["rows"][1].get<std::string>().rfind("QL", 0) == 0;
        },
        milliseconds(30000)))
        << twoLine->LastScreen().dump();
    // Switched off, it receives nothing more.
    ASSERT_EQ(ctl("wallboard set 0 --off").status, 0);

    server.Signal(SIGTERM);
    ASSERT_EQ(server.Wait(milliseconds(15000)), 0);
    for (const auto& p : twoLine->Packets()) EXPECT_TRUE(p.value("valid", false)) << p.dump();
    for (const auto& p : oneLine->Packets()) EXPECT_TRUE(p.value("valid", false)) << p.dump();
}

}  // namespace
}  // namespace mox
