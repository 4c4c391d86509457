/*
 * Measures the text with one vsnprintf pass and writes it with a second.
 */
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/format.h"

namespace mox {

std::string Format(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    va_list ap2;
    // The first pass uses up ap, so the second needs a copy.
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, format, ap2);
    }
    va_end(ap2);
    return out;
}

}  // namespace mox
