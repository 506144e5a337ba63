// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zel {

// How the text of one INI value becomes a member. `text` is std::nullopt when the key is absent
// (the reader then sees the default text, which for every kind means "take the default").

// String keys: absent or "TRUE" (any case) give the default, "FALSE" (any case) gives the empty
// string, anything else (including the empty text) is taken as written.
std::string iniString(const std::optional<std::string> &text, std::string_view defaultValue);
// Integer keys: absent, empty or "TRUE" give the default, "FALSE" gives 0, anything else its
// leading decimal number.
int32_t iniInt(const std::optional<std::string> &text, int32_t defaultValue);
// Boolean keys: TRUE exactly when the text is "TRUE" in any letter case; absent gives the default.
bool iniBool(const std::optional<std::string> &text, bool defaultValue);

// The same rules for a string value found in the registry overlay: strings as in the INI,
// integers are the leading decimal number only, booleans TRUE exactly for "TRUE".
std::string registryString(std::string_view text, std::string_view defaultValue);
int32_t registryInt(std::string_view text);
bool registryBool(std::string_view text);

// The leading decimal number as the C runtime reads it with base 10: leading white space and one
// sign allowed, reading stops at the first non-digit, no digits give 0, values outside the 32-bit
// range are held at its limits. `consumed` receives the number of characters used (0 when there
// were no digits).
int32_t leadingDecimal(std::string_view text, size_t *consumed = nullptr);

// Number of UTF-16 code units the text takes (the registry's length limit is in those units).
size_t utf16Length(std::string_view utf8);

} // namespace zel
