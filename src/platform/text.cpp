#include "platform/text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace mox {

namespace {
// Takes the byte unsigned: as a signed char, 0xE9 would be negative and pass for a control byte.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }
}  // namespace

bool HasControlChars(std::string_view text) {
    // Eight characters at a time, without a branch per character: every line of the UI log is
    // asked. A byte below 0x20 borrows into its top bit when 0x20 is taken from it, and 0x7F is
    // the byte that the exclusive or with 0x7F leaves at zero; bytes from 0x80 up are never
    // counted, their top bit being set already.
    constexpr uint64_t kOnes = 0x0101010101010101ull, kTops = 0x8080808080808080ull;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, p + i, sizeof x);
        const uint64_t del = x ^ (kOnes * 0x7F);
        if ((((x - kOnes * 0x20) & ~x) | ((del - kOnes) & ~del)) & kTops) return true;
    }
    for (; i < n; ++i)
        if (IsControl(p[i])) return true;
    return false;
}

std::string EscapeControlChars(std::string_view text, size_t maxLength) {
    std::string out;
    out.reserve(text.size() < maxLength ? text.size() : maxLength);
    for (char ch : text) {
        // Checked only when another byte follows, so a text that just fits gets no dots: with
        // maxLength 3, "abc" stays and "abcd" gives "abc...".
        if (out.size() >= maxLength) {
            out += "...";
            return out;
        }
        unsigned char c = static_cast<unsigned char>(ch);
        if (!IsControl(c)) {
            out.push_back(ch);
            continue;
        }
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                char buf[5];
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
            }
        }
    }
    return out;
}

}  // namespace mox
