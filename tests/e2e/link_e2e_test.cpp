// The real moxserver against ccsim: the first request, acknowledgements exactly once, the
// list answers, the close-down at exit.
#include <csignal>
#include <gtest/gtest.h>
#include <filesystem>
#include <regex>

#include "config/config_create.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "support/child_process.h"
#include "support/logged_port.h"
#include "support/report_reader.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

// Each test gets a private directory with fresh configuration databases and an ini file, starts
// the server there and learns its port from what the server logs. The test then runs ccsim in that
// directory, with a script or generated traffic, and judges the result by exit codes, standard
// output, mox.log and the report databases. Ccsim() needs the port that SetUp finds, so it works
// only after SetUp. The directory is declared before the server, so the process object is
// destroyed first.
struct LinkEndToEnd : ::testing::Test {
    test::TempDir dir;
    std::unique_ptr<test::ChildProcess> server;
    std::string port;

    void SetUp() override {
        ASSERT_TRUE(CreateConfigDatabases(dir.Path(), true, true).ok);
        // Port 0 lets the system pick a free port for each listener, so a run cannot collide with
        // another server on the machine. The number is therefore unknown until the server logs it.
        dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n");
        server = std::make_unique<test::ChildProcess>(std::vector<std::string>{MOXSERVER_BIN}, dir.Path(), "moxserver");
        port = test::WaitForLoggedPort(*server);
        ASSERT_FALSE(port.empty());
    }
    void TearDown() override {
        // Tests that need the server's final output stop it themselves, and for them there is
        // nothing left to do here.
        if (server->Running()) {
            server->Signal(SIGTERM);
            server->Wait(milliseconds(15000));
        }
    }
    // `args` holds the subcommand and its options. It may begin with further general options, such
    // as --unnumbered, because the common ones are put in front of it.
    std::vector<std::string> Ccsim(std::vector<std::string> args) {
        std::vector<std::string> argv = {CCSIM_BIN, "--port", port, "--heartbeat", "1"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
};

TEST_F(LinkEndToEnd, EveryNumberedRecordIsAcknowledgedOnceAndExitClosesTheLinkDown) {
    // The long delay at the end keeps ccsim connected, so the server is told to stop while the
    // link is still up and has a peer to send its close-down to.
    dir.Write("cc.script",
              "signin\n"
              "14,101,3\n"
              "15,101,0\n"
              "12,102,7\n"
              "raw 46,bad record\n"
              "raw 1,-1,5/6/2002,12:00:00,101,1,1,2101\n"
              "wait-acks 5000\n"
              "delay 20000\n");
    test::ChildProcess cc(Ccsim({"script", "cc.script"}), dir.Path(), "ccsim");
    // The complaint about the malformed record shows that the server has read that far into the
    // script. Signalling before it appears could end the server with the records still unread.
    ASSERT_TRUE(test::WaitUntil([&] { return dir.Read("mox.log").find("Bad Packet: Event Type: 46") != std::string::npos; },
                                milliseconds(10000)));
    server->Signal(SIGTERM);
    EXPECT_EQ(server->Wait(milliseconds(15000)), 0);
    EXPECT_EQ(cc.Wait(milliseconds(15000)), 0) << cc.Stdout();
    EXPECT_NE(cc.Stdout().find("the server closed the link down (RM=6)"), std::string::npos) << cc.Stdout();
    EXPECT_NE(cc.Stdout().find("every numbered record was acknowledged exactly once"), std::string::npos);
    std::string log = dir.Read("mox.log");
    EXPECT_NE(log.find("PXU LINK UP (RE-BOOT):"), std::string::npos);
    EXPECT_NE(log.find("RM_CLOSE_DOWN SENT:"), std::string::npos);
    EXPECT_LT(log.find("RM_CLOSE_DOWN SENT:"), log.find("MOXServer shutting down"));
    std::string out = server->Stdout();
    EXPECT_NE(out.find("RequestMessages[ RM_REBOOT ] sent to the CC"), std::string::npos);
    EXPECT_NE(out.find("Ardenvale ZTL 2.5.060 [Cmp: "), std::string::npos);
    EXPECT_NE(out.find("RequestMessages[ RM_CLOSE_DOWN ] sent to the CC"), std::string::npos);
}

TEST_F(LinkEndToEnd, ANumberedReconnectionIsResynchronisedAndAnUnnumberedOneRebooted) {
    // Waiting for the acknowledgements before the drop leaves nothing outstanding, so this case
    // covers the reconnection alone. Records lost in flight have their own test below.
    dir.Write("numbered.script", "signin\nwait-acks 5000\ndrop\n14,101,3\nwait-acks 5000\n");
    test::ChildProcess numbered(Ccsim({"script", "numbered.script"}), dir.Path(), "numbered");
    EXPECT_EQ(numbered.Wait(milliseconds(15000)), 0) << numbered.Stdout();
    std::string log = dir.Read("mox.log");
    EXPECT_NE(log.find("PXU LINK UP (RE-SYNCH):"), std::string::npos) << log;

    // The server is still in numbered mode and answers RM=5; then the unnumbered record turns
    // numbered mode off, so the drop signs the agents out and the reconnection gets RM=0,
    // after which ccsim signs them in again.
    dir.Write("plain.script", "1,101,1,1,2101\ndelay 300\ndrop\ndelay 300\n");
    test::ChildProcess plain(Ccsim({"--unnumbered", "-v", "script", "plain.script"}), dir.Path(), "plain");
    EXPECT_EQ(plain.Wait(milliseconds(15000)), 0) << plain.Stdout();
    std::string out = plain.Stdout();
    size_t resynch = out.find("< RM=5");
    size_t reboot = out.find("< RM=0");
    ASSERT_NE(resynch, std::string::npos) << out;
    ASSERT_NE(reboot, std::string::npos) << out;
    EXPECT_LT(resynch, reboot);
    // The search starts at the reboot request because the script itself sends the same sign-in
    // before the drop, and that earlier copy would otherwise match.
    EXPECT_NE(out.find(",101,1,1,2101", reboot), std::string::npos) << out;
}

// Counts overlapping matches too, since each search resumes one character after the last hit: "aa"
// occurs twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Two calls queued and abandoned; the server handles the four records, but the link fails
// before their acknowledgements reach the CC, which sends all four again after RM=5. Each call
// is accounted once.
TEST_F(LinkEndToEnd, RecordsSentAgainAfterANumberedReconnectionAreHandledOnce) {
    // The pause gives the server time to handle all four records before the drop. If the link went
    // down sooner, the repeated records would be new to the server and would not be reported as
    // ignored.
    dir.Write("cc.script",
              "signin\n"
              "wait-acks 5000\n"
              "mute\n"
              "3,1,201,0,1,0,01610000001\n"
              "7,1\n"
              "3,2,202,0,1,0,01610000002\n"
              "7,2\n"
              "pause 2500\n"
              "drop\n"
              "wait-acks 5000\n");
    test::ChildProcess cc(Ccsim({"script", "cc.script"}), dir.Path(), "ccsim");
    EXPECT_EQ(cc.Wait(milliseconds(20000)), 0) << cc.Stdout();
    EXPECT_NE(cc.Stdout().find("every numbered record was acknowledged exactly once"), std::string::npos) << cc.Stdout();
    EXPECT_NE(dir.Read("mox.log").find("PXU LINK UP (RE-SYNCH):"), std::string::npos);
    // Every record ccsim had acknowledged is drained by the exit at the latest.
    server->Signal(SIGTERM);
    EXPECT_EQ(server->Wait(milliseconds(15000)), 0);
    std::string out = server->Stdout();
    // Four records are sent again, so at least four must be ignored. The abandon count is exact: a
    // repeat handled as new would raise it above two.
    EXPECT_GE(Occurrences(out, "- Ack'd but ignored"), 4u) << out << cc.Stdout();
    EXPECT_EQ(Occurrences(out, "Call Info( ABANDONCALL ) > "), 2u) << out << cc.Stdout();
    std::tm now = LocalTm(std::time(nullptr));
    // tm_year counts from 1900 and tm_mon from 0, so the values 102 and 4 give
    // stats/2002/05/D0502.MDB.
    const std::string daily = Format("%s/stats/%04d/%02d/D%02d%02d.MDB", dir.Path().c_str(), now.tm_year + 1900,
                                     now.tm_mon + 1, now.tm_mon + 1, (now.tm_year + 1900) % 100);
    // Summing per line exposes double accounting however the rows are split: a call counted twice
    // would give 2 for its line.
    auto lines = test::QueryRows(daily, "SELECT lineNumber, SUM(abandonCall) FROM [Line Report] WHERE abandonCall > 0 "
                                        "GROUP BY lineNumber ORDER BY lineNumber");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][0].AsInt(), 201);
    EXPECT_EQ(lines[0][1].AsInt(), 1);
    EXPECT_EQ(lines[1][0].AsInt(), 202);
    EXPECT_EQ(lines[1][1].AsInt(), 1);
    EXPECT_EQ(test::QueryValue(dir.File("ACD_Abn.mdb"), "SELECT count(*) FROM [Abandon Report]").AsInt(), 2);
}

