// Delivery to IP wallboards and the handshake, over loopback sockets against the simulated
// board (wbsim) and against small in-test boards that answer with exactly the bytes a case needs.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <regex>
#include <thread>

#include "core/log/server_log.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "platform/text.h"
#include "support/sim_board.h"
#include "support/temp_dir.h"
#include "wallboard/delivery.h"
#include "wallboard/wallboard_model.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

// A display packet as the boards expect it (letter, length, check byte).
std::string Packet(char letter, std::string_view text) {
    // Put together without the wallboard's own packet builder. The length is squeezed into one
    // byte, so the text must stay under 256 characters.
    std::string p = {'\x99', letter, '\x01', '\x01', static_cast<char>(text.size()), '\x00'};
    p += text;
    uint8_t v = 0;
    // Each step turns v left by one bit, the top bit coming back in at the bottom, and XORs the
    // next byte; one more turn follows after the loop. For the bytes abc alone v is 0x61, 0xA0,
    // 0x22, and the last turn gives 0x44.
    for (char c : p) v = static_cast<uint8_t>(((v << 1) | (v >> 7)) ^ static_cast<uint8_t>(c));
    p += static_cast<char>((v << 1) | (v >> 7));
    return p;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Runs the real delivery threads against loopback addresses. Board and State take slots from 0,
// Send takes board numbers from 1. A typical test starts a board, stores its port, fills a slot,
// sends or runs a Pass, and reads the log once the deliveries are idle.
class IpDelivery : public ::testing::Test {
protected:
    void SetUp() override {
        OpenServerLog(log, dir.File("mox.log"));
        delivery.log = &log;
        delivery.clock = &clock;
        // Asked through a function instead of copied, so a test can store a new port later and
        // have it used.
        delivery.port = [this] { return port.load(); };
        delivery.pause = [](milliseconds) {};   // the fixed waits take no time here
        // Short, so that a missing reply costs little time, yet enough for a board on the same
        // machine to answer.
        delivery.replyWait = milliseconds(50);
    }
    // Writes the slot without a lock, so call it while no delivery is running.
    void Board(int slot, const std::string& address, int group = 1) {
        WallboardRecord& r = table.slots[static_cast<size_t>(slot)];
        r.displayClass = kClassTwoLine;
        r.group = group;
        SetText(r.address, address);
    }
    void Send(int board, const std::string& packet) {
        // DeliverPacket is called with this board's lock held, and the locks are counted from 0.
        std::lock_guard lk(table.boardLock[static_cast<size_t>(board - 1)]);
        DeliverPacket(delivery, table, board, packet);
    }
    void Pass() {
        // The pass leaves its exchanges to threads; without the wait the handshake state and the
        // log could be read too early.
        HandshakePass(delivery, table);
        WaitDeliveriesIdle(delivery);
    }
    BoardHandshake State(int slot) {
        // Returns a copy taken under the lock that guards the handshake, so the fields belong
        // together.
        std::lock_guard lk(table.authenticate);
        return table.slots[static_cast<size_t>(slot)].handshake;
    }
    // Port 0 lets the system choose a free one, which is then in the board's port field. The
    // EXPECT does not stop the test, so callers must check the pointer before using it.
    std::unique_ptr<test::SimBoard> Sim(const std::string& address, uint16_t onPort, std::vector<std::string> extra = {}) {
        auto b = test::StartSimBoard(WBSIM_BIN, dir.Path(), address, onPort, extra);
        EXPECT_TRUE(b) << "wbsim did not start on " << address;
        return b;
    }
    std::string Log() const { return dir.Read("mox.log"); }

    // Members go in reverse order: first the delivery with its threads, then the table, the log
    // and the clock, and last the directory that holds the log file.
    test::TempDir dir;
    // 5 March 2026, 14:31:09. The log's time stamps and the names of the sends are checked against
    // this time.
    FakeClock clock{FromLocalTm(std::tm{.tm_sec = 9, .tm_min = 31, .tm_hour = 14, .tm_mday = 5, .tm_mon = 2,
                                        .tm_year = 126, .tm_wday = 0, .tm_yday = 0, .tm_isdst = -1, .tm_gmtoff = 0,
                                        .tm_zone = nullptr})};
    ServerLog log{clock};
    // Atomic because delivery threads may read it while a test stores a new one.
    std::atomic<uint16_t> port{0};
    WallboardTable table;
    WallboardDelivery delivery;   // last: its threads end before the table and the log go
};

TEST_F(IpDelivery, IdRepliesDecideWhichBoardsAreAcceptedAndAcceptedBoardsAnswerAuth) {
    auto soft12 = Sim("127.1.0.1", 0);
    ASSERT_TRUE(soft12);
    // All boards share the port the first one was given and differ only in address, as there is
    // one port for all IP wallboards.
    port = soft12->port;
    auto soft11 = Sim("127.1.0.2", port, {"--version", "1.1"});
    auto hard23 = Sim("127.1.0.3", port, {"--type", "Hardware", "--version", "2.3"});
    auto hard24 = Sim("127.1.0.4", port, {"--type", "Hardware", "--version", "2.4"});
    auto wrong = Sim("127.1.0.5", port, {"--auth", "wrong"});
    auto silent = Sim("127.1.0.6", port, {"--auth", "none"});
    ASSERT_TRUE(soft11 && hard23 && hard24 && wrong && silent);
    for (int s = 0; s < 6; ++s) Board(s, "127.1.0." + std::to_string(s + 1));

    Pass();
    // 1 is accepted and -1 refused. Boards 5 and 6 are accepted as well: their ID replies are good
    // and only their Auth answers go astray.
    const int expected[] = {1, -1, -1, 1, 1, 1};
    for (int s = 0; s < 6; ++s) {
        EXPECT_EQ(State(s).idState, expected[s]) << "board " << s + 1;
        EXPECT_EQ(State(s).noResponse, 0);
    }
    Pass();   // accepted boards get an Auth request, refused ones nothing
    // Counts the requests as the board itself reports them, so this does not rest on the server's
    // log.
    auto requests = [](const test::SimBoard& b, const char* kind) {
        size_t n = 0;
        for (auto& j : b.Lines()) n += j.value("kind", "") == kind;
        return n;
    };
    EXPECT_EQ(requests(*soft12, "id"), 1u);
    EXPECT_EQ(requests(*soft12, "auth"), 1u);
    EXPECT_EQ(requests(*soft11, "id"), 1u);
    EXPECT_EQ(requests(*soft11, "auth"), 0u);
    EXPECT_EQ(requests(*hard23, "auth"), 0u);
    EXPECT_EQ(requests(*hard24, "auth"), 1u);
    std::string text = Log();
    // The total of one shows that no other board was blamed; the next line shows that it was the
    // fifth.
    EXPECT_EQ(Count(text, "<- RQ2: Wrong Answer"), 1u) << text;
    EXPECT_EQ(Count(text, "127.1.0.5 <- RQ2: Wrong Answer"), 1u);
    EXPECT_EQ(Count(text, "127.1.0.6 <- RQ2: No Response [1]"), 1u);
    EXPECT_EQ(State(4).idState, 1) << "a wrong answer changes nothing else";
}

// The number in brackets is the count of misses after each pass: 1, 2, and back to 0 at the third,
// when the board is given up with idState -1. The order of the three lines is checked by their
// places in the log.
TEST_F(IpDelivery, ThreeMissedIdRepliesGiveUpOnTheBoard) {
    auto quiet = Sim("127.1.1.1", 0, {"--no-id"});
    ASSERT_TRUE(quiet);
    port = quiet->port;
    Board(0, "127.1.1.1", 4);
    for (int i = 0; i < 4; ++i) Pass();
    std::string text = Log();
    size_t one = text.find("127.1.1.1 <- RQ1: No Response [1]");
    size_t two = text.find("127.1.1.1 <- RQ1: No Response [2]");
    size_t zero = text.find("127.1.1.1 <- RQ1: No Response [0]");
    ASSERT_NE(zero, std::string::npos) << text;
    EXPECT_LT(one, two);
    EXPECT_LT(two, zero);
    EXPECT_EQ(Count(text, "<- RQ1: No Response"), 3u) << "the fourth minute sends nothing";
    EXPECT_EQ(State(0).idState, -1);
    size_t ids = 0;
    for (auto& j : quiet->Lines()) ids += j.value("kind", "") == "id";
    EXPECT_EQ(ids, 3u);
    Send(1, Packet('A', "\x1b[2J"));   // packets still go; the send line shows the state
    WaitDeliveriesIdle(delivery);
    EXPECT_NE(Log().find("Bd:00 Sk:04 IP:127.1.1.1       Sw:P Vd:V Fs:0"), std::string::npos) << Log();
}

TEST_F(IpDelivery, ABoardAtTheNullAddressGetsNothing) {
    Board(0, "0.0.0.0", 3);
    Board(1, "", 3);
    Send(1, Packet('A', "\x1b[2J"));
    Send(2, Packet('B', "\x1b[2J"));
    HandshakePass(delivery, table);
    WaitDeliveriesIdle(delivery);
    // The peak, not the present count: it shows that no thread was started at any time, neither
    // for the packets nor for the handshake. The send line is still logged.
    EXPECT_EQ(delivery.peakThreads, 0);
    std::string text = Log();
    EXPECT_NE(text.find("Bd:00 Sk:03 IP:0.0.0.0         Sw:U Vd:V Fs:0"), std::string::npos) << text;
    EXPECT_EQ(text.find("Spawning"), std::string::npos);
}

// A board that reads the ID request and answers with `reply`; with `dribble` it then sends one
// byte at a time until the server closes.
class ScriptedBoard {
public:
    ScriptedBoard(std::string reply, bool dribble) : listener_(ListenTcp("127.0.0.1", 0, 4)) {
        port = LocalPort(listener_.Get());
        // Started after the listener is open and the port known, so the server can connect as soon
        // as the constructor returns.
        thread_ = std::thread([this, reply = std::move(reply), dribble] {
            UniqueFd c = AcceptTcp(listener_.Get());
            char req[8];
            // The ID request is 8 bytes; MSG_WAITALL gathers them even if they come in pieces.
            // Anything shorter ends the thread and closes the connection.
            if (!c.Valid() || ::recv(c.Get(), req, sizeof req, MSG_WAITALL) != 8) return;
            SendAll(c.Get(), reply.data(), reply.size(), milliseconds(5000));
            if (dribble)
                while (SendAll(c.Get(), "1", 1, milliseconds(1000))) std::this_thread::sleep_for(milliseconds(2));
        });
    }
    // The thread waits in accept until someone connects, so a board that is not visited would hang
    // here. Joining first also keeps the listener open for as long as the thread uses it.
    ~ScriptedBoard() { thread_.join(); }
    uint16_t port = 0;

private:
    UniqueFd listener_;
    std::thread thread_;
};

// A promised length of 60 means 61 characters. After the 7 sent at once, the 54 others at 2 ms or
// more apart take over 100 ms, so the 50 ms must hold for the whole reply and not start again with
// each byte. With 10 MB behind a whole reply, the first 21 characters alone decide.
TEST_F(IpDelivery, BadIdRepliesEndTheExchangeWithALogLine) {
    const std::string big(10 * 1024 * 1024, 'x');
    struct Case {
        const char* name;
        std::string reply;
        bool dribble;
        const char* line;
        int idState, noResponse;
    } cases[] = {
        {"garbage", "hello, board", false, "127.0.0.1 <- RQ1: Bad Reply", 0, 0},
        {"N larger than what arrives", "40,1.2,0001,SoftBoard", false, "127.0.0.1 <- RQ1: No Response [1]", 0, 1},
        {"a reply that never ends", "60,1.2,", true, "127.0.0.1 <- RQ1: No Response [1]", 0, 1},
        {"10 MB of bytes", big, false, "127.0.0.1 <- RQ1: Bad Reply", 0, 0},
        {"10 MB behind a whole reply", "20,1.2,0001,SoftBoard" + big, false, nullptr, 1, 0},
        {"no version field", "3,ab", false, nullptr, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteServerLog(log, c.name);  // a different line between cases, so no case's line is held as a copy
        // Each case starts as a new board; a miss left from an earlier case would turn the
        // expected [1] into [2].
        table.slots[0].handshake = BoardHandshake{};
        // The log grows over all cases and two of them share each line, so only the increase
        // counts.
        size_t before = c.line ? Count(Log(), c.line) : 0;
        {
            // The inner block makes the board's thread finish before the results are checked.
            ScriptedBoard board(c.reply, c.dribble);
            port = board.port;
            Board(0, "127.0.0.1");
            Pass();
        }
        if (c.line) {
            EXPECT_EQ(Count(Log(), c.line), before + 1) << Log();
        }
        EXPECT_EQ(State(0).idState, c.idState);
        EXPECT_EQ(State(0).noResponse, c.noResponse);
    }
}

TEST_F(IpDelivery, PacketsReachTheBoardInOrderWithTheirLogLinesAndFollowThePort) {
    auto first = Sim("127.1.3.1", 0);
    ASSERT_TRUE(first);
    port = first->port;
    Board(0, "127.1.3.1", 7);
    // Two bursts, each within the board's limit of packets on their way.
    for (char letter = 'A'; letter <= 'D'; ++letter) Send(1, Packet(letter, std::string("\x1b[1;1H") + letter));
    WaitDeliveriesIdle(delivery);
    for (char letter = 'E'; letter <= 'G'; ++letter) Send(1, Packet(letter, std::string("\x1b[1;1H") + letter));
    WaitDeliveriesIdle(delivery);
    // Idle means that the server has finished sending; the board may still be reading, so its own
    // count is waited for.
    ASSERT_TRUE(test::WaitUntil([&] { return first->Packets().size() == 7; }, milliseconds(5000))) << first->process->Stdout() << Log();
    std::string letters;
    for (auto& j : first->Packets()) {
        EXPECT_TRUE(j.value("valid", false)) << j.dump();
        letters += j.value("seq", "?");
    }
    EXPECT_EQ(letters, "ABCDEFG");
    std::string text = Log();
    // Each packet has its line; alike lines in a row are written once, then counted. The
    // delivery threads' own lines may come between them on a loaded machine, so what is
    // checked is that every packet's line is there, written or counted (the repeat filter's
    // own tests pin down when it counts).
    const std::string boardLine = "Bd:00 Sk:07 IP:127.1.3.1       Sw:U Vd:V Fs:0\n";
    size_t accounted = Count(text, boardLine);
    const size_t written = accounted;
    // A repeat line stands for as many packets as its number says: one line written and three
    // counted make four. The clock stands still, so the time stamp can be spelled out.
    const std::regex repeated("Fs:0\n26/03/05 14:31> last line repeated ([0-9]+) times\n");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), repeated); it != std::sregex_iterator(); ++it)
        accounted += std::stoul((*it)[1].str());
    EXPECT_EQ(accounted, 7u) << text;
    // The closing lines of the first burst stand between the two bursts, so the second begins with
    // a written line again.
    EXPECT_GE(written, 2u) << text;
    // 14:31:09 with send number 7.
    EXPECT_NE(text.find("Spawning 0E1F09.007 for 127.1.3.1"), std::string::npos) << text;
    // The send's name is the time in hexadecimal, two digits each: 0E is 14, 1F is 31 and 09 is 9.
    EXPECT_NE(text.find("send() SUCCESS on 0E1F09.007 :: 127.1.3.1"), std::string::npos);
    EXPECT_NE(text.find("Closing 0E1F09.007 for 127.1.3.1"), std::string::npos);

    // A new IP wallboard port holds from the next connection on.
    auto second = Sim("127.1.3.1", 0);
    ASSERT_TRUE(second);
    port = second->port;
    Send(1, Packet('H', "\x1b[2J"));
    WaitDeliveriesIdle(delivery);
    ASSERT_TRUE(test::WaitUntil([&] { return second->Packets().size() == 1; }, milliseconds(5000)));
    // The old board still runs on its old port, so a packet sent there by mistake would show as an
    // eighth.
    EXPECT_EQ(first->Packets().size(), 7u);
}

