// wbsim: a simulated IP wallboard for demos, tests and load. It listens on an address and the
// IP wallboard port, answers the ID and Auth requests of the handshake, checks every display
// packet, keeps the board's screen and shows it (docs/wallboard-protocol.md).
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <list>
#include <random>
#include <string>

#include "platform/socket.h"
#include "screen_output.h"
#include "wallboard/board_protocol.h"
#include "wallboard/board_screen.h"
#include "wallboard/display_packet.h"

namespace {

using Steady = std::chrono::steady_clock;
// The handler only sets this flag, in the type a signal handler may write portably, and Run tests
// it at the top of each pass.
volatile std::sig_atomic_t gStop = 0;
void OnStop(int) { gStop = 1; }

// The defaults of one simulated board. Board keeps a reference to this object instead of a copy,
// so it must outlive the Board; main holds it for the whole run.
struct Options {
    std::string address = "127.0.0.1";
    int port = 3500;
    int lines = 2;
    std::string type = "SoftBoard";
    std::string version = "1.2";
    std::string serial = "0001";
    bool noId = false;
    // One of "right", "wrong" or "none", enforced by main's option check; Board compares with
    // "right" and "none", so "wrong" is what remains.
    std::string auth = "right";
    std::string authTable;
    bool json = false;
    bool quiet = false;
    std::string screenFile;
    unsigned seed = 0;
};

// TCP keeps no message boundaries, so `in` collects bytes over several receives until Board::Take
// can use them. `last` is the time of accepting or of the latest bytes, and Run measures the idle
// limit from it.
struct Connection {
    mox::UniqueFd fd;
    std::string in;
    Steady::time_point last;
};

// Upper-case hex with single spaces, so the bytes 0x99 0x41 give "99 41". The cast to unsigned
// matters: a negative char would shift to a negative index into the digit table.
std::string Hex(std::string_view bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        auto b = static_cast<unsigned char>(bytes[i]);
        out += d[b >> 4];
        out += d[b & 15];
    }
    return out;
}

// The JSON library's dump() throws on text that is not valid UTF-8, so the message's raw board
// bytes are converted here before ScreenJson stores them.
std::string Utf8(std::string_view text) {
    std::string out;
    for (char c : text) out += mox::BoardCharUtf8(static_cast<unsigned char>(c));
    return out;
}

// A display packet at the start of a connection's bytes: its size once the length byte has
// come (0 before), or a fault that no later byte can mend.
struct PacketStart {
    size_t size = 0;
    const char* fault = nullptr;
};
// A wrong first byte is reported at once, without waiting for the length in byte 4. The size is
// text length, header and one check byte, so it cannot be 0 once known, and Take can read 0 as
// "wait for more".
PacketStart ExpectPacket(std::string_view bytes) {
    if (!bytes.empty() && static_cast<uint8_t>(bytes[0]) != mox::kPacketStart)
        return {0, mox::PacketFaultText(mox::PacketFault::BadStart)};
    if (bytes.size() < 5) return {};
    return {static_cast<size_t>(static_cast<uint8_t>(bytes[4])) + mox::kPacketHeaderSize + 1, nullptr};
}

// One board shared by all connections: whichever connection a packet comes from, it changes the
// same screen and counters. Run appends received bytes to a Connection and calls Take, which sends
// each whole request to Answer and each packet to Display or Bad. Those three update status_,
// write a JSON line if asked, and end in Show. SetPort must come before Listening, which prints
// the port. There is no locking, so all calls must come from one thread.
class Board {
public:
    // A seed other than 0 makes the random values repeat from run to run for the same order of
    // Auth requests; 0 draws the seed from random_device.
    Board(const Options& o, const mox::AuthTable& table)
        : opt_(o), table_(table), rng_(o.seed ? o.seed : std::random_device{}()), screen_(mox::MakeBoardScreen(o.lines == 1)) {
        status_.address = o.address;
        status_.identity = o.noId ? "no ID reply" : o.type + " " + o.version;
        if (o.auth != "right") status_.identity += ", Auth " + o.auth;
        isTerminal_ = ::isatty(STDOUT_FILENO) == 1;
    }

