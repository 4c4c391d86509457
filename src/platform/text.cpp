/*
 * Finds control bytes in a text and writes them out as visible escapes, with one shared test
 * deciding what counts as control.
 */
#include "platform/text.h"

#include <cstdio>

namespace mox {

namespace {
// Takes the byte unsigned: as a signed char, 0xE9 would be negative and pass for a control byte.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }
}  // namespace

bool HasControlChars(std::string_view text) {
    for (char c : text)
        if (IsControl(static_cast<unsigned char>(c))) return true;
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
