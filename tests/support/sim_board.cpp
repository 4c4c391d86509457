/*
 * Starts the simulated board as a child process and reads its screens back from the JSON lines it
 * prints. StartSimBoard returns the board once it has reported its port on standard error. Lines
 * parses the whole output anew on each call, Packets filters that, and LastScreen picks from the
 * packets, so the results follow whatever the child has printed by then.
 */
#include "support/sim_board.h"

#include <atomic>
#include <regex>
#include <sstream>

namespace mox::test {

std::vector<nlohmann::json> SimBoard::Lines() const {
    std::vector<nlohmann::json> out;
    std::istringstream in(process->Stdout());
    std::string line;
    while (std::getline(in, line)) {
        // Parsing without exceptions lets a line that is still being written be skipped; the next
        // call reads it again.
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded()) out.push_back(std::move(j));
    }
    return out;
}

std::vector<nlohmann::json> SimBoard::Packets() const {
    std::vector<nlohmann::json> out;
    for (auto& j : Lines())
        if (j.value("kind", "") == "display") out.push_back(j);
    return out;
}

nlohmann::json SimBoard::LastScreen() const {
    nlohmann::json last;
    for (auto& j : Packets())
        if (j.value("valid", false)) last = j;
    return last;
}

std::unique_ptr<SimBoard> StartSimBoard(const std::string& bin, const std::string& dir, const std::string& address,
                                        uint16_t port, const std::vector<std::string>& extra) {
    auto board = std::make_unique<SimBoard>();
    board->address = address;
    std::vector<std::string> argv{bin, "--json", "--address", address, "--port", std::to_string(port)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    static std::atomic<int> started{0};   // several boards may share an address, on other ports
    board->process = std::make_unique<ChildProcess>(argv, dir, "wbsim-" + address + "-" + std::to_string(++started));
    const std::regex listening("listening on port (\\d+)");
    bool up = WaitUntil(
        [&] {
            std::smatch m;
            std::string err = board->process->Stderr();
            if (!std::regex_search(err, m, listening)) return false;
            board->port = static_cast<uint16_t>(std::stoi(m[1]));
            return true;
        },
        std::chrono::milliseconds(10000));
    // Dropping the board here also kills a child that still runs, through the ChildProcess
    // destructor.
    if (!up) return nullptr;
    return board;
}

}  // namespace mox::test
