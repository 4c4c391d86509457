#include "platform/text.h"

#include <cstdio>

namespace mox {

namespace {
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }
}  // namespace

bool HasControlChars(std::string_view text) {
    // Whole blocks are tested without a branch per character, which the compiler turns into a
    // few vector compares: every line of the UI log is asked.
    constexpr size_t kBlock = 32;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        bool any = false;
        for (size_t k = 0; k < kBlock; ++k) any |= IsControl(p[i + k]);
        if (any) return true;
    }
    for (; i < n; ++i)
        if (IsControl(p[i])) return true;
    return false;
}

std::string EscapeControlChars(std::string_view text, size_t maxLength) {
    std::string out;
    out.reserve(text.size() < maxLength ? text.size() : maxLength);
    for (char ch : text) {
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
