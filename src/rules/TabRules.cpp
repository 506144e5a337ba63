// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/TabRules.h"

namespace zel {

namespace {

// Maps one hexadecimal character, in either case, to 0 to 15; any other character gives -1, which
// hexPair takes as the end of the digits.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Two hexadecimal characters at `at`, read as far as they go (like strtol on the pair).
uint8_t hexPair(const std::string &digits, size_t at)
{
    int value = 0;
    // Stops after two characters, at the end of the string or at the first non-hex character, e.g.
    // "a5" gives 10*16+5 = 165, "7" at the end gives 7, "zz" gives 0.
    for (size_t i = at; i < at + 2 && i < digits.size(); ++i) {
        const int d = hexDigit(digits[i]);
        if (d < 0)
            break;
        value = value * 16 + d;
    }
    return static_cast<uint8_t>(value);
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so the two-byte "é" counts
// once.
size_t codePoints(const std::string &text)
{
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// Byte length of the first `count` code points.
size_t prefixBytes(const std::string &text, size_t count)
{
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // Returns the offset of the lead byte of code point `count`, so a cut never splits a
            // multi-byte character; a count at or past the end gives the whole string.
            if (seen == count)
                return i;
            ++seen;
        }
    }
    return text.size();
}

} // namespace

std::vector<TabColor> parseTabColors(std::string_view text)
{
    std::vector<TabColor> colors;
    size_t start = 0;
    // The `<=` visits the text after the last comma once, even when it is empty; "" gives one
    // empty entry, which is skipped.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string entry;
        // The positions 0, 2 and 4 are counted after every "#" is dropped, so "#ff#00" reads as
        // "ff00" and gives {255, 0, 0}.
        for (char c : text.substr(start, end - start))
            if (c != '#')
                entry += c;
        if (!entry.empty())
            colors.push_back({ hexPair(entry, 0), hexPair(entry, 2), hexPair(entry, 4) });
        start = end + 1;
    }
    return colors;
}

std::string valueOfLine(const std::string &line)
{
    const size_t eq = line.find('=');
    return eq == std::string::npos ? line : line.substr(eq + 1);
}

std::string tabLabel(const std::string &title, int index, const std::vector<std::string> &forced,
    int tabWidth, int tabLabelLength, const std::function<int(const std::string &)> &textWidth)
{
    std::string label = title;
    if (index >= 0 && static_cast<size_t>(index) < forced.size())
        label = valueOfLine(forced[static_cast<size_t>(index)]);
    // The length is taken before padding, e.g. "Home" with tabLabelLength 2 is padded and then cut
    // to "Ho"; with 10 nothing is cut and the blanks stay.
    const size_t length = codePoints(label);
    // A label can only grow so far; the cap keeps a zero-width font from looping forever.
    for (int guard = 0; textWidth && textWidth(label) < tabWidth && guard < 4096; ++guard)
        label += ' ';
    // A negative tabLabelLength never cuts.
    if (tabLabelLength >= 0 && static_cast<size_t>(tabLabelLength) < length)
        label.resize(prefixBytes(label, static_cast<size_t>(tabLabelLength)));
    return label;
}

} // namespace zel
