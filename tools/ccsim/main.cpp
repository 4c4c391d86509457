// ccsim: a simulated CC (the telephone system's call-processing component) for demos, tests
// and load. It connects to the server's CS Port and plays the CC's side of the link.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <thread>

#include "cc_model.h"
#include "modes.h"
#include "platform/socket.h"

namespace ccsim {

// OnStop writes this from a signal handler while the mode loops poll it, which a plain bool would
// not allow.
std::atomic<bool> gStop{false};

// One attempt is a connect of up to 3 s plus a wait of up to 10 s for the server's first request.
// A stop is looked at only between attempts, so it can take that long to be noticed, and an
// attempt that succeeds returns true even when a stop has come in the meantime.
bool ConnectSession(CcSession& session, bool retry) {
    for (;;) {
        if (session.Connect(std::chrono::milliseconds(3000))) {
            // An open connection is not yet a usable session: the server speaks first, and its
            // RM=0 or RM=5 decides whether the agents are signed in again or the unacknowledged
            // records are sent again.
            if (session.AwaitFirstRequest(std::chrono::milliseconds(10000))) return true;
            std::fprintf(stderr, "ccsim: the server sent neither RM=0 nor RM=5\n");
            // Drops the silent connection, so that the next attempt, or the caller after a false,
            // starts from a closed session.
            session.Close();
        }
        if (!retry || gStop) return false;
        // A refused connection can fail at once; without this pause the retries would spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

// Runs at the end of a mode, over whatever link is left. Exit status 1 does not come from here:
// RunScript returns it directly when it cannot connect, and then no summary is printed.
int Finish(CcSession& session, const RunOptions& run) {
    // The wait may be fractional, so it is converted to the clock's own ticks: 2.5 becomes 2500
    // ms. With 0 or less the deadline has already passed and the loop below does not run.
    auto until = Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(run.ackWaitSeconds));
    // Ends at whichever comes first: link lost, server finished, nothing outstanding, or deadline.
    // gStop is not tested, so a run stopped with SIGINT still collects its last acknowledgements.
    while (session.Connected() && !session.Ended() && session.Outstanding() > 0 && Steady::now() < until)
        session.Pump(std::chrono::milliseconds(10));
    // Asked for only after the wait, so that acknowledgements arriving during it count.
    auto problems = session.AckProblems();
    std::printf("ccsim: %llu records sent, %llu acknowledged%s\n", static_cast<unsigned long long>(session.Sent()),
                static_cast<unsigned long long>(session.Acked()), session.Ended() ? "; the server closed the link down (RM=6)" : "");
    // At most 50 problems are listed, so a lost link does not bury the summary: with 53 of them,
    // 50 are printed and the next line says 3 more.
    for (size_t i = 0; i < problems.size() && i < 50; ++i) std::printf("ccsim: %s\n", problems[i].c_str());
    if (problems.size() > 50) std::printf("ccsim: ... and %zu more\n", problems.size() - 50);
    // The wording alone depends on numbering; the exit status below rests on the problem list in
    // both cases.
    if (!session.Numbered())
        std::printf("ccsim: unnumbered records: no acknowledgements asked for\n");
    else if (problems.empty())
        std::printf("ccsim: every numbered record was acknowledged exactly once\n");
    std::fflush(stdout);
    return problems.empty() ? 0 : 2;
}

}  // namespace ccsim

namespace {
// Only sets the flag, because little else may be done inside a signal handler; the loops act on it
// at their next test.
void OnStop(int) { ccsim::gStop = true; }

// Reads the text as local time. 0 stands for failure, so the caller cannot tell it from a clock
// set to the epoch itself.
std::time_t ParseClock(const std::string& text) {
    // Zeroed because strptime fills in only the fields its format names.
    std::tm tm{};
    if (!strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm)) return 0;
    // Lets mktime work out whether daylight saving applies on that date. Left at 0, 14:00 on a
    // summer day would be taken as standard time and come out as 15:00 on the local clock.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}
}  // namespace

// The options are bound to local variables that hold their defaults until app.parse fills them, so
// everything derived from them has to come after the parse.
int main(int argc, char** argv) {
    using namespace ccsim;
    CLI::App app{
        "ccsim: a simulated CC for MOXServer. It connects to the server's CS Port and plays the telephone\n"
        "system's side of the link: SLIP-framed records stamped with its own clock, event numbers in\n"
        "numbered mode, a heartbeat every few seconds and in answer to RM=4, the agent, line and queue\n"
        "lists in answer to RM=1, RM=2 and RM=3, the agents signed in again after RM=0, everything not yet\n"
        "acknowledged sent again after RM=5, and the end of the run on RM=6. It checks that every numbered\n"
        "record is acknowledged (RM=7) exactly once and reports each one that is not; the exit status is 0\n"
        "when all were, 2 when not, 1 when the server could not be reached.\n\n"
        "Modes:\n"
        "  script FILE  records and commands from a file, one per line (see 'ccsim script --help')\n"
        "  generate     believable traffic: sign-ins, calls queued, presented, answered, released and\n"
        "               abandoned, overflowed to a second group, transferred, held and requeued, moved\n"
        "               between queues, outgoing calls, busy and wrap-up periods, at the rates given\n"
        "  flood        records as fast as the link takes them; prints records per second and the\n"
        "               acknowledgement latency (p50, p99)"};
    // Exactly one mode must be named; the last return of main relies on this.
    app.require_subcommand(1);
    // Lets the common options follow the mode's name, as in "generate --port N". Subcommands take
    // this setting over when they are created, so it must precede add_subcommand.
    app.fallthrough();

    SessionOptions so;
    RunOptions run;
    bool unnumbered = false;
    std::string announce = "45";
    std::string clockText;
    int groups = 5, agents = 30, lines = 6;
    app.add_option("--host", so.host, "Server address")->capture_default_str();
    app.add_option("--port,-p", so.port, "The server's CS Port")->capture_default_str();
    app.add_flag("--unnumbered", unnumbered, "Send records without event numbers (no acknowledgements)");
    app.add_option("--announce", announce, "How numbered mode is announced: 45 (a type-45 record), cchb2 (the heartbeat CCHB2) or none")
        ->check(CLI::IsMember({"45", "cchb2", "none"}))->capture_default_str();
    app.add_option("--first-number", so.firstNumber, "The first event number")->capture_default_str();
    app.add_option("--heartbeat", so.heartbeatSeconds, "Seconds between heartbeats; 0 sends them only in answer to RM=4")->capture_default_str();
    // The leading "!" makes a flag that stores false, so giving it switches numberHeartbeats off.
    app.add_flag("!--no-heartbeat-numbers", so.numberHeartbeats, "Send heartbeats without event numbers in numbered mode");
    app.add_option("--clock-offset", so.clockOffsetSeconds, "Seconds the CC's clock runs ahead of this machine's (negative: behind)")->capture_default_str();
    app.add_option("--clock", clockText, "Start the CC's clock at this local time, \"YYYY-MM-DD HH:MM:SS\"");
    app.add_option("--groups", groups, "Groups of the simulated call centre (1..50); the defaults are the demonstration's")->capture_default_str();
    app.add_option("--agents", agents, "Agents, numbered from 101, set numbers from 2101")->capture_default_str();
    app.add_option("--lines", lines, "Lines per group (1..9), numbered 201.. in group 1, 211.. in group 2, ...")->capture_default_str();
    std::string configPath;
    app.add_option("--config", configPath, "Play the groups, agents and lines of this configuration database (ACDConfig.mdb) "
                                           "in place of --groups, --agents and --lines");
    app.add_flag("--reconnect", run.reconnect, "After a lost connection, connect again and go on");
    app.add_option("--ack-wait", run.ackWaitSeconds, "Seconds to wait at the end for the last acknowledgements")->capture_default_str();
    app.add_option("--batch", so.batchBytes, "Gather frames and send them this many bytes at a time (0: each at once)")
        ->capture_default_str();
    app.add_flag("-v,--verbose", so.verbose, "Print every message sent (>) and received (<)");

    std::string script;
    auto* scriptCmd = app.add_subcommand("script",
        "Play a script, one line each:\n"
        "  TYPE,FIELDS...   a record; the event number, date and time are inserted (e.g. 1,101,1,1,2101)\n"
        "  delay MS         let MS milliseconds pass, answering the server meanwhile\n"
        "  pause MS         let MS milliseconds pass without reading from the server; a drop that\n"
        "                   follows loses the acknowledgements it sent meanwhile\n"
        "  raw TEXT         send TEXT framed exactly as written\n"
        "  heartbeat        send a heartbeat now\n"
        "  signin, signout  sign every agent in or out\n"
        "  wait-acks [MS]   wait until every record is acknowledged (at most MS ms, default 5000)\n"
        "  drop             close the connection, connect again, wait for RM=0 or RM=5\n"
        "  clock +S         move the CC's clock on by S seconds (-S: back), e.g. across an hour change\n"
        "  # ...            a comment");
    scriptCmd->add_option("file", script, "The script file")->required();

    GeneratorOptions gen;
    auto* genCmd = app.add_subcommand("generate", "Generate believable traffic until the duration ends or SIGINT");
    // Generate and flood bind the same field, which works because only one of them can be chosen
    // in a run.
    genCmd->add_option("--duration", run.durationSeconds, "Seconds to run; 0 until stopped")->capture_default_str();
    genCmd->add_option("--call-rate", gen.callsPerMinute, "Incoming calls per minute")->capture_default_str();
    genCmd->add_option("--talk", gen.talkSeconds, "Mean talk time in seconds")->capture_default_str();
    genCmd->add_option("--wrap", gen.wrapSeconds, "Mean wrap-up time in seconds")->capture_default_str();
    genCmd->add_option("--ring", gen.ringSeconds, "Seconds a call rings before it is answered")->capture_default_str();
    genCmd->add_option("--patience", gen.patienceSeconds, "Mean seconds a caller waits before abandoning")->capture_default_str();
    genCmd->add_option("--outgoing-rate", gen.outgoingPerMinute, "Outgoing calls per minute")->capture_default_str();
    genCmd->add_option("--busy-rate", gen.busyPerMinute, "Busy periods per minute")->capture_default_str();
    genCmd->add_option("--busy-time", gen.busySeconds, "Mean busy period in seconds")->capture_default_str();
    genCmd->add_option("--seed", gen.seed, "Seed of the random traffic")->capture_default_str();
    genCmd->add_flag("!--no-sign-out", gen.signOutAtEnd, "Leave the agents signed in at the end");
    genCmd->add_option("--overflow-after", gen.overflowSeconds, "Seconds after which a waiting call is also offered to a second group; 0 never")->capture_default_str();
    genCmd->add_option("--transfer", gen.transferPercent, "Percent of answered calls transferred to another agent")->capture_default_str();
    genCmd->add_option("--hold", gen.holdPercent, "Percent of queued calls taken out of the queue for an announcement and put back")->capture_default_str();
    genCmd->add_option("--hold-time", gen.holdSeconds, "Mean announcement in seconds")->capture_default_str();
    genCmd->add_option("--move", gen.movePercent, "Percent of queued calls moved to another group's queue")->capture_default_str();
    genCmd->add_option("--hang-up-release", gen.hangUpReleasePercent, "Percent of callers giving up in the queue whom the CC reports with a release rather than an abandon")->capture_default_str();
    genCmd->add_option("--night-groups", gen.nightGroups, "The last N groups keep their lines but have no agents; their calls are moved to staffed groups or end as night calls")->capture_default_str();

    FloodOptions flood;
    auto* floodCmd = app.add_subcommand("flood", "Send records as fast as the link takes them and measure");
    floodCmd->add_option("--duration", run.durationSeconds, "Seconds to flood; 0 until --records are sent")->capture_default_str();
    floodCmd->add_option("--records", flood.records, "Records (with --kind calls: calls) to send; 0 until the duration ends")->capture_default_str();
    floodCmd->add_option("--window", flood.window, "Most records unacknowledged at once")->capture_default_str();
    floodCmd->add_option("--rate", flood.rate, "Records (with --kind calls: calls) per second; 0 as fast as possible")->capture_default_str();
    floodCmd->add_option("--kind", flood.kind, "agents (sign-in, busy, busy end, level, sign-out), heartbeats, calls "
                                               "(whole calls: queued, presented, answered, released, wrapped up), or mix "
                                               "(every agent signed in first, then calls answered and abandoned, busy "
                                               "periods and level changes among them, nobody signing out)")
        ->check(CLI::IsMember({"agents", "heartbeats", "calls", "mix"}))->capture_default_str();
    floodCmd->add_option("--timeline", flood.timeline, "Write how many records (calls) had been sent by when, one "
                                                       "\"steady-clock-ns count\" line every 5 ms, to this file");
    floodCmd->add_option("--report", flood.reportSeconds, "Seconds between progress lines")->capture_default_str();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help arrives here as an exception too and ends with 0. CLI11's various error codes are
        // folded into 1, keeping clear of the 2 that reports acknowledgement problems.
        return app.exit(e) == 0 ? 0 : 1;
    }
    // With neither limit given, a flood would have no end of its own. "--duration 10" alone leaves
    // records at 0, so time decides; "--records 0" without a duration also becomes 100000.
    if (floodCmd->parsed() && run.durationSeconds <= 0 && flood.records == 0) flood.records = 100000;

