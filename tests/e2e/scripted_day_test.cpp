// A scripted day through ccsim into the real moxserver, read back from the report files: the
// figures of every call in the hour it ended, across an hour change of the CC's clock; the
// same day carried on across a restart of the server; a CC that drops the link mid-call and
// comes back, numbered and unnumbered.
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <regex>
#include <set>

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

// The demonstration configuration: agent 101 works in group 1, 102 in groups 1 and 2, 103 in
// groups 1 and 3; lines 201.. belong to group 1, 211.. to group 2, 221.. to group 3.
constexpr const char* kSignIns =
    "1,101,1,1,2101\n"
    "1,102,2,1,2102\n"
    "1,103,3,1,2103\n"
    "wait-acks 5000\n";
constexpr const char* kSignOuts =
    "2,101,1\n"
    "2,102,2\n"
    "2,103,3\n"
    "wait-acks 5000\n";

// A call queued on `line` of `group`, presented to and answered by `agent`, talked for a second,
// released and wrapped up.
std::string AnsweredCall(int id, int line, int group, int agent) {
    return Format("3,%d,%d,0,%d,0,0161000%04d\n"
                  "4,%d,0,T,1,%d,%d,0,0161000%04d\n"
                  "5,%d,%d,%d,0\n"
                  "delay 1000\n"
                  "6,%d,%d,0\n"
                  "16,%d,0\n",
                  id, line, group, id, id, line, group, id, id, agent, 2000 + agent, id, agent, agent);
}

// The morning: a call answered in group 1, one abandoned in group 2 after half a second in the
// queue, an outgoing call of agent 103 on line 221 (longer than the second below which an
// outgoing call counts for nothing), a busy period of agent 102.
std::string Morning() {
    return AnsweredCall(1, 201, 1, 101) +
           "3,2,211,0,2,0,01610000002\n"
           "delay 500\n"
           "7,2\n"
           "9,3,103,0,1,221,3\n"
           "delay 2500\n"
           "6,3,103,0\n"
           "14,102,3\n"
           "delay 500\n"
           "15,102,0\n"
           "wait-acks 5000\n";
}
// The next hour: a call answered in each of groups 1 and 2.
std::string NextHour() { return AnsweredCall(4, 202, 1, 101) + AnsweredCall(5, 212, 2, 102) + "wait-acks 5000\n"; }

struct Server {
    const test::TempDir& dir;
    std::unique_ptr<test::ChildProcess> process;
    std::string port;

    Server(const test::TempDir& d, const std::string& name) : dir(d) {
        process = std::make_unique<test::ChildProcess>(std::vector<std::string>{MOXSERVER_BIN}, dir.Path(), name);
        port = test::WaitForLoggedPort(*process);
        EXPECT_FALSE(port.empty());
    }
    void Play(const std::string& script, const std::string& name, std::vector<std::string> options = {}) {
        dir.Write(name + ".script", script);
        std::vector<std::string> argv = {CCSIM_BIN, "--port", port, "--heartbeat", "1"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"script", name + ".script"});
        test::ChildProcess cc(argv, dir.Path(), name);
        ASSERT_EQ(cc.Wait(milliseconds(30000)), 0) << cc.Stdout() << cc.Stderr();
    }
    // Waits for the drain to show `signOuts` last sign-outs, then stops the server as the
    // administrator does.
    void Stop(size_t signOuts = 3) {
        ASSERT_TRUE(test::WaitUntil(
            [&] {
                std::string out = process->Stdout();
                size_t n = 0;
                for (size_t at = out.find("Call Info( AGENT_LAST_SIGN_OUT )"); at != std::string::npos;
                     at = out.find("Call Info( AGENT_LAST_SIGN_OUT )", at + 1))
                    ++n;
                return n >= signOuts;
            },
            milliseconds(10000)));
        process->Signal(SIGTERM);
        ASSERT_EQ(process->Wait(milliseconds(15000)), 0);
        EXPECT_EQ(process->Stdout().find("FAILED!"), std::string::npos) << process->Stdout();
    }
};

std::string ReportFile(const test::TempDir& dir, char kind, std::time_t t) {
    return dir.Path() + "/stats/" + FormatLocalTime(t, "%Y/%m") + "/" + kind + FormatLocalTime(t, "%m%y") + ".MDB";
}

// Figures of the rows of the files for the times given, summed by key (the first column).
using Sums = std::map<std::string, std::vector<int64_t>>;
Sums SumRows(const test::TempDir& dir, char kind, std::initializer_list<std::time_t> times, const std::string& sql) {
    std::set<std::string> paths;
    for (std::time_t t : times) paths.insert(ReportFile(dir, kind, t));
    Sums sums;
    for (const auto& path : paths)
        for (const auto& row : test::QueryRows(path, sql)) {
            auto& s = sums[row[0].AsText().empty() ? std::to_string(row[0].AsInt()) : row[0].AsText()];
            s.resize(row.size() - 1);
            for (size_t i = 1; i < row.size(); ++i) s[i - 1] += row[i].AsInt();
        }
    return sums;
}

