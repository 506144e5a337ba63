// SPDX-License-Identifier: GPL-3.0-or-later
// The pure rules of the HTML message dialog.
#include "rules/HtmlDialogRules.h"
#include "config/IniValues.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using namespace zel;

// leadingDecimal skips leading spaces, takes one optional sign and reads digits up to the first
// non-digit. Text with no digits gives 0, and values beyond int are clamped to INT_MAX or INT_MIN.
TEST(HtmlDialogRules, SizeAndPositionValuesReadAsTheirLeadingDigits)
{
    const struct {
        const char *text;
        int value;
    } cases[] = {
        { "400", 400 },
        { " 300px", 300 },
        { "12abc34", 12 },
        { "abc", 0 },
        { "", 0 },
        { "-20", -20 },
        { "+7", 7 },
        { "0", 0 },
        { "99999999999", INT_MAX },
        { "-99999999999", INT_MIN },
    };
    for (const auto &c : cases)
        EXPECT_EQ(leadingDecimal(c.text), c.value) << c.text;
}

TEST(HtmlDialogRules, CountdownCaptionAndDeadline)
{
    // The caption shows the seconds left, here 90 - 1 = 89, which is 01:29.
    EXPECT_EQ(countdownTick("Notice", 90, 1).Caption, "Notice - 01:29");
    EXPECT_FALSE(countdownTick("Notice", 90, 90).Expired);
    EXPECT_EQ(countdownTick("Notice", 90, 90).Caption, "Notice - 00:00");
    // Expired only once the elapsed seconds pass the total. At exactly 90 of 90, the dialog still
    // shows 00:00.
    EXPECT_TRUE(countdownTick("Notice", 90, 91).Expired);
    // Minutes are shown modulo 60.
    EXPECT_EQ(countdownTick("T", 3725, 0).Caption, "T - 02:05");
    // Zero or fewer seconds: the first tick ends the dialog.
    EXPECT_TRUE(countdownTick("T", 0, 1).Expired);
    EXPECT_TRUE(countdownTick("T", -5, 1).Expired);
}

// Only steps -1, 2 and 9 are pinned to pixel sizes. For steps 1 and 3 the test asks only that the
// size grows with the step.
TEST(HtmlDialogRules, TextSizeStepsAndSourceNames)
{
    EXPECT_EQ(textPixelSizeForStep(-1), 12);
    EXPECT_EQ(textPixelSizeForStep(2), 16);
    EXPECT_EQ(textPixelSizeForStep(9), 24);
    EXPECT_LT(textPixelSizeForStep(1), textPixelSizeForStep(3));

    // A string with a scheme counts as an address, even with another URL in its query. Paths do
    // not count, whether absolute, relative or starting with a drive letter whose colon looks like
    // a scheme.
    EXPECT_TRUE(isAddress("http://host/denied.html?u=http://x/"));
    EXPECT_TRUE(isAddress("file:///srv/page.html"));
    EXPECT_TRUE(isAddress("about:blank"));
    EXPECT_FALSE(isAddress("/srv/zel/access.html"));
    EXPECT_FALSE(isAddress("C:\\zel\\access.html"));
    EXPECT_FALSE(isAddress("access.html"));
}

} // namespace
