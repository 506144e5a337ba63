// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel {

class CZELConfiguration;

// The book-number rules behind [HighLight]: which texts of a page count as ISBNs and what the
// elements wrapped around each of them carry. Pure functions; the page work is in
// ie/IsbnHighlighter.

// IsValidIsbn: the text with every "-" removed must have 10 or 13 characters, all but the last
// decimal digits.
//  - 10: a last "X" is accepted without any check; otherwise the last character is a digit and
//    the sum of position x digit (positions 1 to 10 from the left) is divisible by 11.
//  - 13: the UTF-16 code values at the odd positions plus three times those at the even
//    positions, divisible by 10. For digits this is the EAN-13 check; a last character that is
//    not a digit counts with its code value (an "X" acts like a check digit 0).
bool IsValidIsbn(std::u16string_view text);

// ExtractIsbnCandidates: every written ISBN of the text, in the order found, duplicates kept;
// true when the list is not empty (the list is emptied first). One pass over the UTF-16 units:
//  - a unit of 256 or above is skipped (it neither extends nor ends a candidate);
//  - digits, "-" and blanks (U+0020) extend the current candidate;
//  - a capital "X" is appended when the candidate holds exactly 12 or 16 characters, and then
//    ends it like any other character;
//  - any other unit ends a non-empty candidate: trimmed of white space at both ends, it is listed
//    when it then has 13 or 17 characters and IsValidIsbn accepts it.
// A candidate still open at the end of the text is dropped. So an ISBN-10 is found only with its
// three hyphens, an ISBN-13 as thirteen digits or with four hyphens. Entries are ASCII.
bool ExtractIsbnCandidates(std::u16string_view text, std::vector<std::string> &list);

// The attribute texts (as written in HTML) of the elements wrapped around one number; an empty
// text means that element is not made. Wrapped from the outside in: title, font, link.
struct IsbnMarkup {
    std::string number; // the text searched for in the document
    std::string title;
    std::string font;
    std::string link;

    bool operator==(const IsbnMarkup &) const = default;
};

// True when at least one of the three [HighLight] attribute keys is set: without any, a run
// has nothing to make and does not read the page.
bool isbnHighlightConfigured(const CZELConfiguration &config);

// True when the first four characters of the document's address are "http" in any case (http
// and https pages); only their HTML is searched.
bool isbnPageTextReadable(std::string_view url);

// The markup for one number: font = [HighLight] ISBNFontAttributes as it stands; link =
// ISBNLinkAttributes with every "%ISBN%" replaced by the number and then every blank by "%20";
// title = ISBNTitleAttributes with "%ISBN%" replaced, only while [Browser] IEBrowserEmulation
// lies in 1001..8999 (empty otherwise).
IsbnMarkup isbnMarkupFor(const CZELConfiguration &config, std::string_view number);

// The whole plan of one run on a document: nothing when the three attribute keys are all empty
// or the address is not an http(s) one; otherwise the markup of every candidate of the page
// HTML, in list order (a number listed twice is wrapped twice).
std::vector<IsbnMarkup> planIsbnHighlight(
    const CZELConfiguration &config, std::string_view url, std::u16string_view pageHtml);

} // namespace zel
