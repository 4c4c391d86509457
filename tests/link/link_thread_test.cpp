// The link thread over a real loopback connection, driven by a test peer in the CC's place.
#include <gtest/gtest.h>
#include <optional>
#include <sys/socket.h>

#include "link/heartbeat.h"
#include "link/link_thread.h"
#include "link_harness.h"
#include "link/list_requests.h"
#include "live/agents.h"
#include "live/lines.h"
#include "support/child_process.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

// The CC's end: framed records out, framed messages in.
struct Peer {
    // The three members hold the state of one connection, and Connect renews them together.
    UniqueFd fd;
    Deframer deframer;
    // One recv can bring several messages, so those not yet returned wait here for the next call
    // of Next.
    std::deque<std::string> got;

    // The deframer and the queue are emptied so that half a message left by the former connection
    // is not joined to the new one's bytes.
    bool Connect(uint16_t port) {
        fd = ConnectTcp("127.0.0.1", port, milliseconds(2000));
        deframer = Deframer{};
        got.clear();
        return fd.Valid();
    }
    // ASSERT_TRUE leaves only this helper when it fails: the test is marked as failed but its body
    // runs on.
    void Send(const std::string& bytes) { ASSERT_TRUE(SendAll(fd.Get(), bytes.data(), bytes.size(), milliseconds(2000))); }
    // The next message from the server, skipping polls unless asked for.
    std::optional<std::string> Next(milliseconds timeout = milliseconds(3000), bool skipPolls = true) {
        // The deadline is fixed once, so skipped polls do not lengthen the wait.
        auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Queued messages are served before the deadline is looked at, so one already received
            // is returned even when no time is left.
            while (!got.empty()) {
                std::string m = got.front();
                got.pop_front();
                if (!(skipPolls && m == "RM=4")) return m;
            }
            auto left = std::chrono::duration_cast<milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || WaitReadable(fd.Get(), left) <= 0) return std::nullopt;
            uint8_t buf[4096];
            ssize_t n = ::recv(fd.Get(), buf, sizeof buf, 0);
            if (n <= 0) return std::nullopt;
            Deframe(deframer, buf, static_cast<size_t>(n), [&](std::string_view m) { got.emplace_back(m); });
        }
    }
    // True when the server closed the connection within the time-out (messages before it are dropped).
    bool Closed(milliseconds timeout = milliseconds(3000)) {
        auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            if (WaitReadable(fd.Get(), milliseconds(50)) <= 0) continue;
            uint8_t buf[4096];
            if (::recv(fd.Get(), buf, sizeof buf, 0) <= 0) return true;
        }
        return false;
    }
};

// Starts a link thread on a port of its own for each test and stops it afterwards. The harness and
// the log-out event are declared before the thread object, so they are destroyed after it.
struct LinkThreadTest : ::testing::Test {
    test::LinkHarness h;
    AutoResetEvent logoutRequest;
    LinkThread lt;
    Peer cc;
    int restores = 0;

    void SetUp() override {
        // The hook must be in place before the thread starts. It fills in no counters and just
        // records that a restore was asked for.
        h.ctx.totals = [this](std::time_t, CounterTotals&) {
            ++restores;
            return true;
        };
        // Port 0 lets the system choose a free port, so tests do not collide. The chosen number is
        // read from lt.port.
        ASSERT_TRUE(StartLinkThread(lt, h.ctx, logoutRequest, 0, "127.0.0.1"));
        ASSERT_NE(lt.port.load(), 0);
    }
    void TearDown() override { StopLinkThread(lt); }

    // The link thread writes its log at its own pace, so the text is polled for up to 3 seconds.
    // The whole log is searched, so a line from earlier in the test matches too.
    bool ServerLogHas(const std::string& s) {
        return test::WaitUntil([&] { return h.fx.ServerLogText().find(s) != std::string::npos; }, milliseconds(3000));
    }
    bool UiHas(const std::string& s) {
        return test::WaitUntil([&] { return h.fx.UiHas(s); }, milliseconds(3000));
    }
    AgentRecord* Agent(int id) {
        TimedLock lock(h.live.lock, wait::kLiveStateLink);
        return FindAgent(h.live, id);
    }
    // Copies the state while the lock is held, so the call can be repeated in WaitUntil while the
    // link thread changes the agent. The result is -1 while the agent does not exist.
    int AgentState(int id) {
        TimedLock lock(h.live.lock, wait::kLiveStateLink);
        AgentRecord* a = FindAgent(h.live, id);
        return a ? a->state : -1;
    }
};

