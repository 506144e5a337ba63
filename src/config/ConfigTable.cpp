// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/ConfigTable.h"

#include "platform/Profile.h"

namespace zel {

namespace {

// Each kind fills the three default fields in the order string, int, bool. The two unused fields
// get "", 0 or false.
#define ZEL_DEFAULTS_String(D) D, 0, false
#define ZEL_DEFAULTS_Int(D) "", D, false
#define ZEL_DEFAULTS_Bool(D) "", 0, D
// Section and Key are stringized for the names and are also used as member paths, so every entry's
// names must match the configuration's members exactly. The lambda returns the address of that
// member in a given configuration.
#define ZEL_KEY_INFO(Section, Key, Kind, Default, Flags)                                           \
    KeyInfo { #Section, #Key, KeyKind::Kind, ZEL_DEFAULTS_##Kind(Default), (Flags),                \
        [](CZELConfiguration &c) -> void * { return &c.Section.Key; } },
#define ZEL_SECTION_KEYS(Section) ZEL_KEYS_##Section(ZEL_KEY_INFO)

// Entries follow the order of ZEL_SECTIONS, and within each section the order of its ZEL_KEYS
// list. This is the reading order used by the dump, the sources and the reference page.
const KeyInfo kKeys[] = { ZEL_SECTIONS(ZEL_SECTION_KEYS) };

#define ZEL_SECTION_NAME(Section) #Section,
const char *const kKeyedSections[] = { ZEL_SECTIONS(ZEL_SECTION_NAME) };

#undef ZEL_SECTION_NAME
#undef ZEL_SECTION_KEYS
#undef ZEL_KEY_INFO
#undef ZEL_DEFAULTS_Bool
#undef ZEL_DEFAULTS_Int
#undef ZEL_DEFAULTS_String

// Sections that are read whole, line by line, have no entries in the key table.
const char *const kWholeSections[]
    = { "MultipleHomeTabs", "Addons", "TabNamesForced", "PageScripts" };

const char *findIn(std::span<const char *const> names, std::string_view name)
{
    // Returns the list's own spelling, not the caller's, for a case-insensitive match.
    for (const char *n : names)
        if (platform::equalsIgnoreCase(n, name))
            return n;
    return nullptr;
}

} // namespace

std::span<const KeyInfo> keyTable()
{
    return kKeys;
}

std::span<const char *const> keyedSections()
{
    return kKeyedSections;
}

std::span<const char *const> wholeSections()
{
    return kWholeSections;
}

const KeyInfo *findKey(std::string_view section, std::string_view key)
{
    // A linear search, in which the first entry whose section and key both match wins.
    for (const KeyInfo &k : kKeys)
        if (platform::equalsIgnoreCase(k.key, key)
            && platform::equalsIgnoreCase(k.section, section))
            return &k;
    return nullptr;
}

const char *findKeyedSection(std::string_view section)
{
    return findIn(kKeyedSections, section);
}

const char *findWholeSection(std::string_view section)
{
    return findIn(kWholeSections, section);
}

const KeyInfo *keyOfMember(const CZELConfiguration &config, const void *member)
{
    auto &c = const_cast<CZELConfiguration &>(config);
    // Finds a key by address: each entry's member is taken on this same object and compared.
    // Returns nullptr when the address belongs to no key. The const_cast only serves to obtain
    // addresses.
    for (const KeyInfo &k : kKeys)
        if (k.member(c) == member)
            return &k;
    return nullptr;
}

std::string valueText(const KeyInfo &key, const CZELConfiguration &config)
{
    switch (key.kind) {
    case KeyKind::String:
        return key.stringIn(config);
    case KeyKind::Int:
        // Integers come out as plain decimal, and booleans as TRUE or FALSE, the spelling the
        // reader takes as true.
        return std::to_string(key.intIn(config));
    case KeyKind::Bool:
        return key.boolIn(config) ? "TRUE" : "FALSE";
    }
    return {};
}

} // namespace zel
