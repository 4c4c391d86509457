// For the whole-pipeline harnesses: running the project's programs as child processes and
// reading what they wrote.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>
#include <chrono>
#include <regex>
#include <thread>

namespace mox::bench {

// Removes a scratch directory and what it holds; says so on standard error when it cannot.
inline void RemoveTree(const std::string& dir) {
    std::error_code e;
    std::filesystem::remove_all(dir, e);
    if (e) std::fprintf(stderr, "could not remove %s (%s)\n", dir.c_str(), e.message().c_str());
}

// The whole file, empty when it cannot be read.
inline std::string Slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Waits for `pattern`'s first group in a file (at most 10 s); empty when it did not come.
inline std::string WaitFor(const std::string& path, const std::string& pattern) {
    std::regex re(pattern);
    for (int i = 0; i < 1000; ++i) {
        std::smatch m;
        std::string text = Slurp(path);
        if (std::regex_search(text, m, re)) return m[1];
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
}

// Starts argv[0] with `argv` in `cwd`, its standard output and error to `out`.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::string& cwd, const std::string& out) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// CPU seconds (user + system), resident memory in MiB and threads of a process, from /proc.
struct ProcSample {
    double cpuSeconds = 0;
    double rssMiB = 0;
    int threads = 0;
};
// The processor seconds (user and system) in a /proc stat file of a process or a thread.
inline double StatCpuSeconds(const std::string& statPath) {
    std::string stat = Slurp(statPath);
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields from the state on: state(3) ... utime(14) stime(15).
    for (int n = 3; n <= 15 && in >> field; ++n) {
        if (n == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (n == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline ProcSample SampleProcess(pid_t pid) {
    ProcSample s;
    s.cpuSeconds = StatCpuSeconds("/proc/" + std::to_string(pid) + "/stat");
    std::string status = Slurp("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("VmRSS:");
    if (at != std::string::npos) s.rssMiB = std::atof(status.c_str() + at + 6) / 1024.0;
    at = status.find("Threads:");
    if (at != std::string::npos) s.threads = std::atoi(status.c_str() + at + 8);
    return s;
}

// The open file descriptors of a process.
inline int OpenFds(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(path.c_str());
    if (!d) return 0;
    int n = 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

}  // namespace mox::bench
