// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/IniValues.h"

#include <gtest/gtest.h>

#include <limits>

namespace zel {
namespace {

using Text = std::optional<std::string>;

// One call of iniString: the text read for the key, where an empty optional means the key is
// absent from the file, and the result expected when the key's default is "default".
struct StringCase {
    Text text;
    std::string expected;
};

TEST(IniValues, StringKeysFollowTheTrueFalseRules)
{
    // TRUE in any letter case gives the default and FALSE gives the empty string. Only the exact
    // word counts, so "TRUE " with its trailing space and "0" come back unchanged, as does a
    // present but empty value.
    const StringCase cases[] = {
        { std::nullopt, "default" }, // absent
        { "TRUE", "default" },
        { "true", "default" },
        { "tRuE", "default" },
        { "FALSE", "" },
        { "false", "" },
        { "", "" }, // present and empty
        { "Kiosk", "Kiosk" },
        { "TRUE ", "TRUE " },
        { "0", "0" },
    };
    for (const StringCase &c : cases)
        EXPECT_EQ(iniString(c.text, "default"), c.expected) << (c.text ? *c.text : "(absent)");
}

struct IntCase {
    Text text;
    int32_t expected;
};

TEST(IniValues, IntegerKeysReadTheLeadingNumber)
{
    constexpr int32_t max = std::numeric_limits<int32_t>::max();
    constexpr int32_t min = std::numeric_limits<int32_t>::min();
    // Absent, empty or TRUE give the default 77, and FALSE gives 0. Any other text is read as a
    // leading decimal after blanks and one sign, stopping at the first non-digit. So "1.9" gives 1
    // and "0x10" gives 0. Values past the int32 range clamp, so "2147483648" gives max.
    const IntCase cases[] = {
        { std::nullopt, 77 },
        { "", 77 },
        { "TRUE", 77 },
        { "True", 77 },
        { "FALSE", 0 },
        { "false", 0 },
        { "12", 12 },
        { "12abc", 12 },
        { "abc", 0 },
        { "-3", -3 },
        { "+4", 4 },
        { "  \t9", 9 },
        { "- 5", 0 },
        { "1.9", 1 },
        { "0x10", 0 },
        { "2147483647", max },
        { "2147483648", max },
        { "99999999999999999999", max },
        { "-2147483648", min },
        { "-99999999999", min },
    };
    for (const IntCase &c : cases)
        EXPECT_EQ(iniInt(c.text, 77), c.expected) << (c.text ? *c.text : "(absent)");
}

struct BoolCase {
    Text text;
    bool defaultValue;
    bool expected;
};

TEST(IniValues, BooleanKeysAreTrueOnlyForTheWordTrue)
{
    // An absent key gives the default. Of the present texts, only "true" in any letter case is
    // true, so "1", "Yes", "On" and even the empty text are false.
    const BoolCase cases[] = {
        { std::nullopt, true, true },
        { std::nullopt, false, false },
        { "TRUE", false, true },
        { "true", false, true },
        { "FALSE", true, false },
        { "1", true, false },
        { "Yes", true, false },
        { "On", true, false },
        { "", true, false },
    };
    for (const BoolCase &c : cases)
        EXPECT_EQ(iniBool(c.text, c.defaultValue), c.expected) << (c.text ? *c.text : "(absent)");
}

TEST(IniValues, RegistryTextHasNoTrueFalseHandlingForIntegers)
{
    // Registry strings get the same TRUE/FALSE handling as INI strings. registryInt has no
    // default, though, so TRUE and the empty text both give 0.
    EXPECT_EQ(registryString("TRUE", "default"), "default");
    EXPECT_EQ(registryString("false", "default"), "");
    EXPECT_EQ(registryString("", "default"), "");
    EXPECT_EQ(registryInt("TRUE"), 0);
    EXPECT_EQ(registryInt(""), 0);
    EXPECT_EQ(registryInt("42px"), 42);
    EXPECT_TRUE(registryBool("True"));
    EXPECT_FALSE(registryBool("1"));
}

TEST(IniValues, LeadingDecimalReportsWhatItUsed)
{
    // Starts at 99 so the checks prove that leadingDecimal always writes the count, even 0 when
    // there are no digits.
    size_t used = 99;
    // used is 3 here: the leading blank plus the two digits.
    EXPECT_EQ(leadingDecimal(" 12abc", &used), 12);
    EXPECT_EQ(used, 3u);
    EXPECT_EQ(leadingDecimal("abc", &used), 0);
    EXPECT_EQ(used, 0u);
}

TEST(IniValues, Utf16LengthCountsSurrogatePairs)
{
    // utf16Length counts UTF-16 code units. The two-byte é is one unit, and the four-byte
    // character needs two.
    EXPECT_EQ(utf16Length("abc"), 3u);
    EXPECT_EQ(utf16Length("\xC3\xA9"), 1u); // é
    EXPECT_EQ(utf16Length("\xF0\x9F\x98\x80"), 2u); // an emoji: a surrogate pair
}

} // namespace
} // namespace zel