TEST_F(IpDelivery, AnUnreachableBoardHoldsAtMostItsLimitOfPacketsAndDropsTheRest) {
    // Nothing listens on this port of 127.1.4.1: every connect is refused.
    port = [] {
        // The listener closes on return, leaving a port number that was free a moment ago with
        // nobody behind it.
        UniqueFd l = ListenTcp("127.1.4.1", 0, 1);
        return LocalPort(l.Get());
    }();
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    // Holds the delivery threads at their pause so that none can finish. Without this, early
    // packets could be through before the later ones are sent, and the limit would not be reached.
    delivery.pause = [&](milliseconds) {
        std::unique_lock lk(m);
        cv.wait(lk, [&] { return open; });
    };
    Board(0, "127.1.4.1");
    // Six packets against a limit of four: four threads wait and the last two packets are dropped.
    for (int i = 0; i < 6; ++i) Send(1, Packet('A', "\x1b[2J"));
    {
        // The counters change under this mutex as threads come and go.
        std::lock_guard lk(delivery.mutex);
        EXPECT_EQ(delivery.threads, 4);
        EXPECT_EQ(delivery.boards[0].inFlight, 4);
    }
    {
        // Changed under the mutex the waiters use, so a thread between its check and its wait
        // cannot miss the wake-up.
        std::lock_guard lk(m);
        open = true;
    }
    cv.notify_all();
    // Must come before the test ends, since the pause uses the local mutex, condition and flag.
    WaitDeliveriesIdle(delivery);
    std::string text = Log();
    EXPECT_EQ(Count(text, "Bd:00 IP:127.1.4.1: 4 packets on their way, packet dropped"), 2u) << text;
    EXPECT_EQ(Count(text, "MSG: SOCKET_ERROR IP Wallboard 127.1.4.1: Connection refused"), 4u);
    EXPECT_EQ(Count(text, "connect() SOCKET_ERROR Closing "), 4u);
    EXPECT_EQ(delivery.peakThreads, 4);
    // Each finished send gives its place back, even though its connect was refused.
    EXPECT_EQ(delivery.boards[0].inFlight, 0);
}

