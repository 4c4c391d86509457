// Script mode: one record or command per line.
//   TYPE,FIELDS...   a record; the event number (numbered mode), date and time are inserted
//   delay MS         let MS milliseconds pass, answering the server meanwhile
//   pause MS         let MS milliseconds pass without reading what the server sends, so that its
//                    acknowledgements wait unread (a following drop loses them, as a failed link does)
//   mute             stop reading what the server sends until the next drop, so that the
//                    acknowledgements of the records sent meanwhile are lost with the link
//   raw TEXT         send TEXT framed exactly as written
//   heartbeat        send a heartbeat now
//   signin, signout  sign every agent of the configuration in or out
//   wait-acks [MS]   wait until every record is acknowledged (at most MS, default 5000)
//   drop             close the connection, connect again and wait for the server's first request
//   clock +S, -S     move the CC's clock on (or back) by S seconds, e.g. across an hour change
//   # ...            a comment
#include <cstdio>
#include <fstream>
#include <thread>

#include "modes.h"

namespace ccsim {

using namespace std::chrono;

namespace {
void PumpFor(CcSession& s, milliseconds d) {
    auto until = Steady::now() + d;
    while (!gStop && s.Connected() && Steady::now() < until)
        s.Pump(std::min(milliseconds(20), duration_cast<milliseconds>(until - Steady::now()) + milliseconds(1)));
}
}  // namespace

int RunScript(CcSession& session, const CcConfig& config, const std::string& path, const RunOptions& run) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "ccsim: cannot read the script %s\n", path.c_str());
        return 1;
    }
    if (!ConnectSession(session, run.reconnect)) return 1;
    std::string line;
    int lineNo = 0;
    bool muted = false;
    while (!gStop && std::getline(in, line)) {
        ++lineNo;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        line = line.substr(start);
        std::string word = line.substr(0, line.find(' '));
        std::string arg = line.size() > word.size() ? line.substr(word.size() + 1) : "";
        if (word == "delay" || word == "sleep") {
            PumpFor(session, milliseconds(std::atol(arg.c_str())));
        } else if (word == "pause") {
            std::this_thread::sleep_for(milliseconds(std::atol(arg.c_str())));
            continue;
        } else if (word == "mute") {
            muted = true;
            continue;
        } else if (word == "raw") {
            session.SendRaw(arg);
        } else if (word == "heartbeat") {
            session.SendRecord(40, "CCHB");
        } else if (word == "signin") {
            SignInAll(session, config);
        } else if (word == "signout") {
            SignOutAll(session, config);
        } else if (word == "wait-acks") {
            auto until = Steady::now() + milliseconds(arg.empty() ? 5000 : std::atol(arg.c_str()));
            while (!gStop && session.Connected() && session.Outstanding() > 0 && Steady::now() < until)
                session.Pump(milliseconds(20));
        } else if (word == "clock") {
            session.JumpClock(static_cast<std::time_t>(std::atoll(arg.c_str())));
        } else if (word == "drop") {
            session.Close();
            muted = false;
            if (!ConnectSession(session, true)) return 1;
        } else if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
            size_t comma = line.find(',');
            int type = std::atoi(line.c_str());
            session.SendRecord(type, comma == std::string::npos ? "" : line.substr(comma + 1));
        } else {
            std::fprintf(stderr, "ccsim: %s:%d: not a record or command: %s\n", path.c_str(), lineNo, line.c_str());
        }
        if (muted) continue;
        session.Pump(milliseconds(0));
        if (!session.Connected() || session.Ended()) {
            if (session.Ended() || !run.reconnect || !ConnectSession(session, true)) break;
        }
    }
    return Finish(session, run);
}

}  // namespace ccsim