// "[state]" and "MOX Last Exit=<seconds>" as the server writes them.
std::time_t LastExit(const test::TempDir& dir) {
    std::string text = dir.Read("moxstate.ini");
    size_t at = text.find("MOX Last Exit");
    if (at == std::string::npos) return 0;
    at = text.find('=', at);
    return at == std::string::npos ? 0 : static_cast<std::time_t>(std::atoll(text.c_str() + at + 1));
}

// How far the CC's clock runs ahead of this machine's in a run: to five minutes past the next
// full hour, so that the records of a run of a few minutes fall into the hours the test says,
// wherever the machine's clock stands. The server follows the CC's clock.
std::time_t CcClockAhead() {
    const std::time_t now = std::time(nullptr);
    std::tm t = LocalTm(now);
    t.tm_hour += 1;
    t.tm_min = 5;
    t.tm_sec = 0;
    t.tm_isdst = -1;
    return FromLocalTm(t) - now;
}
// The CC's clock now.
std::time_t CcNow(std::time_t ahead) { return std::time(nullptr) + ahead; }
std::vector<std::string> CcClockOption(std::time_t ahead, std::vector<std::string> more = {}) {
    more.insert(more.begin(), {"--clock-offset", std::to_string(static_cast<long long>(ahead))});
    return more;
}

TEST(ScriptedDay, EveryCallIsInTheRowsOfTheHourItEndedAndInTheDay) {
    test::TempDir dir;
    ASSERT_TRUE(CreateConfigDatabases(dir.Path(), true, false).ok);
    dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n");
    const std::time_t ahead = CcClockAhead();
    const std::time_t morning = CcNow(ahead);  // five past an hour on the CC's clock
    // The CC's clock moves on to a minute past the next full hour.
    const std::time_t jump = 3600 - 5 * 60 + 60;
    const std::time_t later = morning + jump;
    Server server(dir, "moxserver");
    ASSERT_FALSE(server.port.empty());
    server.Play(std::string(kSignIns) + Morning() + Format("clock +%lld\n", static_cast<long long>(jump)) + NextHour() +
                    kSignOuts,
                "day", CcClockOption(ahead));
    server.Stop();

    const std::string hour1 = FormatLocalTime(morning, "%Y-%m-%d %H:00:00");
    const std::string hour2 = FormatLocalTime(later, "%Y-%m-%d %H:00:00");
    auto lines = SumRows(dir, 'H', {morning, later},
                         "SELECT datetime || ' ' || lineNumber, inCall, noCallAnswer, abandonCall, noOutCall "
                         "FROM [Line Report] WHERE inCall + noOutCall > 0");
    Sums expected = {
        {hour1 + " 201", {1, 1, 0, 0}},
        {hour1 + " 211", {1, 0, 1, 0}},
        // The outgoing call is on its own configured line's row.
        {hour1 + " 221", {0, 0, 0, 1}},
        {hour2 + " 202", {1, 1, 0, 0}},
        {hour2 + " 212", {1, 1, 0, 0}},
    };
    EXPECT_EQ(lines, expected);

    // The day, by group: incoming, answered, abandoned and outgoing calls.
    auto groups = SumRows(dir, 'D', {morning, later},
                          "SELECT groupNumber, inCall, noCallAnswer, noAbandonCall, noOutgoingCall FROM [Summary Report] "
                          "WHERE inCall + noOutgoingCall > 0");
    EXPECT_EQ(groups, (Sums{{"1", {2, 2, 0, 0}}, {"2", {2, 1, 1, 0}}, {"3", {0, 0, 0, 1}}}));

    // Agent 101 answered a call in each hour; 102 one in the second, after a busy period.
    auto agents = SumRows(dir, 'H', {morning, later},
                          "SELECT datetime || ' ' || agentNum, noCallAnswer FROM [Agent Report] "
                          "WHERE agentNum IN (101, 102) AND noCallAnswer > 0");
    EXPECT_EQ(agents, (Sums{{hour1 + " 101", {1}}, {hour2 + " 101", {1}}, {hour2 + " 102", {1}}}));
    // The server kept the report clock of the CC's later hour as its last-exit time.
    EXPECT_GE(LastExit(dir), later);
}