    so.numbered = !unnumbered;
    // IsMember has already refused other words, so the last branch can only mean "none".
    so.announce = announce == "45" ? Announce::Type45 : announce == "cchb2" ? Announce::Heartbeat : Announce::None;
    if (!clockText.empty()) {
        so.clockStart = ParseClock(clockText);
        if (so.clockStart == 0) {
            std::fprintf(stderr, "ccsim: --clock wants \"YYYY-MM-DD HH:MM:SS\"\n");
            return 1;
        }
    }
    // Comes before any connection is made: by default, writing to a connection the peer has closed
    // raises SIGPIPE, which would end the process before its summary.
    mox::IgnoreSigpipe();
    // Installed before a mode connects, so that the retry loop in ConnectSession can be stopped as
    // well.
    std::signal(SIGINT, OnStop);
    std::signal(SIGTERM, OnStop);
    // Into a pipe or file stdout is normally buffered in blocks; by line, a watching script sees
    // each line as it is printed. setvbuf has to come before the first output on the stream.
    setvbuf(stdout, nullptr, _IOLBF, 0);

    CcConfig config;
    // A configuration database replaces the three sizes altogether; they are not used to fill gaps
    // in it.
    if (configPath.empty()) {
        config = DefaultConfig(groups, agents, lines);
    } else if (std::string error; !LoadCcConfig(configPath, config, error)) {
        std::fprintf(stderr, "ccsim: %s\n", error.c_str());
        return 1;
    }
    SessionModel model;
    // The lists are filled before the session is built on the model. Config, model and session all
    // live in main, so they outlast the mode that uses them.
    FillLists(config, model);
    CcSession session(so, model);

    // The session is handed over unconnected; RunScript, for one, opens its file first, so an
    // unreadable script fails without touching the server.
    if (scriptCmd->parsed()) return RunScript(session, config, script, run);
    if (genCmd->parsed()) return RunGenerator(session, config, gen, run);
    return RunFlood(session, config, flood, run);
}
