// At most one log line per key (a peer's address, a kind of refusal) per period, so a peer
// that retries without pause cannot fill the logs. The lines held back are counted, and the
// next line that may be written can say how many there were. Safe from any thread.
#pragma once

#include <cstddef>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>

namespace mox {

class LogThrottle {
public:
    explicit LogThrottle(std::time_t periodSeconds = 60, size_t maxKeys = 4096)
        : period_(periodSeconds), maxKeys_(maxKeys) {}

    // True when a line for `key` may be written at `now` (none was in the last period);
    // `heldBack` then receives how many were held back since the last one. False counts this
    // one as held back.
    bool Allow(const std::string& key, std::time_t now, int* heldBack = nullptr);

private:
    struct Entry {
        std::time_t last = 0;
        int held = 0;
    };
    std::mutex m_;
    std::time_t period_;
    size_t maxKeys_;
    std::unordered_map<std::string, Entry> keys_;
};

}  // namespace mox
