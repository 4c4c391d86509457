// The link with many agents signed in: for each size, "moxctl config init" writes a call centre
// of 50 groups, the real moxserver starts on it, and ccsim signs every agent in and then floods
// calls answered and abandoned, busy periods and level changes among them (flood --kind mix).
// Each size prints the records acknowledged per second, the acknowledgement latency and the
// server's resident memory; the curve over the sizes should be flat.
//
//   bench_agent_scale [--agents 300,3000,30000] [--seconds 10] [--window 500] [--lines-per-group 9]
//                     [--journal on|off] [--pending-limit N] [--server PATH]
//
// The link is measured, not the drain: "Pending Limit" is 0 (no bound) unless given, so that
// the server never holds the CC back while the drain catches up. --server runs another
// moxserver binary (an older build, for a before-and-after comparison).
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"

namespace {

using namespace std::chrono;
using mox::bench::SampleProcess;
using mox::bench::Slurp;
using mox::bench::Spawn;
using mox::bench::WaitFor;

struct Options {
    std::vector<int> agents{300, 3000, 30000};
    int seconds = 10;
    int window = 500;
    int linesPerGroup = 9;
    std::string journal = "on";
    std::string pendingLimit = "0";
    std::string server = MOXSERVER_BIN;
};

struct Row {
    int agents = 0;
    bool ok = false;
    std::string signIn, flood;
    double recordsPerSecond = 0, p50 = 0, p99 = 0, max = 0;
    double rssStartMiB = 0, rssSignedInMiB = 0, rssEndMiB = 0;
};

constexpr int kGroups = 50;

int RunTo(const std::vector<std::string>& argv, const std::string& cwd, const std::string& out) {
    pid_t pid = Spawn(argv, cwd, out);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Row RunSize(const Options& o, int agents) {
    Row row;
    row.agents = agents;
    char tmpl[] = "/tmp/mox-agent-scale-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    const int perGroup = (agents + kGroups - 1) / kGroups;
    if (RunTo({MOXCTL_BIN, "config", "init", "--dir", dir, "--force", "--groups", std::to_string(kGroups),
               "--agents-per-group", std::to_string(perGroup), "--lines-per-group", std::to_string(o.linesPerGroup)},
              dir, dir + "/moxctl.out") != 0) {
        std::fprintf(stderr, "moxctl config init failed: %s\n", Slurp(dir + "/moxctl.out").c_str());
        return row;
    }
    // The default "Agent Limit" holds every agent the configuration can name; another binary
    // (--server) is given the limit outright, as an older one had a lower default.
    std::ofstream ini(dir + "/moxserver.ini");
    ini << "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\nJournal=" << o.journal
        << "\nPending Limit=" << o.pendingLimit << "\n";
    if (o.server != MOXSERVER_BIN) ini << "Agent Limit=" << perGroup * kGroups << "\n";
    ini.close();
    pid_t server = Spawn({o.server}, dir, dir + "/moxserver.out");
    std::string port = WaitFor(dir + "/moxserver.out", "Port Number: (\\d+)");
    if (port.empty()) {
        std::fprintf(stderr, "the server did not start (see %s)\n", dir.c_str());
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        return row;
    }
    row.rssStartMiB = SampleProcess(server).rssMiB;
    pid_t cc = Spawn({CCSIM_BIN, "--port", port, "--config", dir + "/ACDConfig.mdb", "--batch", "65536", "flood", "--kind",
                      "mix", "--duration", std::to_string(o.seconds), "--window", std::to_string(o.window), "--report",
                      "100"},
                     dir, dir + "/ccsim.out");
    // The resident memory once every agent is signed in, before the flood has built a backlog.
    bool sampled = false;
    int status = 0;
    while (waitpid(cc, &status, WNOHANG) == 0) {
        if (!sampled && Slurp(dir + "/ccsim.out").find("sign-in:") != std::string::npos) {
            row.rssSignedInMiB = SampleProcess(server).rssMiB;
            sampled = true;
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
    row.rssEndMiB = SampleProcess(server).rssMiB;
    // A server still busy with its exit after 20 s is killed so that the run ends.
    kill(server, SIGTERM);
    auto termAt = steady_clock::now();
    while (waitpid(server, nullptr, WNOHANG) != server) {
        if (steady_clock::now() - termAt > seconds(20)) {
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(milliseconds(20));
    }

    std::string out = Slurp(dir + "/ccsim.out");
    std::smatch m;
    if (std::regex_search(out, m, std::regex("sign-in: [^\n]*"))) row.signIn = m[0];
    if (std::regex_search(out, m, std::regex("flood: [^\n]*"))) row.flood = m[0];
    if (std::regex_search(out, m,
                          std::regex("acknowledged: (\\d+) records/s; ack latency p50 ([0-9.]+) ms, p99 ([0-9.]+) ms, max "
                                     "([0-9.]+) ms"))) {
        row.recordsPerSecond = std::stod(m[1]);
        row.p50 = std::stod(m[2]);
        row.p99 = std::stod(m[3]);
        row.max = std::stod(m[4]);
    }
    row.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !row.flood.empty();
    if (row.ok)
        std::filesystem::remove_all(dir);
    else
        std::printf("agents %d: ccsim exit status %d; files in %s\n", agents, WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                    dir.c_str());
    return row;
}

std::vector<int> ParseList(const std::string& text) {
    std::vector<int> v;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) v.push_back(std::stoi(item));
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--agents") o.agents = ParseList(v);
        else if (k == "--seconds") o.seconds = std::stoi(v);
        else if (k == "--window") o.window = std::stoi(v);
        else if (k == "--lines-per-group") o.linesPerGroup = std::stoi(v);
        else if (k == "--journal") o.journal = v;
        else if (k == "--pending-limit") o.pendingLimit = v;
        else if (k == "--server") o.server = v;
        else {
            std::fprintf(stderr, "unknown option %s\n", k.c_str());
            return 64;
        }
    }
    std::printf("agents signed in over %d groups, %d lines a group; mixed flood for %d s, window %d, journal %s, "
                "pending limit %s\n",
                kGroups, o.linesPerGroup, o.seconds, o.window, o.journal.c_str(), o.pendingLimit.c_str());
    std::vector<Row> rows;
    bool ok = true;
    for (int n : o.agents) {
        Row r = RunSize(o, n);
        if (!r.signIn.empty()) std::printf("%6d agents: %s\n", n, r.signIn.c_str());
        if (!r.flood.empty()) std::printf("%6d agents: %s\n", n, r.flood.c_str());
        std::fflush(stdout);
        ok = ok && r.ok;
        rows.push_back(r);
    }
    std::printf("\n| agents | records/s | ack p50 ms | ack p99 ms | ack max ms | RSS at start MiB | RSS signed in MiB | "
                "RSS at the end MiB |\n|---|---|---|---|---|---|---|---|\n");
    for (const Row& r : rows)
        std::printf("| %d | %.0f | %.2f | %.2f | %.2f | %.1f | %.1f | %.1f |\n", r.agents, r.recordsPerSecond, r.p50,
                    r.p99, r.max, r.rssStartMiB, r.rssSignedInMiB, r.rssEndMiB);
    // What one more agent costs: the signed-in memory between the smallest and the largest size.
    if (rows.size() >= 2 && rows.front().rssSignedInMiB > 0 && rows.back().rssSignedInMiB > 0 &&
        rows.back().agents > rows.front().agents)
        std::printf("memory per agent signed in: %.2f KiB\n",
                    (rows.back().rssSignedInMiB - rows.front().rssSignedInMiB) * 1024.0 /
                        (rows.back().agents - rows.front().agents));
    return ok ? 0 : 1;
}
