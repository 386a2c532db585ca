/*
 * Checks the conversions by a round trip over one- to four-byte characters, by the stop at NUL and
 * by the exception for malformed input.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "vci/base/TextConversion.h"

TEST(TextConversionTest, ConvertsBothWaysUpToTheFirstNul) {
    // The literal is split before the e, which would otherwise be read as another digit of the hex
    // escape.
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80";
    EXPECT_EQ(vci::narrow(vci::widen(text)), text);
    // One wide unit per character, and a surrogate pair for the emoji where wide is 16-bit.
    EXPECT_EQ(vci::widen(text).size(), sizeof(wchar_t) == 2 ? 10u : 9u);
    // The explicit length carries the NUL and the text after it into the string.
    EXPECT_EQ(vci::narrow(std::wstring(L"ab\0cd", 5)), "ab");
    EXPECT_EQ(vci::widen(std::string("ab\0cd", 5)), L"ab");
}

TEST(TextConversionTest, InvalidInputFailsWithBadConversion) {
    const std::string invalid[] = {"\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\x80"};
    for (const auto& text : invalid) {
        try {
            vci::widen(text);
            ADD_FAILURE() << "accepted invalid text";
        } catch (const std::range_error& error) {
            EXPECT_STREQ(error.what(), "bad conversion");
        }
    }
    EXPECT_THROW(vci::narrow(std::wstring(1, static_cast<wchar_t>(0xD800))), std::range_error);
}