TEST_F(LinkThreadTest, FirstConnectionIsAnsweredWithRebootEvenInNumberedMode) {
    // Left to the mode alone the answer would be RM=5, as on a numbered reconnection. The first
    // connection must override it with RM=0.
    h.link.numberedMode = true;  // as a previous run may have left it
    ASSERT_TRUE(cc.Connect(lt.port));
    EXPECT_EQ(cc.Next(), "RM=0");
    EXPECT_TRUE(ServerLogHas("PXU LINK UP (RE-BOOT): (NO_ERROR) 0: No error for last action."));
    EXPECT_TRUE(UiHas("RequestMessages[ RM_REBOOT ] sent to the CC"));
    EXPECT_TRUE(UiHas("Connection Established."));
    EXPECT_TRUE(IsLinkUp(h.link));
    EXPECT_EQ(restores, 0);  // the counters were restored at start-up
}

TEST_F(LinkThreadTest, RecordsOfOneChunkAreAcknowledgedInOrder) {
    ASSERT_TRUE(cc.Connect(lt.port));
    ASSERT_EQ(cc.Next(), "RM=0");
    // The literals are split after each \xC0 because a hex escape takes in every hex digit that
    // follows: \xC012 would be read as one number too large for a char. The second fields 5, 6 and
    // 7 are the event numbers that come back.
    cc.Send("1,5,01/06/2002,12:00:00,7,3,1,2007\xC0" "12,6,01/06/2002,12:00:00,7,4\xC0" "40,7,01/06/2002,12:00:00,CCHB\xC0");
    EXPECT_EQ(cc.Next(), "RM=7,5");
    EXPECT_EQ(cc.Next(), "RM=7,6");
    EXPECT_EQ(cc.Next(), "RM=7,7");
    // There is no wait here, so the test relies on records being handled before their
    // acknowledgements go out.
    EXPECT_EQ(AgentState(7), kAvailable);
    // The 4 is the last field of record 6.
    EXPECT_EQ(Agent(7)->agentLevel, 4);
}

TEST_F(LinkThreadTest, NumberedDropKeepsTheLiveStateAndReconnectionResynchronises) {
    ASSERT_TRUE(cc.Connect(lt.port));
    ASSERT_EQ(cc.Next(), "RM=0");
    // The 5 after the type switches numbered mode on, and that decides both what the drop does and
    // how the reconnection is answered.
    cc.Send("1,5,01/06/2002,12:00:00,7,3,1,2007\xC0");
    ASSERT_EQ(cc.Next(), "RM=7,5");
    cc.fd.Reset();
    EXPECT_TRUE(UiHas("Socket connection dropped. Reason = "));
    EXPECT_TRUE(ServerLogHas("PXU LINK DOWN:"));
    // The drop must have been noticed before the next Connect, or the new connection would meet a
    // link that still counts as up.
    EXPECT_TRUE(test::WaitUntil([&] { return !IsLinkUp(h.link); }, milliseconds(3000)));
    EXPECT_EQ(AgentState(7), kAvailable);

    ASSERT_TRUE(cc.Connect(lt.port));
    EXPECT_EQ(cc.Next(), "RM=5");
    EXPECT_TRUE(ServerLogHas("PXU LINK UP (RE-SYNCH):"));
    EXPECT_TRUE(UiHas("RequestMessages[ RM_RE_SYNCH ] sent to the CC"));
    EXPECT_EQ(AgentState(7), kAvailable);
    // A re-synchronisation keeps the running counters. Only the reboot after an unnumbered drop
    // restores them.
    EXPECT_EQ(restores, 0);
    // The record cut by the drop is completed by the next connection's bytes.
    cc.Send("12,6,01/06/2002,12:00:00,7,9\xC0");
    EXPECT_EQ(cc.Next(), "RM=7,6");
}

