/*
 * Starts a program with fork and exec, its output going to two files, and follows it until it
 * ends. Running is where an ended child is collected without blocking and its status kept; Wait
 * polls it through WaitUntil, and Signal and the destructor skip a child already collected. Stdout
 * and Stderr reread the whole file on each call, so they also work while the child runs.
 */
#include "support/child_process.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace mox::test {
namespace {
std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& cwd, const std::string& name)
    : outPath_(cwd + "/" + name + ".out"), errPath_(cwd + "/" + name + ".err") {
    // Built before the fork so that the child need not allocate. The pointers lead into argv's own
    // strings, and execv needs the closing null.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, 0);
        // The test runner may have blocked signals; the child starts clean.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !done_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void ChildProcess::Signal(int sig) {
    // Once the child is collected, its pid may belong to another process.
    if (pid_ > 0 && !done_) ::kill(pid_, sig);
}

bool ChildProcess::Running() {
    if (done_) return false;
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        done_ = true;
        // A child killed by SIGKILL (9) reports 137.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return false;
    }
    return true;
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    WaitUntil([&] { return !Running(); }, timeout);
    return done_ ? status_ : -1;
}

std::string ChildProcess::Stdout() const { return Slurp(outPath_); }
std::string ChildProcess::Stderr() const { return Slurp(errPath_); }

bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Tested before the deadline, so even a zero time-out gets one try.
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace mox::test
