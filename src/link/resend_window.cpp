#include "link/resend_window.h"

namespace mox {

void NoteHandledNumber(ResendWindow& w, int32_t number, std::time_t now) {
    w.recent.push_back({number, now});
    if (w.recent.size() > kRecentNumbers) w.recent.pop_front();
    if (now < w.openUntil) w.window.insert(number);
}

void OpenResendWindow(ResendWindow& w, std::time_t now) {
    w.window.clear();
    w.openUntil = 0;
    if (w.recent.empty()) return;
    // Measured from the last record before the drop, not from the reconnection, which may come
    // hours later.
    const std::time_t from = w.recent.back().at - kResendSeconds;
    for (auto it = w.recent.rbegin(); it != w.recent.rend() && it->at >= from; ++it) w.window.insert(it->number);
    w.openUntil = now + kResendSeconds;
}

bool IsResentNumber(ResendWindow& w, int32_t number, std::time_t now) {
    if (w.openUntil == 0) return false;
    if (now >= w.openUntil) {
        w.window.clear();
        w.openUntil = 0;
        return false;
    }
    return w.window.count(number) != 0;
}

}  // namespace mox
