// moxserver stopped with SIGTERM while a long backlog waits for the report files: the exit
// does not write it, it leaves it in the journal, and the next start writes it. Every call
// ccsim saw acknowledged is then in the report files exactly once.
#include <csignal>
#include <gtest/gtest.h>

#include "db/database.h"
#include "faults/fault_support.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

// The day's report file under `stats` (stats/YYYY/MM/DMMYY.MDB), or "" when there is none.
std::string DailyFile(const std::string& stats) {
    std::vector<std::string> files;
    test::ReportFiles(stats, files);
    for (const std::string& path : files)
        if (path[path.find_last_of('/') + 1] == 'D') return path;
    return "";
}

TEST(Faults, AStopBehindALongBacklogLeavesItToTheNextStart) {
    test::FaultRig rig;
    ASSERT_TRUE(rig.Start()) << rig.ServerOut();
    // The drain is held up whatever the machine's speed: another connection holds the day's
    // file's write lock, so no pass commits while ccsim's calls are journalled and acknowledged.
    const std::string daily = DailyFile(rig.Stats());
    ASSERT_FALSE(daily.empty()) << "the server opened the day's file at its start";
    Database holder;
    ASSERT_TRUE(OpenDatabase(holder, daily, DbAccess::ReadWrite).ok());
    ASSERT_TRUE(Execute(holder, "BEGIN EXCLUSIVE").ok());

    constexpr int kCalls = 20000;
    test::ChildProcess cc({CCSIM_BIN, "--port", rig.port, "--config", "ACDConfig.mdb", "--batch", "65536",
                           "--ack-wait", "120", "flood", "--kind", "calls", "--records", std::to_string(kCalls),
                           "--window", "20000", "--report", "1"},
                          rig.dir.Path(), "ccsim");
    ASSERT_EQ(cc.Wait(milliseconds(240000)), 0) << cc.Stdout() << cc.Stderr();
    const test::FloodFigures f = test::ParseFlood(cc.Stdout());
    ASSERT_EQ(f.sent, static_cast<uint64_t>(kCalls)) << cc.Stdout();
    ASSERT_EQ(f.acknowledged, f.sent) << cc.Stdout();

    // The stop does not wait for files it cannot write.
    rig.server->Signal(SIGTERM);
    ASSERT_EQ(rig.server->Wait(milliseconds(60000)), 0) << rig.ServerOut();
    EXPECT_NE(rig.dir.Read("mox.log").find("MOXServer shutting down"), std::string::npos);
    ASSERT_TRUE(Execute(holder, "ROLLBACK").ok());
    CloseDatabase(holder);

    ASSERT_TRUE(rig.Start()) << rig.ServerOut();
    EXPECT_NE(rig.ServerOut().find("written before the link starts"), std::string::npos)
        << "the backlog was left in the journal for this start";
    rig.server->Signal(SIGTERM);
    ASSERT_EQ(rig.server->Wait(milliseconds(60000)), 0) << rig.ServerOut();

    EXPECT_EQ(test::AnsweredCalls(rig.Stats()), kCalls);
    EXPECT_EQ(test::IntegrityProblems(rig.Stats(), rig.dir.File("ACD_Abn.mdb")), "");
}

}  // namespace
}  // namespace mox
