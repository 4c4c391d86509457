// moxserver stopped with SIGTERM while a long backlog waits for the report files: the exit
// does not write it all, it leaves it in the journal, and the next start writes it. Every call
// ccsim saw acknowledged is then in the report files exactly once.
#include <csignal>
#include <gtest/gtest.h>

#include "faults/fault_support.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

TEST(Faults, AStopBehindALongBacklogLeavesItToTheNextStart) {
    // A bound well above what the exit still writes (the pass that is running and one more, at
    // most 10,000 records each), so that the stop leaves records behind.
    test::FaultRig rig("Pending Limit=50000\n");
    ASSERT_TRUE(rig.Start()) << rig.ServerOut();
    // Whole calls as fast as the link takes them, far more than the drain writes meanwhile;
    // ccsim ends once every one is acknowledged.
    constexpr int kCalls = 50000;
    test::ChildProcess cc({CCSIM_BIN, "--port", rig.port, "--config", "ACDConfig.mdb", "--batch", "65536",
                           "--ack-wait", "120", "flood", "--kind", "calls", "--records", std::to_string(kCalls),
                           "--window", "20000", "--report", "1"},
                          rig.dir.Path(), "ccsim");
    ASSERT_EQ(cc.Wait(milliseconds(240000)), 0) << cc.Stdout() << cc.Stderr();
    const test::FloodFigures f = test::ParseFlood(cc.Stdout());
    ASSERT_EQ(f.sent, static_cast<uint64_t>(kCalls)) << cc.Stdout();
    ASSERT_EQ(f.acknowledged, f.sent) << cc.Stdout();
    EXPECT_NE(rig.ServerOut().find("Pending Limit reached: "), std::string::npos);

    rig.server->Signal(SIGTERM);
    ASSERT_EQ(rig.server->Wait(milliseconds(60000)), 0) << rig.ServerOut();
    EXPECT_NE(rig.dir.Read("mox.log").find("MOXServer shutting down"), std::string::npos);

    ASSERT_TRUE(rig.Start()) << rig.ServerOut();
    EXPECT_NE(rig.ServerOut().find("written before the link starts"), std::string::npos)
        << "the exit wrote the whole backlog";
    rig.server->Signal(SIGTERM);
    ASSERT_EQ(rig.server->Wait(milliseconds(60000)), 0) << rig.ServerOut();

    EXPECT_EQ(test::AnsweredCalls(rig.Stats()), kCalls);
    EXPECT_EQ(test::IntegrityProblems(rig.Stats(), rig.dir.File("ACD_Abn.mdb")), "");
}

}  // namespace
}  // namespace mox
