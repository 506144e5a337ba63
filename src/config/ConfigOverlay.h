// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How ReadINI reads one key: the file's line with the TRUE/FALSE rules, then the registry
// overlay. ReadINI and valueSources (ConfigSources.h) share it, so that where a value came from
// is worked out exactly the way the value was read.

#include "config/ConfigSources.h"
#include "config/ConfigTable.h"
#include "platform/Profile.h"
#include "platform/Registry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel::overlay {

// One snapshot of each hive per read. A hive that cannot be opened the way the reader opens
// it stays empty: HKLM is opened for reading, HKCU for reading and writing.
struct RegistrySnapshot {
    std::optional<platform::HiveData> machine;
    std::optional<platform::HiveData> user;
    platform::RegistryPaths paths; // the hive files, named in the sources of values

    static RegistrySnapshot load(const std::optional<platform::Registry> &registry);
};

// The overlay places of one section, in the order in which they are looked at: HKLM then HKCU
// under Software\Tarnhelm\Quillon\<section>, then HKLM then HKCU under
// <ConfigRegLocation><section>. Only keys that exist are kept, so that the many sections without
// any overlay cost one lookup per place instead of one per key.
struct SectionPlaces {
    struct Place {
        const platform::HiveData *hive;
        std::string key;
        platform::Hive which;
        const std::string *file; // the hive's file
    };
    std::vector<Place> places;
};

SectionPlaces placesFor(
    const RegistrySnapshot &reg, std::string_view section, const std::string &location);

// Reads one key into `c`: the file's text with the TRUE/FALSE rules, then the overlay (the last
// place holding a usable string value wins). Returns where the value came from (iniFile left
// empty: the caller names the file).
ValueSource readKey(const KeyInfo &key, CZELConfiguration &c, const platform::ProfileFile &file,
    const SectionPlaces &places);

// "\Software\Kiosk" -> "Software\Kiosk\", so that a section name can be appended.
std::string normaliseLocation(std::string location);

} // namespace zel::overlay
