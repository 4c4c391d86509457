// moxserver killed with SIGKILL in the middle of heavy traffic, again and again at random
// moments, and started again each time: every call ccsim saw acknowledged is in the report
// files once, and every file is sound. MOX_FAULT_KILLS sets the number of kills (a few by
// default; tests/faults/kill_run.sh runs a hundred), MOX_FAULT_SEED the random moments. The
// smallest and largest number of acknowledged calls of one run are printed with the totals.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

#include "faults/fault_support.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

int64_t Size(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

TEST(Faults, KilledUnderHeavyTrafficLosesNoAcknowledgedCall) {
    const long kills = test::EnvNumber("MOX_FAULT_KILLS", 3);
    const long seed = test::EnvNumber("MOX_FAULT_SEED", static_cast<long>(std::random_device{}()));
    std::printf("kills %ld, seed %ld\n", kills, seed);
    std::mt19937 random(static_cast<unsigned>(seed));
    // MOX_FAULT_SETTINGS adds settings lines ("Journal=off" shows what the journal prevents).
    const char* extra = std::getenv("MOX_FAULT_SETTINGS");
    test::FaultRig rig(extra ? std::string(extra) + "\n" : "");
    uint64_t sent = 0, acknowledged = 0;
    size_t replays = 0;
    std::vector<uint64_t> perKill;
    for (long k = 0; k < kills; ++k) {
        ASSERT_TRUE(rig.Start()) << rig.ServerOut();
        if (rig.ServerOut().find("written before the link starts") != std::string::npos) ++replays;
        const std::string out = rig.dir.File("moxserver" + std::to_string(rig.starts) + ".out");
        // The moment of the kill: after a random amount of drained traffic (its UI log lines).
        const int64_t at = Size(out) + std::uniform_int_distribution<int64_t>(20'000, 600'000)(random);
        auto cc = rig.Flood(0, 120, "ccsim" + std::to_string(k));
        ASSERT_TRUE(test::WaitUntil([&] { return Size(out) >= at || !cc->Running(); }, milliseconds(120000)));
        rig.server->Signal(SIGKILL);
        rig.server->Wait(milliseconds(10000));
        ASSERT_GE(cc->Wait(milliseconds(30000)), 0);
        test::FloodFigures f = test::ParseFlood(cc->Stdout());
        ASSERT_GT(f.sent, 0u) << cc->Stdout() << cc->Stderr();
        sent += f.sent;
        acknowledged += f.acknowledged;
        perKill.push_back(f.acknowledged);
    }
    // The last start writes what the journal still holds; a clean stop then closes the files.
    ASSERT_TRUE(rig.Start()) << rig.ServerOut();
    if (rig.ServerOut().find("written before the link starts") != std::string::npos) ++replays;
    rig.server->Signal(SIGTERM);
    EXPECT_EQ(rig.server->Wait(milliseconds(30000)), 0);

    const int64_t inFiles = test::AnsweredCalls(rig.Stats());
    std::sort(perKill.begin(), perKill.end());
    std::printf("calls sent %llu, acknowledged %llu (per run %llu to %llu), in the report files %lld; lost %lld; "
                "%zu starts replayed the journal\n",
                static_cast<unsigned long long>(sent), static_cast<unsigned long long>(acknowledged),
                static_cast<unsigned long long>(perKill.front()), static_cast<unsigned long long>(perKill.back()),
                static_cast<long long>(inFiles),
                static_cast<long long>(inFiles < static_cast<int64_t>(acknowledged) ? acknowledged - inFiles : 0),
                replays);
    // Every acknowledged call is there; none is there twice (only calls the CC sent can be, and
    // those the server took in but could not yet acknowledge when it was killed).
    EXPECT_GE(inFiles, static_cast<int64_t>(acknowledged));
    EXPECT_LE(inFiles, static_cast<int64_t>(sent));
    EXPECT_EQ(test::IntegrityProblems(rig.Stats(), rig.dir.File("ACD_Abn.mdb")), "");
}

}  // namespace
}  // namespace mox
