#include <gtest/gtest.h>

#include "platform/cp1252.h"

namespace mox {
namespace {

TEST(Cp1252, ConvertsForDisplay) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"Sales 01", "Sales 01"},
        {"Caf\xE9", "Caf\xC3\xA9"},                  // é
        {"\x80 5", "\xE2\x82\xAC 5"},                // the euro sign
        {"\x93quoted\x94", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
        {"\x9F\xFF", "\xC5\xB8\xC3\xBF"},             // Ÿ ÿ
        {"a\x81z", "a\xEF\xBF\xBDz"},                 // undefined in the code page
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(Cp1252ToUtf8(c.in), c.out);
}

}  // namespace
}  // namespace mox