    void SetPort(int port) { status_.port = port; }

    // Takes what a connection's bytes hold; false when the connection is to be closed.
    bool Take(Connection& c) {
        // One receive may hold several requests and packets, or part of one. Each pass removes one
        // whole item from the front; an incomplete one stays in c.in for the next call.
        while (!c.in.empty()) {
            auto kind = mox::ClassifyRequest(c.in);
            if (kind == mox::BoardRequest::Incomplete) return true;
            if (kind == mox::BoardRequest::Id) {
                c.in.erase(0, mox::kIdRequest.size());
                ++status_.idRequests;
                std::string reply = opt_.noId ? "" : mox::IdReplyText(opt_.version, opt_.serial, opt_.type);
                Answer(c, "id", "", reply);
                continue;
            }
            if (kind == mox::BoardRequest::Auth) {
                mox::AuthRequest req{};
                // The request is copied out before the erase, because both the reply and the
                // reported challenge are made from it afterwards.
                for (size_t i = 0; i < req.size(); ++i) req[i] = static_cast<uint8_t>(c.in[i]);
                c.in.erase(0, mox::kAuthRequestSize);
                ++status_.authRequests;
                std::string reply = opt_.auth == "none" ? "" : mox::AuthReplyText(req, table_, opt_.auth == "right", static_cast<uint32_t>(rng_()));
                // The challenge shown in the JSON line is bytes 8 to 12 of the request.
                Answer(c, "auth", Hex(std::string_view(reinterpret_cast<const char*>(req.data()) + 8, 5)), reply);
                continue;
            }
            PacketStart start = ExpectPacket(c.in);
            if (start.fault) {
                // After a bad start the buffer may hold far more than a packet, so the report is
                // cut to 262 bytes, the longest packet a one-byte length allows: 255 of text plus
                // 7 around it.
                Bad(start.fault, std::string_view(c.in).substr(0, 262));
                return false;
            }
            if (start.size == 0 || c.in.size() < start.size) return true;
            std::string_view bytes = std::string_view(c.in).substr(0, start.size);
            mox::DisplayPacketView view;
            mox::PacketFault fault = mox::ParseDisplayPacket(bytes, view);
            if (fault != mox::PacketFault::None) {
                Bad(mox::PacketFaultText(fault), bytes);
                return false;
            }
            Display(view, bytes);
            // `bytes` points into c.in, so the packet may be erased only after Display has
            // finished with it.
            c.in.erase(0, start.size);
        }
        return true;
    }

    // The connection ended; bytes left over are an unfinished packet.
    void Closed(const Connection& c) {
        if (!c.in.empty()) Bad("the connection ended inside a packet (" + std::to_string(c.in.size()) + " bytes)", c.in.substr(0, 262));
    }

    void Listening() {
        std::fprintf(stderr, "wbsim: %s listening on port %d (%s, %s)\n", opt_.address.c_str(), status_.port,
                     status_.identity.c_str(), opt_.lines == 1 ? "one line" : "two lines");
        std::fflush(stderr);
        if (opt_.json) Emit({{"kind", "listening"}, {"address", opt_.address}, {"port", status_.port}});
        Show();
    }

    // Moves a scrolling message on: two characters a second.
    void Tick() {
        if (screen_.scrolling.empty()) return;
        // Truncated to whole steps: 1.7 seconds give 3.4, so step 3. Run calls this on every pass,
        // and the comparison below keeps it from redrawing while the step is unchanged.
        long step = static_cast<long>(std::chrono::duration<double>(Steady::now() - messageStart_).count() * 2);
        if (step != step_) {
            step_ = step;
            Show();
        }
    }

