// The records a CC sends again after a numbered reconnection. The CC keeps every record whose
// acknowledgement it has not seen and sends them all again, with their numbers, when the server
// answers a reconnection with RM=5. Those that reached the server just before the drop were
// handled already; their acknowledgements went down with the connection. The rule of the last
// event number does not catch them: the first re-sent record lowers that number, and the ones
// after it rise above it again.
//
// So the link remembers the numbers it handled lately (the last kRecentNumbers, each with the
// second it came), and for kResendSeconds after a numbered reconnection a record whose number is
// one of those handled in the kResendSeconds before the drop is a repeat. A CC that starts its
// numbering afresh is held back by nothing but those few numbers, and only within that time.
// Link thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <unordered_set>

namespace mox {

inline constexpr size_t kRecentNumbers = 4096;
inline constexpr std::time_t kResendSeconds = 60;

struct ResendWindow {
    struct Handled {
        int32_t number;
        std::time_t at;
    };
    std::deque<Handled> recent;          // the numbers handled lately, oldest first
    std::unordered_set<int32_t> window;  // numbers that repeat while the window is open
    std::time_t openUntil = 0;           // local seconds; the window is shut at and after it
};

// A record with `number` was handled at `now`. While the window is open the number joins it:
// a record that came on the new connection before the CC's re-sends is handled only once too.
void NoteHandledNumber(ResendWindow& w, int32_t number, std::time_t now);
// The server has answered a reconnection with RM=5: the numbers handled in the kResendSeconds
// before the last one handled repeat until `now` + kResendSeconds.
void OpenResendWindow(ResendWindow& w, std::time_t now);
// Whether a record numbered `number` arriving at `now` is one handled before the drop.
bool IsResentNumber(ResendWindow& w, int32_t number, std::time_t now);

}  // namespace mox
