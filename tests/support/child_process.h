// Runs a program of the project as a child process in a given directory, with its standard
// output and error captured to files, for the end-to-end tests.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace mox::test {

class ChildProcess {
public:
    // Starts `argv[0]` with `argv` in `cwd`; stdout and stderr go to cwd/<name>.out and .err.
    ChildProcess(const std::vector<std::string>& argv, const std::string& cwd, const std::string& name = "child");
    ~ChildProcess();  // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // Sends a signal.
    void Signal(int sig);
    // Waits for the child to end; returns its exit status, 128+signal when it was killed by a
    // signal, or -1 when it still runs after the time-out.
    int Wait(std::chrono::milliseconds timeout);
    bool Running();
    std::string Stdout() const;
    std::string Stderr() const;

private:
    pid_t pid_ = -1;
    int status_ = -1;
    bool done_ = false;
    std::string outPath_, errPath_;
};

// Polls `pred` every 10 ms until it holds; false when it still fails after the time-out.
// For what another process does, which no fake clock can drive.
bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

}  // namespace mox::test
