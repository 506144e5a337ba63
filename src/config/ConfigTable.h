// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "config/Configuration.h"

#include <span>
#include <string>
#include <string_view>

namespace zel {

// One key of the table (ConfigKeys.def) as data, for the code that walks all keys: reading,
// the overlay, the dump of the effective configuration and the configuration check.
struct KeyInfo {
    const char *section;
    const char *key;
    KeyKind kind;
    const char *defaultString; // String keys
    int32_t defaultInt; // Int keys
    bool defaultBool; // Bool keys
    unsigned flags;
    void *(*member)(CZELConfiguration &); // the member of this key in a configuration object

    std::string &stringIn(CZELConfiguration &c) const
    {
        return *static_cast<std::string *>(member(c));
    }
    int32_t &intIn(CZELConfiguration &c) const { return *static_cast<int32_t *>(member(c)); }
    bool &boolIn(CZELConfiguration &c) const { return *static_cast<bool *>(member(c)); }
    const std::string &stringIn(const CZELConfiguration &c) const
    {
        return stringIn(const_cast<CZELConfiguration &>(c));
    }
    int32_t intIn(const CZELConfiguration &c) const
    {
        return intIn(const_cast<CZELConfiguration &>(c));
    }
    bool boolIn(const CZELConfiguration &c) const
    {
        return boolIn(const_cast<CZELConfiguration &>(c));
    }
    bool is(unsigned flag) const { return (flags & flag) != 0; }
};

// Every key in reading order.
std::span<const KeyInfo> keyTable();
// The keyed sections in reading order.
std::span<const char *const> keyedSections();
// The sections read whole ([MultipleHomeTabs], [Addons], [TabNamesForced], [PageScripts]).
std::span<const char *const> wholeSections();

// Lookups by name, without regard to ASCII case; nullptr when there is no such key / section.
const KeyInfo *findKey(std::string_view section, std::string_view key);
const char *findKeyedSection(std::string_view section);
const char *findWholeSection(std::string_view section);

// The key whose member is `member` in `config` (nullptr for other addresses).
const KeyInfo *keyOfMember(const CZELConfiguration &config, const void *member);

// The effective value as text: TRUE/FALSE, decimal, or the string.
std::string valueText(const KeyInfo &key, const CZELConfiguration &config);

} // namespace zel