    void Summary() const {
        std::fprintf(stderr, "wbsim: %s: %ld packets, %ld bad, %ld ID requests, %ld Auth requests\n", opt_.address.c_str(),
                     status_.packets, status_.bad, status_.idRequests, status_.authRequests);
    }

private:
    // The reply goes out before any JSON or drawing, so the peer does not wait for output. An
    // empty reply means the options ask for silence: nothing is sent, but the request is still
    // reported, with a null reply.
    void Answer(Connection& c, const char* kind, const std::string& challenge, const std::string& reply) {
        if (!reply.empty()) mox::SendAll(c.fd.Get(), reply.data(), reply.size(), std::chrono::milliseconds(1000));
        // `kind` is a C string; the std::string makes this compare the characters and not the
        // pointers.
        status_.last = std::string(kind == std::string("id") ? "ID" : "Auth") + " request, " + (reply.empty() ? "no reply" : "replied " + reply);
        if (opt_.json) {
            nlohmann::json j{{"kind", kind}, {"board", opt_.address}, {"reply", reply.empty() ? nlohmann::json() : nlohmann::json(reply)}};
            if (!challenge.empty()) j["challenge"] = challenge;
            Emit(j);
        }
        Show();
    }

    void Display(const mox::DisplayPacketView& packet, std::string_view bytes) {
        ++status_.packets;
        // The screen's count of unknown sequences runs on over packets, so the value before
        // applying is kept to get this packet's share: 3 before and 5 after report 2.
        int unknownBefore = screen_.unknownSequences;
        std::string scrollingBefore = screen_.scrolling;
        mox::ApplyScreenText(screen_, packet.text);
        bool unknown = screen_.unknownSequences != unknownBefore;
        // The scroll restarts for a different text, or when the packet holds ESC[0w even though
        // the text is the same. Other packets leave a running message where it is.
        if (!screen_.scrolling.empty() && (screen_.scrolling != scrollingBefore || packet.text.find("\x1b[0w") != std::string_view::npos)) {
            messageStart_ = Steady::now();
            step_ = 0;
        }
        status_.last = std::string("packet ") + packet.letter + ", " + std::to_string(packet.text.size()) + " characters" +
                       (screen_.buzzedLast ? ", buzzer" : "") + (unknown ? ", an unknown sequence" : "");
        if (opt_.json) {
            nlohmann::json j = ScreenJson();
            j["kind"] = "display";
            j["valid"] = true;
            j["seq"] = std::string(1, packet.letter);
            j["buzzer"] = screen_.buzzedLast;
            j["unknown"] = screen_.unknownSequences - unknownBefore;
            j["bytes"] = Hex(bytes);
            Emit(j);
        }
        Show();
    }

    // A bad packet leaves the screen untouched, and the JSON line shows it as it was. It raises
    // only `bad`, so `packets` counts accepted packets alone.
    void Bad(const std::string& error, std::string_view bytes) {
        ++status_.bad;
        status_.last = "bad packet: " + error;
        if (opt_.json) {
            nlohmann::json j = ScreenJson();
            j["kind"] = "display";
            j["valid"] = false;
            j["error"] = error;
            j["bytes"] = Hex(bytes);
            Emit(j);
        }
        Show();
    }

    nlohmann::json ScreenJson() const {
        nlohmann::json rows = nlohmann::json::array(), colours = nlohmann::json::array(), blink = nlohmann::json::array();
        for (int r = 0; r < screen_.rows; ++r) {
            // Step 0 is used whatever the scroll position, so the JSON rows depend on the packets
            // received and not on the time; the full message text goes in its own field.
            auto cells = wbsim::VisibleRow(screen_, r, 0);
            rows.push_back(mox::CellsUtf8(cells));
            colours.push_back(mox::CellsColours(cells));
            blink.push_back(mox::CellsBlink(cells));
        }
        return {{"board", opt_.address},
                {"packet", status_.packets},
                {"bad", status_.bad},
                {"rows", rows},
                {"colours", colours},
                {"blink", blink},
                {"message", screen_.scrolling.empty() ? nlohmann::json() : nlohmann::json(Utf8(screen_.scrolling))}};
    }

