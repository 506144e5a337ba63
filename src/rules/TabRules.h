// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

struct TabColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const TabColor &) const = default;
};

// [ToolBars] CustomTabColors: comma-separated entries; every "#" is removed, then characters
// 1-2, 3-4 and 5-6 are read as hexadecimal red, green and blue. Missing or unreadable digits
// read as 0. Empty entries are skipped.
std::vector<TabColor> parseTabColors(std::string_view text);

// The label of tab `index` for a page title (UTF-8): the forced label of [TabNamesForced] line
// `index` (the text after its first "="; the whole line without "=") when there is one, else
// the title; blanks appended while textWidth(label) < tabWidth; then, when tabLabelLength is
// smaller than the label's length before padding, cut to its first tabLabelLength characters.
// Lengths count characters (code points).
std::string tabLabel(const std::string &title, int index, const std::vector<std::string> &forced,
    int tabWidth, int tabLabelLength, const std::function<int(const std::string &)> &textWidth);

// The text after the first "=" of a "key=value" line (the whole line without "=").
std::string valueOfLine(const std::string &line);

} // namespace zel
