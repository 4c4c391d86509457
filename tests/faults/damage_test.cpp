// Report files damaged under the running server, and a report directory that runs full: the
// server notices at its next pass, says so, and goes on writing; what it acknowledged stays.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db/cursor.h"
#include "faults/fault_support.h"
#include "platform/clock.h"
#include "platform/file.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

std::string DailyPath(const test::FaultRig& rig) {
    const std::time_t now = std::time(nullptr);
    return rig.Stats() + "/" + FormatLocalTime(now, "%Y/%m") + "/D" + FormatLocalTime(now, "%m%y") + ".MDB";
}

struct Damage {
    const char* name;
    void (*apply)(const std::string& path);
    const char* reason;
    bool keepsEverything;  // the server's open copy still holds all the file held
};

const Damage kDamages[] = {
    {"deleted", [](const std::string& p) { ::unlink(p.c_str()); }, "the file was deleted", true},
    {"truncated", [](const std::string& p) { (void)!::truncate(p.c_str(), 0); }, "the file was cut from", false},
    // The header check or the engine (whichever meets the damage first) gives the reason.
    {"overwritten",
     [](const std::string& p) {
         // As a copy of something else over it would: every byte, the length kept.
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f << std::string(static_cast<size_t>(FileSize(p)), 'x');
     },
     " is damaged (", false},
};

class DamagedWhileRunning : public testing::TestWithParam<Damage> {};

