// Saturating conversions into the 32 bits that every stored count and duration has: sums are
// taken wider and clamped where they are stored, so a large figure sticks at the limit
// instead of wrapping into a negative one.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace mox {

inline int32_t ClampToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Truncated toward zero; not a number gives 0.
inline int32_t ClampToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Truncated toward zero and held at the 64-bit limits; not a number gives 0.
inline int64_t ClampToInt64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// a + b, clamped.
inline int32_t SaturatingAdd(int32_t a, int32_t b) { return ClampToInt32(int64_t{a} + b); }

}  // namespace mox
