// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/IsbnRules.h"

#include "config/Configuration.h"
#include "platform/Text.h"

namespace zel {

namespace {

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// What the trim of a candidate removes at its ends. Only blanks can be there, since nothing
// else that is white space extends a candidate; the wider set costs nothing.
bool isWhiteSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

} // namespace

bool IsValidIsbn(std::u16string_view text)
{
    // Hyphens are dropped wherever they stand, so their count and places are not checked here.
    // Only the resulting length is.
    std::u16string digits;
    digits.reserve(text.size());
    for (char16_t c : text)
        if (c != u'-')
            digits.push_back(c);
    const size_t length = digits.size();
    if (length != 10 && length != 13)
        return false;
    // The last character is left to the length-specific checks below.
    for (size_t i = 0; i + 1 < length; ++i)
        if (!isDigit(digits[i]))
            return false;

    if (length == 10) {
        const char16_t last = digits[9];
        // A final "X" skips the weighted sum entirely.
        if (last == u'X')
            return true;
        if (!isDigit(last))
            return false;
        // Example "0-306-40615-2": 1x0 + 2x3 + 3x0 + 4x6 + 5x4 + 6x0 + 7x6 + 8x1 + 9x5 + 10x2 =
        // 165, which is 15 x 11, so it is valid.
        unsigned sum = 0;
        for (size_t i = 0; i < 10; ++i)
            sum += static_cast<unsigned>(i + 1) * static_cast<unsigned>(digits[i] - u'0');
        return sum % 11 == 0;
    }

    // Code values rather than digit values: for digits the 48s add up to a multiple of ten, and
    // a last character other than a digit still takes part.
    unsigned sum = 0;
    // Even indexes (positions 1, 3 … 13) weigh 1 and odd indexes weigh 3. For "978-0-306-40615-7"
    // the digit values give 100 and the 48s add 1200, so the total is 1300, which passes.
    for (size_t i = 0; i < 13; ++i)
        sum += (i % 2 == 0 ? 1u : 3u) * static_cast<unsigned>(digits[i]);
    return sum % 10 == 0;
}

bool ExtractIsbnCandidates(std::u16string_view text, std::vector<std::string> &list)
{
    list.clear();
    std::string candidate;
    // The candidate is cleared before any check, so the next run always starts empty whether or
    // not this one was listed.
    auto finish = [&] {
        size_t begin = 0;
        size_t end = candidate.size();
        while (begin < end && isWhiteSpace(static_cast<char16_t>(candidate[begin])))
            ++begin;
        while (end > begin && isWhiteSpace(static_cast<char16_t>(candidate[end - 1])))
            --end;
        const std::string trimmed = candidate.substr(begin, end - begin);
        candidate.clear();
        // A length of 13 is thirteen digits, or ten digits with three hyphens. A length of 17 is
        // thirteen digits with four hyphens. Blanks inside a candidate survive the trim and then
        // fail the digit check, so "978 0 306 40615 7" is not listed.
        if (trimmed.size() != 13 && trimmed.size() != 17)
            return;
        // A candidate holds only digits, "-", blanks and "X", all ASCII, so widening each char
        // restores the original UTF-16 units.
        const std::u16string wide(trimmed.begin(), trimmed.end());
        if (IsValidIsbn(wide))
            list.push_back(trimmed);
    };

    for (char16_t c : text) {
        // Skipping these units also keeps the narrowing casts to char from losing bits.
        if (c >= 256)
            continue;
        if (isDigit(c) || c == u'-' || c == u' ') {
            candidate.push_back(static_cast<char>(c));
            continue;
        }
        // Twelve characters before the X fit a hyphenated ISBN-10 or an unhyphenated ISBN-13
        // without its last character. Sixteen fit a hyphenated ISBN-13. The X then ends the
        // candidate at once, below.
        if (c == u'X' && (candidate.size() == 12 || candidate.size() == 16))
            candidate.push_back('X');
        // Any other character ends the run, including an "X" that was not appended. An empty
        // candidate has nothing to finish.
        if (!candidate.empty())
            finish();
    }
    return !list.empty();
}

bool isbnHighlightConfigured(const CZELConfiguration &config)
{
    const HighLightKeys &keys = config.HighLight;
    return !keys.ISBNFontAttributes.empty() || !keys.ISBNLinkAttributes.empty()
        || !keys.ISBNTitleAttributes.empty();
}

bool isbnPageTextReadable(std::string_view url)
{
    // Only the first four characters are compared. So "HTTPS:" counts, while "ftp:" and any
    // address shorter than four characters do not.
    return url.size() >= 4 && platform::equalsIgnoreCase(url.substr(0, 4), "http");
}

IsbnMarkup isbnMarkupFor(const CZELConfiguration &config, std::string_view number)
{
    IsbnMarkup markup;
    markup.number = std::string(number);
    markup.font = config.HighLight.ISBNFontAttributes;

    markup.link = config.HighLight.ISBNLinkAttributes;
    platform::replaceAll(markup.link, "%ISBN%", number);
    // Blanks are encoded after the substitution, so every blank of the finished link text becomes
    // %20.
    platform::replaceAll(markup.link, " ", "%20");

    const int emulation = config.Browser.IEBrowserEmulation;
    // Outside 1001..8999 the title stays empty, so no title element is made.
    if (emulation >= 1001 && emulation <= 8999) {
        markup.title = config.HighLight.ISBNTitleAttributes;
        platform::replaceAll(markup.title, "%ISBN%", number);
    }
    return markup;
}

std::vector<IsbnMarkup> planIsbnHighlight(
    const CZELConfiguration &config, std::string_view url, std::u16string_view pageHtml)
{
    std::vector<IsbnMarkup> plan;
    // Both checks come before the scan, so an unconfigured run or a page that is not http costs no
    // pass over the HTML.
    if (!isbnHighlightConfigured(config) || !isbnPageTextReadable(url))
        return plan;
    std::vector<std::string> numbers;
    // The return value is not needed, because the list is emptied first and an empty list simply
    // gives an empty plan.
    ExtractIsbnCandidates(pageHtml, numbers);
    plan.reserve(numbers.size());
    for (const std::string &number : numbers)
        plan.push_back(isbnMarkupFor(config, number));
    return plan;
}

} // namespace zel
