// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zel {

// What a key does, from ConfigKeyMeanings.def (beside the key table).
struct KeyMeaning {
    const char *section;
    const char *key;
    const char *text;
};
std::span<const KeyMeaning> keyMeanings();
// The text for a key of the table; nullptr when it has none.
const char *keyMeaning(std::string_view section, std::string_view key);

// The reference page zel.ini(5) in man(7) markup, made from the key table: every section in
// reading order with each key's name, kind, default and meaning, after how the file is read
// (sections and keys, TRUE/FALSE, the version it must state, encodings, the registry overlay,
// the sections read whole). `version` goes into the page's header.
std::string iniReferencePage(std::string_view version);

// One line of text as man(7) takes it: backslashes escaped, a leading "." or "'" kept literal.
std::string manText(std::string_view text);

} // namespace zel
