// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/IniValues.h"

#include "platform/Profile.h"

#include <limits>

namespace zel {

using platform::equalsIgnoreCase;

std::string iniString(const std::optional<std::string> &text, std::string_view defaultValue)
{
    // "TRUE" in any case gives the default, so HomePage=true yields the table's home page; an
    // empty text is returned as the empty string.
    if (!text || equalsIgnoreCase(*text, "TRUE"))
        return std::string(defaultValue);
    if (equalsIgnoreCase(*text, "FALSE"))
        return {};
    return *text;
}

int32_t iniInt(const std::optional<std::string> &text, int32_t defaultValue)
{
    if (!text || text->empty() || equalsIgnoreCase(*text, "TRUE"))
        return defaultValue;
    if (equalsIgnoreCase(*text, "FALSE"))
        return 0;
    // E.g. "12abc" gives 12 and "abc" gives 0.
    return leadingDecimal(*text);
}

bool iniBool(const std::optional<std::string> &text, bool defaultValue)
{
    if (!text)
        return defaultValue;
    // Any other text, such as "1" or "yes", is false, even when the default is true.
    return equalsIgnoreCase(*text, "TRUE");
}

std::string registryString(std::string_view text, std::string_view defaultValue)
{
    // Runs through iniString, so a registry "TRUE" or "FALSE" has the same meaning as in the file.
    return iniString(std::string(text), defaultValue);
}

int32_t registryInt(std::string_view text)
{
    // No default here: "" and "TRUE" both give 0.
    return leadingDecimal(text);
}

bool registryBool(std::string_view text)
{
    return equalsIgnoreCase(text, "TRUE");
}

int32_t leadingDecimal(std::string_view text, size_t *consumed)
{
    size_t i = 0;
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t digitsStart = i;
    // Accumulate in 64 bits and stop growing once past the 32-bit range, so that any number of
    // digits is safe.
    int64_t value = 0;
    // One past INT32_MAX, so "-2147483648" fits exactly after negation; digits are no longer added
    // once value exceeds it, which keeps value*10+9 inside 64 bits.
    constexpr int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (value <= limit)
            value = value * 10 + (text[i] - '0');
        ++i;
    }
    // A sign alone, such as "-", or text with no digits gives 0 and reports 0 characters used.
    if (i == digitsStart) {
        if (consumed)
            *consumed = 0;
        return 0;
    }
    if (consumed)
        *consumed = i;
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

size_t utf16Length(std::string_view utf8)
{
    size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) == 0x80)
            continue; // continuation byte
        // A lead byte of 0xF0 or above starts a four-byte sequence, which takes a surrogate pair:
        // "é" counts 1, a four-byte emoji counts 2.
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

} // namespace zel
