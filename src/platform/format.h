// printf-style formatting into a std::string, for the fixed message texts with values.
#pragma once

#include <string>

namespace mox {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace mox