TEST(ScriptedDay, ARestartInTheMiddleCarriesTheDayOn) {
    test::TempDir dir;
    ASSERT_TRUE(CreateConfigDatabases(dir.Path(), true, false).ok);
    dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n");
    const std::time_t ahead = CcClockAhead();
    const std::time_t start = CcNow(ahead);
    {
        Server first(dir, "first");
        ASSERT_FALSE(first.port.empty());
        first.Play(std::string(kSignIns) + Morning() + kSignOuts, "morning", CcClockOption(ahead));
        first.Stop();
    }
    const std::time_t lastExit = LastExit(dir);
    EXPECT_GE(lastExit, start);
    EXPECT_LE(lastExit, CcNow(ahead));

    Server second(dir, "second");
    ASSERT_FALSE(second.port.empty());
    // The report clock starts where the last run left it.
    EXPECT_NE(dir.Read("mox.log").rfind("MOXServer starting on " + FormatLocalTime(lastExit, "%y/%m/%d %H:%M")),
              std::string::npos)
        << dir.Read("mox.log");
    second.Play(std::string(kSignIns) + NextHour() + kSignOuts, "afternoon", CcClockOption(ahead));
    second.Stop();

    // Both runs' calls in the same rows: nothing lost, nothing counted twice.
    const std::time_t end = CcNow(ahead);
    auto groups = SumRows(dir, 'D', {start, end},
                          "SELECT groupNumber, inCall, noCallAnswer, noAbandonCall, noOutgoingCall FROM [Summary Report] "
                          "WHERE inCall + noOutgoingCall > 0");
    EXPECT_EQ(groups, (Sums{{"1", {2, 2, 0, 0}}, {"2", {2, 1, 1, 0}}, {"3", {0, 0, 0, 1}}}));
}

// The CC drops the link in the middle of a call and comes back. In numbered mode the server
// keeps the call and the sign-ins, and the call ends in the reports as if nothing had happened;
// without numbers it signs the agents out at the drop and forgets the call in progress, whose
// end then means nothing, and the CC signs its agents in again.
struct DropCase {
    bool numbered;
    int64_t answered;        // group 1's answered calls in the day
    int64_t signInPeriods;   // agent 101's rows in the Detail Agent Report
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << (c.numbered ? "numbered" : "unnumbered"); }

class CcDrop : public testing::TestWithParam<DropCase> {};

TEST_P(CcDrop, TheReportsCarryOnAsTheModeSays) {
    const DropCase& c = GetParam();
    test::TempDir dir;
    ASSERT_TRUE(CreateConfigDatabases(dir.Path(), true, false).ok);
    dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n");
    const std::time_t ahead = CcClockAhead();
    const std::time_t start = CcNow(ahead);
    Server server(dir, "moxserver");
    ASSERT_FALSE(server.port.empty());
    server.Play(std::string(kSignIns) +
                    "3,1,201,0,1,0,01610000001\n"
                    "4,1,0,T,1,201,1,0,01610000001\n"
                    "5,1,101,2101,0\n"
                    "delay 500\n"
                    "wait-acks 5000\n"
                    // A sign-in period is keyed by its start second: the agents' sign-in
                    // again after an unnumbered drop must fall in a later second.
                    "delay 1100\n"
                    "drop\n"
                    "delay 500\n"
                    "6,1,101,0\n"
                    "16,101,0\n"
                    "delay 300\n" +
                    kSignOuts,
                "cc", CcClockOption(ahead, c.numbered ? std::vector<std::string>{} : std::vector<std::string>{"--unnumbered"}));
    // Unnumbered, the drop signed the three agents out as well.
    server.Stop(c.numbered ? 3 : 6);
    const std::string log = dir.Read("mox.log");
    EXPECT_NE(log.find(c.numbered ? "PXU LINK UP (RE-SYNCH):" : "PXU LINK UP (RE-BOOT):", log.find("PXU LINK DOWN")),
              std::string::npos)
        << log;
    EXPECT_EQ(test::QueryValue(ReportFile(dir, 'D', start),
                               "SELECT total(noCallAnswer) FROM [Summary Report] WHERE groupNumber = 1")
                  .AsInt(),
              c.answered);
    EXPECT_EQ(test::QueryValue(ReportFile(dir, 'D', start),
                               "SELECT count(*) FROM [Detail Agent Report] WHERE agentNum = 101 AND datetimeEnd IS NOT NULL")
                  .AsInt(),
              c.signInPeriods);
}

INSTANTIATE_TEST_SUITE_P(Modes, CcDrop,
                         testing::Values(DropCase{true, 1, 1}, DropCase{false, 0, 2}),
                         [](const testing::TestParamInfo<DropCase>& i) { return i.param.numbered ? "Numbered" : "Unnumbered"; });

}  // namespace
}  // namespace mox
