// A wallboard model on its own live state and fake clock, with every packet handed to the
// delivery captured (board, address, screen text).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"
#include "wallboard/display_packet.h"
#include "wallboard/refresh.h"
#include "wallboard/screens.h"
#include "wallboard/wallboards.h"

namespace mox::test {

// Monday 2 March 2026, 09:05:00 local time.
inline std::time_t MondayMorning() {
    // Years count from 1900 and months from 0, so 126 and 2 mean March 2026. The -1 leaves open
    // whether daylight saving applies.
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 2;
    tm.tm_mday = 2;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_isdst = -1;
    return FromLocalTm(tm);
}

// The capture gets views only, so the strings here are copies that tests can still read after the
// send.
struct SentScreen {
    int board;
    std::string address;
    std::string text;     // the screen text inside the packet
    std::string packet;
};

// The order of the members matters: logs, live and wb are built from references to members above
// them, so these must be declared first.
struct WallboardFixture : ::testing::Test {
    FakeClock clock{MondayMorning()};
    Logs logs{clock};
    PendingQueue queue;
    LiveState live{clock, queue, logs};
    WallboardDelivery delivery;
    Wallboards wb{clock, live, delivery};
    std::vector<SentScreen> sent;

    WallboardFixture() {
        {
            TimedLock lock(live.lock, wait::kLiveStateLink);
            InitGroupRecords(live);
        }
        // Each captured packet is parsed here, so a malformed one fails the running test even if
        // that test looks only at the text.
        delivery.capture = [this](int board, std::string_view address, std::string_view packet) {
            DisplayPacketView view;
            EXPECT_EQ(ParseDisplayPacket(packet, view), PacketFault::None);
            sent.push_back({board, std::string(address), std::string(view.text), std::string(packet)});
        };
    }

    // An active board in `slot` of a type, showing a group, at 127.0.0.(11 + slot).
    WallboardRecord& Board(int slot, int type, int group) {
        // The slot is activated first and its type, group and address are filled in afterwards.
        ActivateWallboard(wb.table, slot, DisplayClassOfType(type), clock.NowSeconds());
        WallboardRecord& r = wb.table.slots[slot];
        r.type = type;
        r.group = group;
        SetText(r.address, "127.0.0." + std::to_string(11 + slot));
        wb.table.anyActive = true;
        return r;
    }
    // With 0 agents the group becomes unstaffed; both fields are set together so that they agree.
    void Staff(int group, int agents = 1) {
        live.groups[group].staffed = agents > 0;
        live.groups[group].agentsSignedIn = agents;
    }
    // The language is read at this moment, so a test that wants another one must set it before the
    // call. A second message under the same key replaces the first.
    void Message(int key, const std::string& text) {
        wb.lists.messages[key] = MakeMessage(text, 0, wb.language.load());
    }
    int Refresh(int slot) { return RefreshWallboard(wb, slot); }
    // Negative seconds set the clock back.
    void Advance(int seconds) { clock.Advance(std::chrono::seconds(seconds)); }
    // The reference points into `sent` and may dangle after the next send. The static empty string
    // gives it something to refer to when nothing was sent.
    const std::string& LastText() {
        static const std::string kNone;
        return sent.empty() ? kNone : sent.back().text;
    }
    // The slot must already have a display state, as the pointer is followed directly.
    WallboardDisplayState& Display(int slot) { return *wb.table.slots[slot].display; }
};

// The text with escape sequences written out ("\e[2J" as "<2J>"), for readable failures.
inline std::string Readable(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that a byte such as 0x82 compares as above 0x7f and prints as two hex
        // digits.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
            size_t end = i + 2;
            while (end < text.size() && !std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
            out += '<';
            // For ESC[2J, end is i+3, so the length end-i-1 is 2 and "2J" is copied. An unfinished
            // sequence runs to the end of the text, where substr shortens it.
            out += text.substr(i + 2, end - i - 1);
            out += '>';
            i = end;
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace mox::test

namespace mox {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// DisplayEntry and not in mox::test.
inline void PrintTo(const DisplayEntry& e, std::ostream* os) { *os << "(key " << e.key << ", category " << e.category << ")"; }
}  // namespace mox
