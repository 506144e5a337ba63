// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <string>

using namespace zel::platform;

namespace {

TEST(Text, CaseHelpers)
{
    EXPECT_TRUE(equalsIgnoreCase("KioskMode", "KIOSKMODE"));
    EXPECT_FALSE(equalsIgnoreCase("KioskMode", "KioskMod"));
    EXPECT_FALSE(equalsIgnoreCase("a[", "A{")); // '[' and '{' are not letters
    EXPECT_FALSE(equalsIgnoreCase("\xC4", "\xE4")); // nor are Latin-1 letters
    EXPECT_EQ(toLowerAscii("Ab\xC3\x84Z"), "ab\xC3\x84z");
}

TEST(Text, LowersAsciiLettersOnlyInEveryPositionOfAWord)
{
    // Longer than one 8-byte word, so both the word loop and the tail see each case: the
    // neighbours of "A" and "Z" ('@', '[') and the same letters with the top bit set
    // (0xC1 = 'A' | 0x80, 0xDA = 'Z' | 0x80) must stay as they are.
    const std::string upper = "@AZ[\xC1\xDA`{MIXED\xC3\x84"
                              "Case-0123456789";
    const std::string lower = "@az[\xC1\xDA`{mixed\xC3\x84"
                              "case-0123456789";
    for (size_t length = 0; length <= upper.size(); ++length) {
        std::string text = upper.substr(0, length);
        lowerAsciiInPlace(text);
        EXPECT_EQ(text, lower.substr(0, length)) << length;
    }
}

TEST(Text, ReplaceAll)
{
    struct Case {
        const char *text, *marker, *with, *expected;
    };
    const Case cases[] = {
        { "a[URL]b[URL]", "[URL]", "x", "axbx" },
        { "[URL]", "[URL]", "[URL][URL]", "[URL][URL]" }, // put-in text is not searched again
        { "[CODE]-[URL]", "[URL]", "", "[CODE]-" }, { "none", "[URL]", "x", "none" },
        { "aaa", "aa", "b", "ba" }, // left to right, no overlaps
        { "text", "", "x", "text" }, // an empty marker changes nothing
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        replaceAll(text, c.marker, c.with);
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.marker;
    }
}

} // namespace
