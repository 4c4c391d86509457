// A simulated wallboard (wbsim --json) run for a test, with its screens read back.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace mox::test {

struct SimBoard {
    std::unique_ptr<ChildProcess> process;
    std::string address;
    uint16_t port = 0;

    // Every JSON line the board printed so far.
    std::vector<nlohmann::json> Lines() const;
    // Its display packets so far (valid and bad).
    std::vector<nlohmann::json> Packets() const;
    // The last valid display packet's line (rows, colours, blink), null when none.
    nlohmann::json LastScreen() const;
};

// Starts `wbsim` (its path in `bin`) in `dir` with --json on address:port (port 0: any free
// port, read back) and the extra arguments; waits until it listens. Null when it did not start.
std::unique_ptr<SimBoard> StartSimBoard(const std::string& bin, const std::string& dir, const std::string& address,
                                        uint16_t port, const std::vector<std::string>& extra = {});

}  // namespace mox::test
