#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace mox {
namespace {

// The test works through the text in blocks: a control character is found wherever it falls,
// at a block's edges and in the tail after the last whole block.
TEST(Text, FindsControlCharsAnywhere) {
    const std::string clean(70, 'a');
    EXPECT_FALSE(HasControlChars(clean));
    EXPECT_FALSE(HasControlChars(""));
    EXPECT_FALSE(HasControlChars("Jan-04-27 10:00:00 - Call Info( ANSWERCALL ) > Success \x80\xFF"));
    for (size_t at : {0, 1, 31, 32, 33, 63, 64, 65, 69}) {
        for (char c : {'\0', '\n', '\x1F', '\x7F'}) {
            std::string text = clean;
            text[at] = c;
            EXPECT_TRUE(HasControlChars(text)) << "at " << at << " code " << int(c);
            EXPECT_TRUE(HasControlChars(std::string_view(text).substr(0, at + 1))) << "at " << at;
        }
    }
}

}  // namespace
}  // namespace mox
