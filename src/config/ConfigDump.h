// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "config/ConfigSources.h"
#include "config/Configuration.h"

#include <string>
#include <string_view>
#include <vector>

namespace zel {

// The effective configuration as text, one line per key in reading order:
// "[Section] Key=value" (TRUE/FALSE, decimal, strings as they are with control characters as
// \xHH; secret keys print "(set)" when not empty and nothing otherwise), then, with `sources`
// (valueSources, one per key), a TAB, "; " and where the value came from (sourceText). A value
// never holds a TAB (it is escaped), so the text before the first TAB is the key and its value.
// Followed by the "[Derived] Name=value" lines of AppPath, AppFolder, IniPath, CommandLineURL and
// CachePath, without a source.
std::string dumpConfiguration(
    const CZELConfiguration &config, const std::vector<ValueSource> *sources = nullptr);

// Control characters (below 0x20, and 0x7F) as \xHH; everything else unchanged.
std::string escapeControlCharacters(std::string_view text);

} // namespace zel
