// Reads the port a server under test bound from what it printed, for servers started on port 0.
#pragma once

#include <chrono>
#include <string>

#include "support/child_process.h"

namespace mox::test {

// Waits until the child's standard output holds "<label>: N" and returns N as text; empty when
// it did not appear within the time-out. moxserver prints "Port Number: N" for its CS Port.
std::string WaitForLoggedPort(ChildProcess& child, const std::string& label = "Port Number",
                              std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

}  // namespace mox::test
