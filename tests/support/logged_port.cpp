/*
 * Polls the child's captured standard output until the label, a colon and digits appear, and
 * returns the digits. The label enters the regular expression unescaped.
 */
#include "support/logged_port.h"

#include <regex>

namespace mox::test {

std::string WaitForLoggedPort(ChildProcess& child, const std::string& label, std::chrono::milliseconds timeout) {
    const std::regex pattern(label + ": (\\d+)");
    std::string port;
    WaitUntil(
        [&] {
            std::smatch m;
            std::string out = child.Stdout();
            if (!std::regex_search(out, m, pattern)) return false;
            port = m[1];
            return true;
        },
        timeout);
    return port;
}

}  // namespace mox::test