TEST_F(IpDelivery, AConnectThatIsNeverAnsweredGivesUpAfterTheConnectTimeout) {
    // A listener that never accepts, its one-place queue taken: further connects hang, as to a
    // board that is switched off.
    UniqueFd stuck = ListenTcp("127.1.5.1", 0, 0);
    ASSERT_TRUE(stuck.Valid());
    port = LocalPort(stuck.Get());
    // Takes the one place in the queue and has to stay open to the end of the test; otherwise the
    // delivery's connect might succeed.
    UniqueFd filler = ConnectTcp("127.1.5.1", port, milliseconds(1000));
    ASSERT_TRUE(filler.Valid());
    // Set before the send, whose connect is the one that has to run into it.
    delivery.connectTimeout = milliseconds(30);
    Board(0, "127.1.5.1");
    Send(1, Packet('A', "\x1b[2J"));
    WaitDeliveriesIdle(delivery);
    std::string text = Log();
    // The timeout is logged with the system's own error text, once, and the send is closed without
    // another try.
    EXPECT_EQ(Count(text, "MSG: SOCKET_ERROR IP Wallboard 127.1.5.1: Connection timed out"), 1u) << text;
    EXPECT_EQ(Count(text, "connect() SOCKET_ERROR Closing "), 1u);
}

}  // namespace
}  // namespace mox
