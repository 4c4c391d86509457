// ccsim's own checks, against a stand-in server that acknowledges badly on purpose.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "link/slip.h"
#include "platform/socket.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

TEST(Ccsim, ReportsEveryRecordNotAcknowledgedExactlyOnce) {
    test::TempDir dir;
    // Port 0 lets the system pick a free port, which LocalPort then reads back for ccsim's command
    // line.
    UniqueFd listener = ListenTcp("127.0.0.1", 0, 1);
    ASSERT_TRUE(listener.Valid());
    dir.Write("s.script", "12,101,5\n12,102,6\n12,103,7\nwait-acks 1500\n");
    // Announcements and heartbeats are turned off, so the three script lines are the only records
    // and their numbers are 1 to 3.
    test::ChildProcess cc({CCSIM_BIN, "--port", std::to_string(LocalPort(listener.Get())), "--announce", "none",
                           "--heartbeat", "0", "--ack-wait", "0.5", "script", "s.script"},
                          dir.Path(), "ccsim");
    ASSERT_EQ(WaitReadable(listener.Get(), milliseconds(10000)), 1);
    UniqueFd conn = AcceptTcp(listener.Get());
    ASSERT_TRUE(conn.Valid());
    std::string rm0 = EncodeMessage("RM=0");
    ASSERT_TRUE(SendAll(conn.Get(), rm0.data(), rm0.size(), milliseconds(1000)));

    std::vector<std::string> records;
    // One recv may end in the middle of a record or hold several, so the deframer lives outside
    // the loop and keeps its state between reads.
    Deframer d;
    while (records.size() < 3 && WaitReadable(conn.Get(), milliseconds(5000)) == 1) {
        uint8_t buf[1024];
        ssize_t n = ::recv(conn.Get(), buf, sizeof buf, 0);
        if (n <= 0) break;
        Deframe(d, buf, static_cast<size_t>(n), [&](std::string_view r) { records.emplace_back(r); });
    }
    ASSERT_EQ(records.size(), 3u);
    // ccsim puts its record number in as the second field: the script's first line goes out
    // starting with 12,1, and its last still ends in ,103,7.
    EXPECT_EQ(records[0].rfind("12,1,", 0), 0u) << records[0];
    EXPECT_EQ(records[2].substr(records[2].size() - 6), ",103,7");
    // 1 twice, 2 never, 3 once, and one for a number never sent.
    std::string acks;
    for (const char* a : {"RM=7,1", "RM=7,1", "RM=7,3", "RM=7,999"}) AppendEncodedMessage(acks, a);
    ASSERT_TRUE(SendAll(conn.Get(), acks.data(), acks.size(), milliseconds(1000)));

    // Acknowledgement faults show in the exit status, 2 here where a good run gives 0.
    EXPECT_EQ(cc.Wait(milliseconds(10000)), 2);
    std::string out = cc.Stdout();
    // Two counts the different records acknowledged, 1 and 3. The repeat for 1 and the unknown 999
    // do not add to it.
    EXPECT_NE(out.find("ccsim: 3 records sent, 2 acknowledged"), std::string::npos) << out;
    EXPECT_NE(out.find("ccsim: not acknowledged: 2 (12,2,"), std::string::npos) << out;
    EXPECT_NE(out.find("ccsim: acknowledged 2 times: 1"), std::string::npos) << out;
    EXPECT_NE(out.find("ccsim: acknowledgement of a number never sent: 999"), std::string::npos) << out;
}

}  // namespace
}  // namespace mox
