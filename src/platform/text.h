// Fixed-size, zero-terminated text fields of the server's tables.
#pragma once

#include <cstring>
#include <string_view>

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

}  // namespace mox
