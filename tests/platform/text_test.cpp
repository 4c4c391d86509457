#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace mox {
namespace {

// The check works through the text eight characters at a time: every byte value is told
// right wherever it falls, in a whole word or in the tail after the last one, beside low,
// boundary and high neighbours alike.
TEST(Text, FindsControlCharsAnywhere) {
    EXPECT_FALSE(HasControlChars(""));
    EXPECT_FALSE(HasControlChars("Jan-04-27 10:00:00 - Call Info( ANSWERCALL ) > Success \x80\x9F\xA0\xFF"));
    for (char fill : {'a', ' ', '\x7E', '\x80', '\xFF'}) {
        const std::string clean(21, fill);
        EXPECT_FALSE(HasControlChars(clean));
        for (size_t at : {0, 1, 7, 8, 9, 15, 16, 20}) {
            for (int c = 0; c < 256; ++c) {
                std::string text = clean;
                text[at] = static_cast<char>(c);
                const bool control = c < 0x20 || c == 0x7F;
                EXPECT_EQ(HasControlChars(text), control) << "at " << at << " code " << c;
                EXPECT_EQ(HasControlChars(std::string_view(text).substr(0, at + 1)), control) << "at " << at << " code " << c;
            }
        }
    }
}

}  // namespace
}  // namespace mox