TEST_F(LinkThreadTest, UnnumberedDropSignsTheAgentsOutAndReconnectionReboots) {
    ASSERT_TRUE(cc.Connect(lt.port));
    ASSERT_EQ(cc.Next(), "RM=0");
    // Without an event number there is no acknowledgement to wait for, so the test polls the
    // agent's state instead.
    cc.Send("1,01/06/2002,12:00:00,7,3,1,2007\xC0");
    ASSERT_TRUE(test::WaitUntil([&] { return AgentState(7) == kAvailable; }, milliseconds(3000)));
    cc.fd.Reset();
    EXPECT_TRUE(UiHas("Socket connection dropped. Reason = "));
    EXPECT_TRUE(test::WaitUntil([&] { return AgentState(7) == kSignedOut; }, milliseconds(3000)));
    ASSERT_TRUE(cc.Connect(lt.port));
    EXPECT_EQ(cc.Next(), "RM=0");
    // Both connections were answered with RM=0, but the first one restores nothing, so the count
    // is 1 and not 2.
    EXPECT_TRUE(test::WaitUntil([&] { return restores == 1; }, milliseconds(3000)));
}

TEST_F(LinkThreadTest, SilenceOfSixtySecondsProbesAndKeepsAWorkingLinkUp) {
    lt.silentPeerSeconds = 3600;  // the watchdog alone: a silent peer is closed only after an hour
    ASSERT_TRUE(cc.Connect(lt.port));
    ASSERT_EQ(cc.Next(), "RM=0");
    // The peer may read RM=0 before the state says the link is up, so wait for that before driving
    // the watchdog by hand.
    ASSERT_TRUE(test::WaitUntil([&] { return IsLinkUp(h.link); }, milliseconds(3000)));
    // Each watchdog second asks for a poll.
    h.clock.Advance(std::chrono::seconds(1));
    CheckHeartbeat(h.link, h.clock, h.fx.logs);
    // Polls are normally skipped; here the poll is the message looked for.
    EXPECT_EQ(cc.Next(milliseconds(3000), false), "RM=4");
    // With the call above, this makes 61 watchdog seconds after the first round and 121 after the
    // second, enough for two probes and not for a third.
    for (int minute = 1; minute <= 2; ++minute) {
        for (int s = 0; s < 60; ++s) {
            h.clock.Advance(std::chrono::seconds(1));
            CheckHeartbeat(h.link, h.clock, h.fx.logs);
        }
        EXPECT_TRUE(UiHas("Re-starting Socket (Heart Beat count: 60)")) << minute;
        EXPECT_TRUE(ServerLogHas("PXU LINK: RE-SETTING: Time Since Last Heart Beat: 60")) << minute;
    }
    size_t lines = 0;
    // The checks in the loop can be met by the first minute's lines, so the lines are counted as
    // well. The comparison is a starts-with test that adds 0 or 1.
    for (const auto& l : h.fx.UiLines()) lines += l.rfind("Re-starting Socket", 0) == 0;
    EXPECT_EQ(lines, 2u);
    EXPECT_TRUE(IsLinkUp(h.link));
    // A heartbeat starts the period again.
    cc.Send("40,01/06/2002,12:00:00,CCHB\xC0");
    // The exact comparison works because the fake clock stands still during the wait.
    ASSERT_TRUE(test::WaitUntil([&] { return h.link.lastHeartbeatDays.load() == DateTime::FromTimeT(h.clock.NowSeconds()).days; },
                                milliseconds(3000)));
}

