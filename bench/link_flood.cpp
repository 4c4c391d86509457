// The link under load: ccsim floods the real moxserver over loopback and measures the records
// decoded, handled and acknowledged per second and the acknowledgement latency; this harness
// samples the server's resident memory and CPU time meanwhile. ccsim gathers its frames and
// sends them in batches, so that the sender is faster than the server it measures.
//
//   bench_link_flood [seconds=60] [window=20000] [rate=0] [journal=on] [batch-bytes=65536]
//
// journal off runs the server with "Journal=off", to compare the cost of the journal. The server's
// "Pending Limit" is set far above what the flood queues, so that the drain's pace never holds
// the link back and the figure is the link's (bench_overload measures the bound); a run where
// the limit was reached all the same says so.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_process.h"
#include "config/config_create.h"

namespace {

using namespace std::chrono;

using mox::bench::Slurp;
using mox::bench::Spawn;

// Resident memory in KiB and CPU seconds (user + system) of a process.
long RssKib(pid_t pid) {
    std::string s = Slurp("/proc/" + std::to_string(pid) + "/status");
    std::smatch m;
    return std::regex_search(s, m, std::regex("VmRSS:\\s+(\\d+)")) ? std::stol(m[1]) : -1;
}
double CpuSeconds(pid_t pid) {
    std::string s = Slurp("/proc/" + std::to_string(pid) + "/stat");
    size_t close = s.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream in(s.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
    std::string seconds = argc > 1 ? argv[1] : "60";
    std::string window = argc > 2 ? argv[2] : "20000";
    std::string rate = argc > 3 ? argv[3] : "0";
    std::string journal = argc > 4 ? argv[4] : "on";
    std::string batch = argc > 5 ? argv[5] : "65536";
    char tmpl[] = "/tmp/mox-link-flood-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    if (!mox::CreateConfigDatabases(dir, true, true).ok) {
        std::fprintf(stderr, "cannot create the configuration in %s\n", dir.c_str());
        return 1;
    }
    std::ofstream(dir + "/moxserver.ini") << "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\nJournal=" << journal
                                          << "\nPending Limit=50000000\n";
    std::printf("link flood with the journal %s\n", journal.c_str());
    pid_t server = Spawn({MOXSERVER_BIN}, dir, dir + "/moxserver.out");
    std::string port;
    for (int i = 0; i < 200 && port.empty(); ++i) {
        std::this_thread::sleep_for(milliseconds(50));
        std::smatch m;
        std::string out = Slurp(dir + "/moxserver.out");
        if (std::regex_search(out, m, std::regex("Port Number: (\\d+)"))) port = m[1];
    }
    if (port.empty()) {
        std::fprintf(stderr, "the server did not start (see %s)\n", dir.c_str());
        kill(server, SIGKILL);
        return 1;
    }
    long rssStart = RssKib(server);
    double cpuStart = CpuSeconds(server);
    pid_t cc = Spawn({CCSIM_BIN, "--port", port, "--batch", batch, "flood", "--duration", seconds, "--window", window, "--rate", rate,
                      "--report", "10"},
                     dir, dir + "/ccsim.out");
    auto start = steady_clock::now();
    std::vector<long> rss;
    int status = 0;
    while (waitpid(cc, &status, WNOHANG) == 0) {
        std::this_thread::sleep_for(milliseconds(1000));
        rss.push_back(RssKib(server));
    }
    double wall = duration<double>(steady_clock::now() - start).count();
    double cpu = CpuSeconds(server) - cpuStart;
    // The shutdown is timed; a server still busy after 30 s is killed so that the run ends.
    kill(server, SIGTERM);
    auto termAt = steady_clock::now();
    bool exited = false;
    while (!exited && steady_clock::now() - termAt < std::chrono::seconds(30)) {
        exited = waitpid(server, nullptr, WNOHANG) == server;
        if (!exited) std::this_thread::sleep_for(milliseconds(20));
    }
    double shutdown = duration<double>(steady_clock::now() - termAt).count();
    if (!exited) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
    }

    std::string out = Slurp(dir + "/ccsim.out");
    std::printf("%s", out.c_str());
    if (Slurp(dir + "/mox.log").find("Pending Limit reached") != std::string::npos)
        std::printf("the Pending Limit was reached: the link was held back for the drain\n");
    long warm = rss.size() > 10 ? rss[10] : (rss.empty() ? rssStart : rss.front());
    long peak = rssStart, last = rss.empty() ? rssStart : rss.back();
    for (long r : rss) peak = std::max(peak, r);
    std::printf("server resident memory: %ld KiB at start, %ld KiB after 10 s, %ld KiB peak, %ld KiB at the end\n",
                rssStart, warm, peak, last);
    std::printf("server CPU: %.1f s in %.1f s (%.0f%% of one core)\n", cpu, wall, 100.0 * cpu / wall);
    if (exited)
        std::printf("server shutdown after SIGTERM: %.2f s\n", shutdown);
    else
        std::printf("server shutdown after SIGTERM: not done after %.0f s, killed\n", shutdown);
    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::printf("ccsim exit status %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    // A failed run keeps its files (the server's log and output, ccsim's report) for a look.
    if (ok)
        std::filesystem::remove_all(dir);
    else
        std::printf("files in %s\n", dir.c_str());
    return ok ? 0 : 1;
}
