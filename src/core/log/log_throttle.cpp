#include "core/log/log_throttle.h"

namespace mox {

bool LogThrottle::Allow(const std::string& key, std::time_t now, int* heldBack) {
    std::lock_guard lk(m_);
    auto it = keys_.find(key);
    if (it != keys_.end()) {
        // A clock set back counts as a new period, or the key would stay quiet for as long.
        if (now >= it->second.last && now - it->second.last < period_) {
            ++it->second.held;
            return false;
        }
        if (heldBack) *heldBack = it->second.held;
        it->second = Entry{now, 0};
        return true;
    }
    if (keys_.size() >= maxKeys_) {
        // Many addresses at once: forget the quiet ones; past the bound, forget all (a few
        // more lines rather than unbounded memory).
        for (auto e = keys_.begin(); e != keys_.end();)
            e = now - e->second.last >= period_ ? keys_.erase(e) : std::next(e);
        if (keys_.size() >= maxKeys_) keys_.clear();
    }
    if (heldBack) *heldBack = 0;
    keys_.emplace(key, Entry{now, 0});
    return true;
}

}  // namespace mox
