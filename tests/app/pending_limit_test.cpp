// The whole server under a CC that sends faster than the reports are written: at the pending
// limit the link leaves the CC unread (TCP holds the rest) and acknowledges nothing it has not
// journalled; once the drain has caught up it reads on, and every call reaches the reports.
// The drain runs only when the test turns the UI loop, so the backlog is the test's to set.
#include <dirent.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "app/server.h"
#include "config/config_create.h"
#include "core/queue/call_record.h"
#include "link/ack_list.h"
#include "link/heartbeat.h"
#include "link/slip.h"
#include "platform/format.h"
#include "support/child_process.h"
#include "support/report_reader.h"
#include "server_in_dir.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

constexpr size_t kLimit = 100;
constexpr int kCalls = 600;

// The CC's end: whole calls of the demonstration's agent 101 on line 201, numbered from 1.
std::string CallRecords(int calls) {
    std::string out = EncodeMessage("1,1,01/06/2002,12:00:00,101,1,1,2101");
    int n = 2;
    for (int c = 0; c < calls; ++c) {
        const int id = 1 + c % 255;
        const std::string caller = Format("0161%07d", c);
        for (const std::string& r :
             {Format("3,%d,01/06/2002,12:00:00,%d,201,0,1,0,%s", n, id, caller.c_str()),
              Format("4,%d,01/06/2002,12:00:00,%d,0,T,1,201,1,0,%s", n + 1, id, caller.c_str()),
              Format("5,%d,01/06/2002,12:00:00,%d,101,2101,0", n + 2, id),
              Format("6,%d,01/06/2002,12:00:00,%d,101,0", n + 3, id),
              Format("16,%d,01/06/2002,12:00:00,101,0", n + 4)})
            out += EncodeMessage(r);
        n += 5;
    }
    return out;
}
constexpr int kRecords = 1 + 5 * kCalls;

// Every daily report file's answered calls.
int64_t AnsweredCalls(const std::string& stats) {
    int64_t calls = 0;
    std::vector<std::string> dirs{stats};
    while (!dirs.empty()) {
        std::string d = dirs.back();
        dirs.pop_back();
        DIR* dir = ::opendir(d.c_str());
        if (!dir) continue;
        while (dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            if (e->d_type == DT_DIR)
                dirs.push_back(d + "/" + name);
            else if (name[0] == 'D' && name.size() > 4 && name.substr(name.size() - 4) == ".MDB")
                calls += test::QueryValue(d + "/" + name, "SELECT total(noCallAnswer) FROM [Summary Report]").AsInt();
        }
        ::closedir(dir);
    }
    return calls;
}

struct PendingLimit : test::ServerInDir {
    PendingLimit() : ServerInDir(1797552000 + 10 * 3600) {}

    void SetUp() override {
        ServerInDir::SetUp();
        server->settings.csAddress = "127.0.0.1";
        server->settings.pendingLimit = kLimit;
    }
    void Start() { ASSERT_TRUE(StartServer(*server)); }
    bool LogHas(const std::string& text) { return dir.Read("mox.log").find(text) != std::string::npos; }
};

