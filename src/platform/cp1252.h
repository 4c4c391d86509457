// Texts of the server are 8-bit Windows-1252 and kept byte for byte; a text shown in the browser
// console is converted to UTF-8 for display only.
#pragma once

#include <string>
#include <string_view>

namespace mox {

// The UTF-8 form of a Windows-1252 text. The five bytes the code page leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) become U+FFFD; a NUL stays U+0000.
std::string Cp1252ToUtf8(std::string_view text);

}  // namespace mox
