#include "config/duration_text.h"

#include <cctype>

namespace mox {
namespace {

int32_t Digits(std::string_view t, size_t& p) {
    int64_t v = 0;
    while (p < t.size() && std::isdigit(static_cast<unsigned char>(t[p]))) {
        if (v < 100000000) v = v * 10 + (t[p] - '0');
        ++p;
    }
    return static_cast<int32_t>(v);
}

}  // namespace

void SplitColonNumbers(std::string_view text, int32_t& first, int32_t& second) {
    size_t p = 0;
    while (p < text.size() && text[p] == ' ') ++p;
    first = Digits(text, p);
    second = 0;
    size_t colon = text.find(':', p);
    if (colon == std::string_view::npos) return;
    size_t q = colon + 1;
    second = Digits(text, q);
}

int32_t ParseDurationText(std::string_view text) {
    int32_t m, s;
    SplitColonNumbers(text, m, s);
    // A configuration database may hold any text: a duration past the 32-bit range is kept at
    // its top rather than wrapped.
    const int64_t seconds = int64_t{m} * 60 + s;
    return seconds > INT32_MAX ? INT32_MAX : static_cast<int32_t>(seconds);
}

}  // namespace mox
