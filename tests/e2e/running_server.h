// The real moxserver in a temporary directory with its configuration databases, CS Port and
// MOX Port 0; the request port is read back from its log. For the end-to-end tests.
#pragma once

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/wait.h>

#include "config/config_create.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace mox {

struct RunningServer {
    // `extraSettings`: more lines of the [Settings] section.
    explicit RunningServer(const std::string& extraSettings = "") {
        dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n" + extraSettings);
        EXPECT_TRUE(CreateConfigDatabases(dir.Path(), false, false).ok);
        server = std::make_unique<test::ChildProcess>(std::vector<std::string>{MOXSERVER_BIN}, dir.Path(), "moxserver");
        const std::string key = "Request service listening on port ";
        EXPECT_TRUE(test::WaitUntil(
            [&] {
                std::string log = dir.Read("mox.log");
                size_t at = log.find(key);
                if (at == std::string::npos) return false;
                port = static_cast<uint16_t>(std::stoi(log.substr(at + key.size())));
                return true;
            },
            std::chrono::milliseconds(10000)));
    }
    ~RunningServer() {
        server->Signal(SIGTERM);
        server->Wait(std::chrono::milliseconds(10000));
    }
    // Runs moxctl against the server; its exit status, with its standard output in `out`.
    int Moxctl(const std::string& args, std::string* out = nullptr) const {
        std::string cmd = std::string(MOXCTL_BIN) + " --port " + std::to_string(port) + " " + args + " 2>&1";
        FILE* p = ::popen(cmd.c_str(), "r");
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
        int status = ::pclose(p);
        if (out) *out = text;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool LogHas(const std::string& text) const {
        return test::WaitUntil([&] { return dir.Read("mox.log").find(text) != std::string::npos; }, std::chrono::milliseconds(5000));
    }

    test::TempDir dir;
    std::unique_ptr<test::ChildProcess> server;
    uint16_t port = 0;
};

}  // namespace mox
