// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zel {

// Kinds of INI values.
enum class KeyKind { String, Int, Bool };

// Flags of a key in the table.
enum KeyFlags : unsigned {
    kResolve = 1u << 0, // a file name resolved against the program folder after reading
    kWarn = 1u << 1,    // ... with the missing-file warning
    kSecret = 1u << 2,  // never printed in the clear
};

using KeyString = std::string;
using KeyInt = int32_t;
using KeyBool = bool;

#include "config/ConfigKeys.def"

// One struct per INI section, one member per key, named as in the file:
// configuration.Browser.KioskMode is [Browser] KioskMode.
#define ZEL_MEMBER_TYPE_String KeyString
#define ZEL_MEMBER_TYPE_Int KeyInt
#define ZEL_MEMBER_TYPE_Bool KeyBool
// Members start empty / 0 / FALSE, as before the first read; ReadINI gives them their values.
#define ZEL_DECLARE_KEY(Section, Key, Kind, Default, Flags) ZEL_MEMBER_TYPE_##Kind Key{};
#define ZEL_DECLARE_SECTION(Section)                                                           \
    struct Section##Keys {                                                                     \
        ZEL_KEYS_##Section(ZEL_DECLARE_KEY)                                                    \
    };
ZEL_SECTIONS(ZEL_DECLARE_SECTION)
#undef ZEL_DECLARE_SECTION
#undef ZEL_DECLARE_KEY

struct FilterListStore; // the loaded and compiled filter lists (access/FilterList.h)

// The one configuration object of the process. ReadINI (config/Configuration.cpp) fills the
// section members; start-up sets the derived members.
class CZELConfiguration {
public:
#define ZEL_SECTION_MEMBER(Section) Section##Keys Section;
    ZEL_SECTIONS(ZEL_SECTION_MEMBER)
#undef ZEL_SECTION_MEMBER

    // Derived at start-up.
    std::string AppPath;        // the program file (or [Browser] AppCommandLine)
    std::string AppFolder;      // its folder, ending in "/"
    std::string RawCommandLine; // the arguments after the program name, re-quoted and joined
    std::string IniPath;
    std::string CommandLineURL;
    std::string CachePath;
    int CloseReason = 0;
    std::string JotterProgramPath; // "zeljotter" beside the program, when it exists

    // Sections read whole: the "key=value" lines in file order.
    std::vector<std::string> MultipleHomeTabs;
    std::vector<std::string> Addons;
    std::vector<std::string> TabNamesForced;

    // The filter lists, an immutable snapshot replaced as a whole by LoadFilterLists.
    std::shared_ptr<const FilterListStore> FilterLists;

    // Reads every key from IniPath in table order with the registry overlay, then
    // post-processes. Defined in config/Configuration.cpp.
    void ReadINI();
    // Reads the enabled list files (access/FilterList.cpp).
    bool LoadFilterLists();
};


} // namespace zel