    // Every line carries the wall-clock time it was written, in milliseconds since 1970.
    void Emit(nlohmann::json j) {
        j["ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        std::string line = j.dump() + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        // Flushed per line, since stdout to a pipe or file is otherwise buffered and a reader
        // would get the events late.
        std::fflush(stdout);
    }

    // With --json, stdout carries JSON lines only, so drawing there is off, as with --quiet. The
    // screen file is independent of both and is still written.
    void Show() {
        bool terminal = !opt_.json && !opt_.quiet;
        if (!terminal && opt_.screenFile.empty()) return;
        if (terminal) {
            std::string drawing = wbsim::DrawBoard(screen_, step_, status_, isTerminal_);
            if (isTerminal_) view_.Draw(drawing);
            else {
                // Without a terminal there is no cursor to move back, so each drawing is appended
                // without colours, and the extra newline leaves a blank line between them.
                std::fputs((drawing + "\n").c_str(), stdout);
                std::fflush(stdout);
            }
        }
        if (!opt_.screenFile.empty()) wbsim::WriteScreenFile(opt_.screenFile, wbsim::DrawBoard(screen_, step_, status_, true));
    }

    const Options& opt_;
    mox::AuthTable table_;
    std::mt19937 rng_;
    mox::BoardScreen screen_;
    wbsim::BoardStatus status_;
    wbsim::TerminalView view_;
    bool isTerminal_ = false;
    Steady::time_point messageStart_{};
    // The step last drawn. It may keep an old value after a message ends, which does no harm
    // because VisibleRow ignores it when nothing scrolls; Display sets it to 0 for the next
    // message.
    long step_ = 0;
};

// Serves everything from one thread: wait in poll, read the ready connections, drop ended or idle
// ones, accept new ones, then let the board scroll. Returns 2 if it cannot listen, otherwise 0
// after the summary.
int Run(const Options& opt, const mox::AuthTable& table) {
    const char* stage = nullptr;
    mox::UniqueFd listener = mox::ListenTcp(opt.address, static_cast<uint16_t>(opt.port), 64, &stage);
    if (!listener.Valid()) {
        std::fprintf(stderr, "wbsim: cannot listen on %s port %d (%s: %s)\n", opt.address.c_str(), opt.port, stage,
                     std::strerror(errno));
        return 2;
    }
    // The accept loop below runs until no connection is waiting; on a blocking listener that last
    // accept would hang the whole simulator.
    mox::SetNonBlocking(listener.Get(), true);
    Board board(opt, table);
    // Asks the socket for its port, because with --port 0 the system picks one.
    board.SetPort(mox::LocalPort(listener.Get()));
    board.Listening();

    std::list<Connection> conns;
    const auto idleLimit = std::chrono::seconds(10);
    std::vector<pollfd> fds;
    std::vector<std::list<Connection>::iterator> order;
    while (!gStop) {
        // The poll set is rebuilt on each pass with the listener first, so fds[i] belongs to
        // order[i - 1]. That pairing must hold until the connection loop ends.
        fds.assign(1, pollfd{listener.Get(), POLLIN, 0});
        order.clear();
        for (auto it = conns.begin(); it != conns.end(); ++it) {
            fds.push_back(pollfd{it->fd.Get(), POLLIN, 0});
            order.push_back(it);
        }
        // The 100 ms limit keeps scrolling and idle checks going without traffic, and bounds the
        // delay if a signal arrives just after gStop was tested.
        int n = ::poll(fds.data(), fds.size(), 100);
        if (n < 0 && errno != EINTR) break;
        auto now = Steady::now();
        for (size_t i = 1; i < fds.size(); ++i) {
            auto it = order[i - 1];
            bool close = false;
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buf[65536];
                // One read per pass keeps a busy connection from holding up the others; bytes
                // beyond the buffer make the next poll return at once.
                ssize_t got = ::recv(it->fd.Get(), buf, sizeof buf, MSG_DONTWAIT);
                if (got > 0) {
                    it->in.append(buf, static_cast<size_t>(got));
                    it->last = now;
                    // When Take refuses a packet it has already counted it through Bad, so Closed
                    // is not called on this path and the packet is counted once.
                    close = !board.Take(*it);
                    if (close) it->in.clear();
                } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                    board.Closed(*it);
                    close = true;
                }
            } else if (now - it->last > idleLimit) {
                board.Closed(*it);
                close = true;
            }
            // Erasing from a std::list leaves the other iterators in `order` valid; with a vector
            // they would not be.
            if (close) conns.erase(it);
        }
        if (fds[0].revents & POLLIN) {
            // New connections are added after the loop over `order`, and are first polled on the
            // next pass. At most 64 are taken at a time so that a flood cannot starve the existing
            // ones.
            for (int k = 0; k < 64; ++k) {
                mox::UniqueFd fd = mox::AcceptTcp(listener.Get());
                if (!fd.Valid()) break;
                conns.push_back(Connection{std::move(fd), {}, now});
            }
        }
        board.Tick();
    }
    board.Summary();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    CLI::App app{
        "wbsim: a simulated IP wallboard. It listens on ADDRESS and the IP wallboard port for MOXServer's\n"
        "connections, answers the handshake's ID and Auth requests, checks every display packet (layout and\n"
        "check byte; bad ones are counted), keeps the board's screen (two rows of 16 characters, or one row)\n"
        "with its colours, blinking, buzzer and scrolling message, and shows it. Run one per board, each on\n"
        "its own loopback address (127.0.0.11, 127.0.0.12, ...) and the same port.\n\n"
        "Output: the board redrawn in place in the terminal (two rows of 16, or one row of 20); with --json instead one JSON line per packet\n"
        "or request: {\"kind\":\"display\",\"valid\":true,\"seq\":\"A\",\"rows\":[...],\"colours\":[...]\n"
        "(R red, G green, Y yellow, . plain per character),\"blink\":[...],\"buzzer\":false,\"message\":null,\n"
        "\"bytes\":\"99 41 ...\",\"packet\":N,\"bad\":N,\"ms\":<receive time, ms since 1970>}; bad packets\n"
        "have \"valid\":false and \"error\"; requests are {\"kind\":\"id\"} and {\"kind\":\"auth\"} lines with the reply.\n"
        "The protocol: docs/wallboard-protocol.md.",
        "wbsim"};
    app.add_option("--address", opt.address, "IPv4 address to listen on")->capture_default_str();
    // The range check makes Run's cast to uint16_t lossless.
    app.add_option("--port", opt.port, "the IP wallboard port (0: any free port, printed on standard error)")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    app.add_option("--lines", opt.lines, "rows of the board: 2 (two-line board) or 1 (one-line board)")
        ->capture_default_str()
        ->check(CLI::IsMember({1, 2}));
    app.add_option("--type", opt.type, "the type name the ID reply gives")->capture_default_str();
    app.add_option("--version", opt.version, "the firmware version the ID reply gives, as d.d")->capture_default_str();
    app.add_option("--serial", opt.serial, "the serial field of the ID reply")->capture_default_str();
    app.add_flag("--no-id", opt.noId, "never answer the ID request (the server gives up after three)");
    app.add_option("--auth", opt.auth, "how to answer the Auth request")
        ->capture_default_str()
        ->check(CLI::IsMember({"right", "wrong", "none"}));
    app.add_option("--auth-table", opt.authTable, "the 16 expected answers of the Auth check (default: the boards' own)");
    app.add_flag("--json", opt.json, "one JSON line per packet or request on standard output, no drawing");
    app.add_flag("--quiet", opt.quiet, "no drawing on standard output");
    app.add_option("--screen-file", opt.screenFile, "also keep the drawing (with colours) in this file, rewritten at each change");
    app.add_option("--seed", opt.seed, "seed of the Auth replies' free fields (0: random)");
    // The macro returns from main by itself on --help or a bad option, so nothing below runs then.
    CLI11_PARSE(app, argc, argv);

    mox::AuthTable table = mox::kDefaultAuthTable;
    if (!opt.authTable.empty()) {
        auto t = mox::ParseAuthTable(opt.authTable);
        if (!t) {
            std::fprintf(stderr, "wbsim: --auth-table needs 16 numbers 0..65535\n");
            return 2;
        }
        table = *t;
    }
    struct sigaction sa {};
    // No flags are set, so there is no SA_RESTART; poll returns with EINTR in any case, and Run
    // then sees gStop and still prints the summary.
    sa.sa_handler = OnStop;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Writing a reply to a peer that has already closed would otherwise raise SIGPIPE, whose
    // default action ends the process.
    mox::IgnoreSigpipe();
    return Run(opt, table);
}