TEST_F(LinkEndToEnd, GeneratedTrafficIsAcknowledgedAndTheRawDataLogKeepsIt) {
    test::ChildProcess cc(Ccsim({"generate", "--duration", "3", "--call-rate", "600", "--talk", "1", "--wrap", "0.5",
                                 "--ring", "0.2", "--busy-rate", "120", "--busy-time", "0.5", "--ack-wait", "5"}),
                          dir.Path(), "ccsim");
    EXPECT_EQ(cc.Wait(milliseconds(20000)), 0) << cc.Stdout();
    EXPECT_NE(cc.Stdout().find("every numbered record was acknowledged exactly once"), std::string::npos) << cc.Stdout();
    std::smatch m;
    // The match results point into the searched string, so the output is kept in a named variable
    // that outlives them.
    std::string out = cc.Stdout();
    ASSERT_TRUE(std::regex_search(out, m, std::regex("(\\d+) records sent")));
    EXPECT_GT(std::stoi(m[1]), 60);
    // One raw data log, named after the server's start, holding the sign-ins.
    std::string raw;
    // The whole file name must be ten digits and ".log", which leaves out mox.log. If no file
    // fits, `raw` stays empty and the sign-in check below fails.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        if (std::regex_match(e.path().filename().string(), std::regex("\\d{10}\\.log"))) raw = dir.Read(e.path().filename());
    EXPECT_NE(raw.find(",101,1,1,2101"), std::string::npos);
    EXPECT_EQ(raw.find("CCHB"), std::string::npos);
}

}  // namespace
}  // namespace mox