TEST_F(LinkThreadTest, APeerSilentForSixtySecondsMakesWayForTheWaitingCc) {
    Peer silent;
    ASSERT_TRUE(silent.Connect(lt.port));
    ASSERT_EQ(silent.Next(), "RM=0");
    ASSERT_TRUE(test::WaitUntil([&] { return IsLinkUp(h.link); }, milliseconds(3000)));
    // The real CC connects meanwhile: it is named and waits.
    ASSERT_TRUE(cc.Connect(lt.port));
    EXPECT_TRUE(UiHas("CC link: a second connection from 127.0.0.1 while the CC at 127.0.0.1 is connected; it waits"));
    // A poll the peer receives proves a pass ran after the clock moved.
    auto passAfter = [&](Peer& p, int seconds) {
        h.clock.Advance(std::chrono::seconds(seconds));
        h.link.poll = true;
        return p.Next(milliseconds(3000), false) == std::optional<std::string>("RM=4");
    };
    // A valid record (a heartbeat) at 59 s starts the period again.
    ASSERT_TRUE(passAfter(silent, 59));
    silent.Send("40,01/06/2002,12:00:00,CCHB\xC0");
    // The record must be stamped before the clock moves again, or it would count from the later
    // time.
    ASSERT_TRUE(test::WaitUntil([&] { return h.link.lastValidRecord.load() == h.clock.NowSeconds(); }, milliseconds(3000)));
    // This is 118 seconds after the connection but 59 after the heartbeat. The peer is still
    // served, so the heartbeat did restart the period.
    ASSERT_TRUE(passAfter(silent, 59));
    // Bytes that are no record do not count.
    silent.Send("garbage\xC0");
    // 59 + 2 gives the 61 seconds in the log line. Had the garbage counted as a record, only 2
    // seconds would have passed.
    h.clock.Advance(std::chrono::seconds(2));
    EXPECT_TRUE(silent.Closed());
    EXPECT_TRUE(ServerLogHas("CC link: 127.0.0.1 sent no valid record for 61 seconds; connection closed"));
    // The waiting connection gets its RM=0 now, without having to connect again.
    EXPECT_EQ(cc.Next(), "RM=0");
    EXPECT_TRUE(test::WaitUntil([&] { return IsLinkUp(h.link); }, milliseconds(3000)));
}

TEST_F(LinkThreadTest, ListRequestsAreRefusedWhileTheLinkIsDownAndGoOutWhileItIsUp) {
    auto request = [&](ConfigList l) {
        TimedLock lock(h.live.lock, wait::kLiveStateLink);
        return RequestConfigList(h.live, h.link, l);
    };
    EXPECT_FALSE(request(ConfigList::Agents));
    // A refused request leaves no flag behind that a later connection would act on.
    EXPECT_FALSE(h.link.sendAgentList);
    ASSERT_TRUE(cc.Connect(lt.port));
    ASSERT_EQ(cc.Next(), "RM=0");
    // A request made before the link counts as up would be refused like the one above.
    ASSERT_TRUE(test::WaitUntil([&] { return IsLinkUp(h.link); }, milliseconds(3000)));
    EXPECT_TRUE(request(ConfigList::Agents));
    EXPECT_EQ(cc.Next(), "RM=1");
    cc.Send("41,01/06/2002,12:00:00,101,AgentAnn\xC0" "41,01/06/2002,12:00:00,0,END\xC0");
    // The agent did not exist before, so its state goes from -1 to signed out once the list record
    // is handled.
    ASSERT_TRUE(test::WaitUntil([&] { return AgentState(101) == kSignedOut; }, milliseconds(3000)));
    {
        // The braces release the lock before the requests below take it again.
        TimedLock lock(h.live.lock, wait::kLiveStateLink);
        // The line is confirmed by hand so that the reset to 0 made by the line request can be
        // seen at the end.
        CreateLine(h.live, 5, "L5", 1, true)->confirmed = 1;
        EXPECT_EQ(h.live.configEntries.size(), 2u);
    }
    EXPECT_TRUE(request(ConfigList::Queues));
    EXPECT_TRUE(request(ConfigList::Lines));
    EXPECT_EQ(cc.Next(), "RM=2");
    EXPECT_EQ(cc.Next(), "RM=3");
    EXPECT_TRUE(UiHas("RequestMessages[ RM_QUEUE_CONFIG_INFO ] sent to the CC"));
    // This lock is held to the end of the body and is released before TearDown stops the thread.
    TimedLock lock(h.live.lock, wait::kLiveStateLink);
    EXPECT_TRUE(h.live.configEntries.empty());
    EXPECT_EQ(FindLine(h.live, 5)->confirmed, 0);
}

