// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/IsbnRules.h"
#include "config/Configuration.h"

#include <gtest/gtest.h>

namespace {

using zel::ExtractIsbnCandidates;
using zel::IsbnMarkup;
using zel::IsValidIsbn;

struct ValidityCase {
    const char16_t *text;
    bool valid;
};

class IsbnValidity : public ::testing::TestWithParam<ValidityCase> { };

TEST_P(IsbnValidity, Checks)
{
    const std::u16string text = GetParam().text;
    EXPECT_EQ(IsValidIsbn(text), GetParam().valid)
        << std::string(text.begin(), text.end()); // the cases are ASCII
}

INSTANTIATE_TEST_SUITE_P(Table, IsbnValidity,
    ::testing::Values(
        // ISBN-10: weighted sum divisible by 11; hyphens anywhere are ignored.
        ValidityCase { u"0-306-40615-2", true }, ValidityCase { u"0306406152", true },
        ValidityCase { u"--03064-0615-2-", true }, ValidityCase { u"0-306-40615-3", false },
        ValidityCase { u"0-306-40615-1", false }, ValidityCase { u"3-060-40615-2", false },
        // A last "X" is taken without any check; a lower-case one is no digit.
        ValidityCase { u"0-306-40615-X", true }, ValidityCase { u"1-111-11111-X", true },
        ValidityCase { u"0-306-40615-x", false }, ValidityCase { u"X-306-40615-2", false },
        // ISBN-13 / EAN-13.
        ValidityCase { u"9780306406157", true }, ValidityCase { u"978-0-306-40615-7", true },
        ValidityCase { u"9780306406158", false }, ValidityCase { u"9780306406156", false },
        ValidityCase { u"4006381333931", true }, // any bar code that passes
        // A last "X" counts like a check digit 0.
        ValidityCase { u"978316148410X", true }, ValidityCase { u"9783161484100", true },
        ValidityCase { u"978030640615X", false },
        // Wrong lengths, a blank inside, nothing at all.
        ValidityCase { u"030640615", false }, ValidityCase { u"03064061522", false },
        ValidityCase { u"97803064061570", false }, ValidityCase { u"978030640615", false },
        ValidityCase { u"0 306 40615 2", false }, ValidityCase { u"", false },
        ValidityCase { u"----", false }));

struct ExtractCase {
    const char16_t *text;
    std::vector<std::string> found;
};

class IsbnExtraction : public ::testing::TestWithParam<ExtractCase> { };

TEST_P(IsbnExtraction, FindsTheWrittenForms)
{
    std::vector<std::string> list { "left over" };
    const bool any = ExtractIsbnCandidates(GetParam().text, list);
    EXPECT_EQ(list, GetParam().found);
    EXPECT_EQ(any, !GetParam().found.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, IsbnExtraction,
    ::testing::Values(
        // Embedded in text: blanks before and after are trimmed away.
        ExtractCase { u"ISBN 0-306-40615-2.", { "0-306-40615-2" } },
        ExtractCase { u"<b>9780306406157</b>", { "9780306406157" } },
        ExtractCase { u"x978-0-306-40615-7x", { "978-0-306-40615-7" } },
        ExtractCase { u"(  9780306406157  )", { "9780306406157" } },
        ExtractCase { u"EAN 4006381333931;", { "4006381333931" } },
        // Hyphens anywhere, as long as the written form has 13 or 17 characters.
        ExtractCase { u"97-80-30-64-06157;", { "97-80-30-64-06157" } },
        // Ten plain digits are the wrong length; so are other hyphen counts.
        ExtractCase { u"<i>0306406152</i>", {} }, ExtractCase { u"<i>0-30640615-2</i>", {} },
        ExtractCase { u"<i>978-0-306406157</i>", {} },
        // A failing check digit.
        ExtractCase { u"<i>0-306-40615-3</i> <i>9780306406158</i>", {} },
        // "X" only as the 13th or 17th character and only in capitals; it ends the number.
        ExtractCase { u"ISBN:0-306-40615-X;", { "0-306-40615-X" } },
        ExtractCase { u"ISBN:0-306-40615-X0", { "0-306-40615-X" } },
        ExtractCase { u":978-3-16-148410-X;", { "978-3-16-148410-X" } },
        ExtractCase { u"ISBN:0-306-40615-x;", {} },
        // A blank before it counts towards the twelve: this X is not taken.
        ExtractCase { u"ISBN 0-306-40615-X;", {} },
        // Adjacent digits or a single blank make one longer run.
        ExtractCase { u"19780306406157;", {} }, ExtractCase { u"9780306406157 9780306406157;", {} },
        ExtractCase { u"9780306406157, 0-306-40615-2;", { "9780306406157", "0-306-40615-2" } },
        // Every occurrence, in order, duplicates kept (attributes and scripts are text too).
        ExtractCase {
            u"<a title=\"9780306406157\">9780306406157</a>", { "9780306406157", "9780306406157" } },
        // Units of 256 and above are passed over; white space below 256 other than the blank
        // ends the run.
        ExtractCase { u"97803064\u200B06157;", { "9780306406157" } },
        ExtractCase { u"9780306\u00A0406157;", {} }, ExtractCase { u"978\t0306406157;", {} },
        // A number with nothing after it is still open at the end: dropped.
        ExtractCase { u"ISBN 9780306406157", {} }, ExtractCase { u"", {} }));

TEST(IsbnMarkup, ReplacesTheMarkersAndGatesTheTitle)
{
    zel::CZELConfiguration config;
    config.HighLight.ISBNFontAttributes = "style=\"background:yellow\" data-n=\"%ISBN%\"";
    config.HighLight.ISBNLinkAttributes = "href=\"http://cat/find?isbn=%ISBN%\" target=\"_blank\"";
    config.HighLight.ISBNTitleAttributes = "title=\"Book %ISBN%\"";

    const struct {
        int emulation;
        const char *title;
    } cases[] = {
        { 0, "" },
        { 1000, "" },
        { 1001, "title=\"Book 0-306-40615-2\"" },
        { 8999, "title=\"Book 0-306-40615-2\"" },
        { 9000, "" },
        { 11001, "" },
    };
    for (const auto &c : cases) {
        config.Browser.IEBrowserEmulation = c.emulation;
        const IsbnMarkup markup = zel::isbnMarkupFor(config, "0-306-40615-2");
        EXPECT_EQ(markup.number, "0-306-40615-2");
        // The font text is used as it stands.
        EXPECT_EQ(markup.font, "style=\"background:yellow\" data-n=\"%ISBN%\"");
        // The blank between the two link attributes becomes "%20" as well.
        EXPECT_EQ(markup.link, "href=\"http://cat/find?isbn=0-306-40615-2\"%20target=\"_blank\"");
        EXPECT_EQ(markup.title, c.title) << c.emulation;
    }
}

TEST(IsbnPlan, NeedsAnAttributeAndAnHttpPage)
{
    const std::u16string html
        = u"<html><body>9780306406157, 0-306-40615-3, 0-306-40615-2.</body></html>";
    zel::CZELConfiguration config;
    EXPECT_TRUE(zel::planIsbnHighlight(config, "http://example.org/", html).empty());

    config.HighLight.ISBNLinkAttributes = "href=\"/s?%ISBN%\"";
    const std::vector<std::string> expected { "9780306406157", "0-306-40615-2" };
    for (const char *url : { "http://example.org/", "HTTPS://example.org/", "httpx:" }) {
        const std::vector<IsbnMarkup> plan = zel::planIsbnHighlight(config, url, html);
        ASSERT_EQ(plan.size(), 2u) << url;
        EXPECT_EQ(plan[0], zel::isbnMarkupFor(config, "9780306406157"));
        EXPECT_EQ(plan[1].number, "0-306-40615-2");
        EXPECT_EQ(plan[1].link, "href=\"/s?0-306-40615-2\"");
    }
    for (const char *url : { "file:///srv/page.html", "about:blank", "htt", "", "ftp://h/" })
        EXPECT_TRUE(zel::planIsbnHighlight(config, url, html).empty()) << url;

    // A title key alone is enough to run, even when the emulation gate keeps the title out.
    config.HighLight.ISBNLinkAttributes.clear();
    config.HighLight.ISBNTitleAttributes = "title=\"%ISBN%\"";
    const std::vector<IsbnMarkup> titleOnly
        = zel::planIsbnHighlight(config, "http://example.org/", html);
    ASSERT_EQ(titleOnly.size(), 2u);
    EXPECT_TRUE(
        titleOnly[0].title.empty() && titleOnly[0].font.empty() && titleOnly[0].link.empty());
}

} // namespace
