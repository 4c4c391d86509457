// An in-process server in a temporary working directory of its own, with the demonstration
// configuration and its ports on 0: the base of the tests that drive the whole server through
// the fake clock. The server works in its working directory; each test runs in a process of
// its own, so the directory change is the test's alone.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <string>

#include "app/server.h"
#include "config/config_create.h"
#include "core/queue/call_record.h"
#include "support/temp_dir.h"

namespace mox::test {

// A call answered by agent 101 on line 201 of group 1, both of the demonstration configuration.
inline CallRecord AnsweredCallOnLine201() {
    CallRecord c;
    c.callType = ANSWERCALL;
    c.group = 1;
    c.lineSubgroup = 1;
    c.lineId = 201;
    c.agentSubgroup = 1;
    c.agentId = 101;
    return c;
}

class ServerInDir : public testing::Test {
protected:
    explicit ServerInDir(std::time_t start) : clock(start) {}

    TempDir dir;
    FakeClock clock;
    std::unique_ptr<Server> server;

    // Writes the configuration, moves into the directory and makes the server (not started),
    // its UI-log echo off and its ports on 0.
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previous_ = cwd;
        ASSERT_TRUE(CreateConfigDatabases(dir.Path(), true, false).ok);
        ASSERT_EQ(chdir(dir.Path().c_str()), 0);
        MakeServer();
    }
    // Runs the exit path of a server still there and moves back.
    void TearDown() override {
        StopServer();
        ASSERT_EQ(chdir(previous_.c_str()), 0);
    }
    void MakeServer() {
        server = std::make_unique<Server>(clock);
        server->logs.ui.echoStdout = false;
        server->settings.csPort = 0;
        server->settings.moxPort = 0;
        server->settings.consolePort = 0;
    }
    void StopServer() {
        if (server) RunExitPath(*server);
        server.reset();
    }

private:
    std::string previous_;
};

}  // namespace mox::test