TEST_F(LinkThreadTest, ABurstOfRecordsIsTakenInWithoutWaitingPassByPass) {
    // 200 records (about 8 KB) at once: 200 bytes a pass and a 400 ms wait would need 18 s.
    ASSERT_TRUE(cc.Connect(lt.port));
    ASSERT_EQ(cc.Next(), "RM=0");
    std::string burst;
    // The last field runs through 1 to 20: n = 19 gives 20 and n = 20 gives 1 again.
    for (int n = 1; n <= 200; ++n) burst += "12," + std::to_string(n) + ",01/06/2002,12:00:00,7," + std::to_string(n % 20 + 1) + "\xC0";
    cc.Send(burst);
    // ASSERT ends the test at the first missing acknowledgement. With EXPECT, a dead link could
    // cost up to 200 waits of 5 seconds.
    for (int n = 1; n <= 200; ++n) ASSERT_EQ(cc.Next(milliseconds(5000)), "RM=7," + std::to_string(n));
}

TEST_F(LinkThreadTest, LogOutInNumberedModeSendsCloseDownLastAndSignsTheAgentsOut) {
    ASSERT_TRUE(cc.Connect(lt.port));
    ASSERT_EQ(cc.Next(), "RM=0");
    // The numbered record is what makes the log-out send RM=6; the next test logs out without one.
    cc.Send("1,5,01/06/2002,12:00:00,7,3,1,2007\xC0");
    ASSERT_EQ(cc.Next(), "RM=7,5");
    logoutRequest.Set();
    EXPECT_EQ(cc.Next(), "RM=6");
    EXPECT_TRUE(h.loggedOut.Wait(milliseconds(3000)));
    EXPECT_TRUE(cc.Closed());
    // Once the thread has ended nothing changes the agents any more, so the state below is read
    // without polling.
    EXPECT_TRUE(test::WaitUntil([&] { return lt.ended.load(); }, milliseconds(3000)));
    EXPECT_EQ(AgentState(7), kSignedOut);
    EXPECT_TRUE(UiHas("RequestMessages[ RM_CLOSE_DOWN ] sent to the CC"));
    EXPECT_TRUE(ServerLogHas("RM_CLOSE_DOWN SENT: (NO_ERROR) 0"));
}

TEST_F(LinkThreadTest, LogOutWithoutNumberedModeSendsNothing) {
    ASSERT_TRUE(cc.Connect(lt.port));
    ASSERT_EQ(cc.Next(), "RM=0");
    ASSERT_TRUE(test::WaitUntil([&] { return IsLinkUp(h.link); }, milliseconds(3000)));
    logoutRequest.Set();
    EXPECT_TRUE(h.loggedOut.Wait(milliseconds(3000)));
    // Next skips polls, so a late RM=4 would not fail this check. A closed connection and a silent
    // one both give nullopt.
    EXPECT_EQ(cc.Next(milliseconds(1000)), std::nullopt);
}

// Uses no fixture because it needs two link threads, the second on the port the system gave the
// first.
TEST(LinkThreadStart, BindFailureLeavesTheServerWithoutALink) {
    test::LinkHarness h;
    AutoResetEvent logout;
    LinkThread first, second;
    ASSERT_TRUE(StartLinkThread(first, h.ctx, logout, 0, "127.0.0.1"));
    // The same port without SO_REUSEPORT: refused while the first one listens.
    EXPECT_FALSE(StartLinkThread(second, h.ctx, logout, first.port, "127.0.0.1"));
    // The log gives the Winsock number 10048 for an address in use, although the sockets are POSIX
    // ones. The text is there as soon as the start returns, so nothing is polled.
    EXPECT_NE(h.fx.ServerLogText().find("Unable to initialize(bind) network communication. Please verify network "
                                        "settings and restart. Error Code = 10048"),
              std::string::npos);
    EXPECT_NE(h.fx.ServerLogText().find("BIND error (WSAEADDRINUSE) 10048: Address already in use."), std::string::npos);
    EXPECT_TRUE(h.fx.UiHas("WSAEADDRINUSE: Address already in use."));
    // There is no TearDown here, so the running thread is stopped by hand.
    StopLinkThread(first);
}

}  // namespace
}  // namespace mox
