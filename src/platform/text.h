// Fixed-size, zero-terminated text fields of the server's tables.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <cstdint>

namespace mox {

// Copies `src` into the field, cut to N-1 characters, the rest zero-filled.
template <size_t N>
void SetText(char (&dst)[N], std::string_view src) {
    size_t n = src.size() < N - 1 ? src.size() : N - 1;
    std::memcpy(dst, src.data(), n);
    std::memset(dst + n, 0, N - n);
}

// The field's text up to its terminator (or its whole size when it has none).
template <size_t N>
std::string_view TextOf(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

// True when the text holds a byte below 0x20 or 0x7F (a line end, an escape, ...).
bool HasControlChars(std::string_view text);
// The text with every control byte written out as "\n", "\r", "\t" or "\x1b", so that no
// text can start a new log line or move a terminal's cursor. Bytes from 0x80 up (Windows-1252
// letters) stay. A longer text is cut to `maxLength` bytes of the result, followed by "...".
std::string EscapeControlChars(std::string_view text, size_t maxLength = SIZE_MAX);

// The longest text from a peer (a record, a name, request data) a log line shows.
inline constexpr size_t kPeerTextLogMax = 512;
// A peer's text as a log line shows it: escaped and cut at kPeerTextLogMax.
inline std::string PeerText(std::string_view text) { return EscapeControlChars(text, kPeerTextLogMax); }

}  // namespace mox