TEST_F(PendingLimit, TheLinkStopsReadingAtTheBoundAndResumesOnceTheDrainCatchesUp) {
    Start();
    UniqueFd cc = ConnectTcp("127.0.0.1", server->linkThread.port, milliseconds(2000));
    ASSERT_TRUE(cc.Valid());
    // The CC writes everything at once, from a thread of its own: what the server leaves
    // unread waits in the sockets' buffers and holds the writer up.
    const std::string bytes = CallRecords(kCalls);
    std::thread writer([&] { SendAll(cc.Get(), bytes.data(), bytes.size(), milliseconds(60000)); });

    std::set<int> acked;
    Deframer deframer;
    auto readAcks = [&](milliseconds wait) {
        if (WaitReadable(cc.Get(), wait) <= 0) return;
        uint8_t buf[8192];
        ssize_t n = ::recv(cc.Get(), buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0)
            Deframe(deframer, buf, static_cast<size_t>(n), [&](std::string_view m) {
                if (m.substr(0, 5) == "RM=7,") acked.insert(std::stoi(std::string(m.substr(5))));
            });
    };
    auto linkRead = [&] { return server->link.recordsReceived.load(); };

    ASSERT_TRUE(test::WaitUntil([&] { return LogHas("Pending Limit reached: "); }, milliseconds(10000)));
    EXPECT_TRUE(LogHas(Format("the CC is not read until fewer than %zu wait", PendingLowWater(kLimit))));
    // Held back: what was read is acknowledged, nothing beyond it, and the rest stays unread.
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            readAcks(milliseconds(20));
            return acked.size() == linkRead();
        },
        milliseconds(5000)));
    EXPECT_FALSE(test::WaitUntil([&] { return linkRead() == static_cast<uint64_t>(kRecords); }, milliseconds(300)));
    EXPECT_LT(linkRead(), static_cast<uint64_t>(kRecords));
    EXPECT_GE(QueueBacklog(server->queue), kLimit);
    // One pass at most runs past the bound: a pass reads a bounded number of bytes.
    EXPECT_LT(QueueBacklog(server->queue), kLimit + kPassReads * kLinkReadSize / 30);
    // Every record behind an acknowledgement is on the disk.
    EXPECT_EQ(JournalDurable(server->journal), server->queue.lastSequence);
    ASSERT_FALSE(acked.empty());
    EXPECT_EQ(*acked.rbegin(), static_cast<int>(acked.size()));
    // Two minutes held back: the unread bytes show a CC at work, which is neither closed as
    // silent nor taken for one whose heartbeats stopped.
    clock.Advance(std::chrono::seconds(120));
    ASSERT_TRUE(test::WaitUntil([&] { return server->link.lastValidRecord.load() == clock.NowSeconds(); },
                                milliseconds(5000)));
    CheckHeartbeat(server->link, clock, server->logs);
    EXPECT_TRUE(IsLinkUp(server->link));
    EXPECT_FALSE(LogHas("sent no valid record"));
    EXPECT_FALSE(LogHas("Re-starting Socket"));

    // The drain, a second at a time, lets the link read on until every record is acknowledged.
    for (int tick = 0; tick < 2000 && acked.size() < static_cast<size_t>(kRecords); ++tick) {
        clock.Advance(std::chrono::seconds(1));
        server->loop.RunOnce();
        readAcks(milliseconds(20));
    }
    writer.join();
    EXPECT_EQ(acked.size(), static_cast<size_t>(kRecords));
    EXPECT_TRUE(LogHas("Backlog down to "));
    EXPECT_TRUE(LogHas(" records: the CC is read again"));
    // The last records are drained; every call is in the daily file once.
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            clock.Advance(std::chrono::seconds(1));
            server->loop.RunOnce();
            return QueueBacklog(server->queue) == 0 && PendingAcks(server->link.acks) == 0;
        },
        milliseconds(10000)));
    EXPECT_EQ(AnsweredCalls(dir.File("stats")), kCalls);
}

// A journal that an exit behind a long backlog left: the start writes it all, once, in parts
// no longer than the bound, before the link starts.
TEST_F(PendingLimit, AJournalLongerThanTheBoundIsWrittenOnceAtTheStart) {
    constexpr int kLeft = 1000;
    std::string journal = EncodeJournalHeader(0);
    for (int i = 1; i <= kLeft; ++i) {
        journal += EncodeJournalEntry(static_cast<uint64_t>(i), PackCallRecord(test::AnsweredCallOnLine201(), static_cast<int32_t>(clock.NowSeconds())));
    }
    dir.Write(kJournalFile, journal);
    Start();
    EXPECT_EQ(server->queue.committed, static_cast<uint64_t>(kLeft));
    EXPECT_EQ(QueueBacklog(server->queue), 0u);
    EXPECT_EQ(AnsweredCalls(dir.File("stats")), kLeft);
    // The next record follows the journal's numbers.
    ASSERT_EQ(Enqueue(server->queue, PackCallRecord(CallRecord{}, 0)), 0);
    EXPECT_EQ(server->queue.lastSequence, static_cast<uint64_t>(kLeft + 1));
}

}  // namespace
}  // namespace mox
