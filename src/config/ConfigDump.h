// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "config/Configuration.h"

#include <string>
#include <string_view>

namespace zel {

// The effective configuration as text, one line per key in reading order:
// "[Section] Key=value" (TRUE/FALSE, decimal, strings as they are with control characters as
// \xHH; secret keys print "(set)" when not empty and nothing otherwise), followed by the
// "[Derived] Name=value" lines of AppPath, AppFolder, IniPath, CommandLineURL and CachePath.
std::string dumpConfiguration(const CZELConfiguration &config);

// Control characters (below 0x20, and 0x7F) as \xHH; everything else unchanged.
std::string escapeControlCharacters(std::string_view text);

} // namespace zel