TEST_P(DamagedWhileRunning, IsSetAsideAndTheRecordsGoOn) {
    const Damage& d = GetParam();
    test::FaultRig rig;
    ASSERT_TRUE(rig.Start());
    // Long enough that records still arrive after the damage however slow the machine is: the
    // damage is noticed by the next pass that writes.
    auto cc = rig.Flood(300, 15, "ccsim");
    const std::string daily = DailyPath(rig);
    ASSERT_TRUE(test::WaitUntil([&] { return test::AnsweredCalls(rig.Stats()) > 100; }, milliseconds(20000)));
    struct stat original;
    ASSERT_EQ(::stat(daily.c_str(), &original), 0);
    // Damage only the file the server had open, never the one it makes in its place.
    auto sameFile = [&] {
        struct stat now;
        return ::stat(daily.c_str(), &now) == 0 && now.st_ino == original.st_ino && now.st_dev == original.st_dev;
    };
    d.apply(daily);
    // A checkpoint may put the damaged first page back before the server looks; the damage is
    // done again (to the file at the path, before it is replaced) until the server sees it.
    int polls = 0;
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            if (rig.dir.Read("mox.log").find(d.reason) != std::string::npos) return true;
            if (!d.keepsEverything && ++polls % 50 == 0 && sameFile()) d.apply(daily);
            return false;
        },
        milliseconds(20000)))
        << rig.dir.Read("mox.log");
    ASSERT_GE(cc->Wait(milliseconds(30000)), 0);
    const test::FloodFigures f = test::ParseFlood(cc->Stdout());
    rig.server->Signal(SIGTERM);
    EXPECT_EQ(rig.server->Wait(milliseconds(30000)), 0);
    const std::string log = rig.dir.Read("mox.log");
    EXPECT_NE(log.find("Report file " + std::string("./stats/") + daily.substr(rig.Stats().size() + 1) + " is damaged ("),
              std::string::npos)
        << log;
    EXPECT_EQ(test::IntegrityProblems(rig.Stats(), rig.dir.File("ACD_Abn.mdb")), "");
    const int64_t calls = test::AnsweredCalls(rig.Stats());
    if (d.keepsEverything)
        EXPECT_GE(calls, static_cast<int64_t>(f.acknowledged));
    else
        EXPECT_GT(calls, 0);  // the calls after the damage, in a new file
    // The next start opens the files again.
    ASSERT_TRUE(rig.Start()) << rig.ServerOut();
    rig.server->Signal(SIGTERM);
    EXPECT_EQ(rig.server->Wait(milliseconds(30000)), 0);
    // moxctl finds every file sound; one damaged file it names, and says so in its status.
    test::ChildProcess sound({MOXCTL_BIN, "reports", "check", "--dir", rig.dir.Path()}, rig.dir.Path(), "check1");
    EXPECT_EQ(sound.Wait(milliseconds(30000)), 0) << sound.Stdout() << sound.Stderr();
    EXPECT_NE(sound.Stdout().find(", 0 damaged"), std::string::npos) << sound.Stdout();
    rig.dir.Write("stats/H0199.MDB", "no database");
    test::ChildProcess damaged({MOXCTL_BIN, "reports", "check", "--dir", rig.dir.Path()}, rig.dir.Path(), "check2");
    EXPECT_EQ(damaged.Wait(milliseconds(30000)), 1);
    EXPECT_NE(damaged.Stdout().find("stats/H0199.MDB: cannot be opened: file is not a database"), std::string::npos)
        << damaged.Stdout();
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedWhileRunning, testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// The report directory on a small file system that is held full for a while: the passes that
// cannot commit keep their records, the link goes on acknowledging what the journal holds, and
// once there is room again everything is written, with a line saying how much was caught up.
TEST(Faults, AFullReportDiskIsCaughtUpWhenSpaceReturns) {
    test::FaultRig rig("Report Dir=./small/\n");
    const std::string small = rig.dir.File("small");
    ASSERT_TRUE(MakeDirectories(small));
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16m") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};
    ASSERT_TRUE(rig.Start()) << rig.ServerOut();
    auto cc = rig.Flood(500, 12, "ccsim");
    ASSERT_TRUE(test::WaitUntil([&] { return test::AnsweredCalls(small) > 100; }, milliseconds(20000)));
    // A report client in the middle of a long read keeps the write-ahead log from starting
    // over, so the server's writes need new room on the disk.
    const std::time_t now = std::time(nullptr);
    Database reader;
    ASSERT_TRUE(OpenDatabase(reader, small + "/" + FormatLocalTime(now, "%Y/%m") + "/D" + FormatLocalTime(now, "%m%y") +
                                         ".MDB",
                             DbAccess::ReadOnly)
                    .ok());
    ASSERT_TRUE(BeginTrans(reader).ok());
    {
        Cursor c;
        ASSERT_TRUE(OpenQuery(reader, c, "SELECT count(*) FROM [Summary Report]", CursorMode::ForwardOnly).ok());
    }
    // Fill what is left of the disk.
    const std::string filler = small + "/filler";
    {
        std::ofstream f(filler, std::ios::binary);
        std::string block(64 * 1024, '\0');
        while (f.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    // Held full while the traffic goes on. A commit that finds no room fails and is retried;
    // one that fits in the pages the files already have goes through.
    test::WaitUntil([&] { return !cc->Running(); }, milliseconds(30000));
    const bool failed = rig.ServerOut().find("Unable to commit ") != std::string::npos;
    ::unlink(filler.c_str());
    // The reader only held its snapshot; whether its rollback succeeds does not matter here.
    static_cast<void>(Rollback(reader));
    CloseDatabase(reader);
    if (failed) {
        EXPECT_TRUE(test::WaitUntil([&] { return rig.ServerOut().find("Commits resumed: ") != std::string::npos; },
                                    milliseconds(20000)))
            << rig.ServerOut();
    }
    std::printf("the full disk %s commits\n", failed ? "failed and delayed" : "did not stop");
    EXPECT_NE(rig.dir.Read("mox.log").find("Low disk space: "), std::string::npos);
    ASSERT_GE(cc->Wait(milliseconds(30000)), 0);
    const test::FloodFigures f = test::ParseFlood(cc->Stdout());
    rig.server->Signal(SIGTERM);
    EXPECT_EQ(rig.server->Wait(milliseconds(30000)), 0);
    // The exit leaves what it has not written yet in the journal; the next start writes it.
    ASSERT_TRUE(rig.Start()) << rig.ServerOut();
    rig.server->Signal(SIGTERM);
    EXPECT_EQ(rig.server->Wait(milliseconds(30000)), 0);
    EXPECT_EQ(test::IntegrityProblems(small, rig.dir.File("ACD_Abn.mdb")), "");
    EXPECT_GE(test::AnsweredCalls(small), static_cast<int64_t>(f.acknowledged));
    EXPECT_LE(test::AnsweredCalls(small), static_cast<int64_t>(f.sent));
}

}  // namespace
}  // namespace mox
