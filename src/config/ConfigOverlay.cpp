// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/ConfigOverlay.h"

#include "config/IniValues.h"

namespace zel::overlay {

namespace {

using platform::Hive;

// placesFor appends the section name straight after this root, so the trailing backslash is
// needed.
constexpr std::string_view kOverlayRoot = "Software\\Tarnhelm\\Quillon\\";
// A registry string is read into a buffer of 2048 bytes of UTF-16, terminator included.
constexpr size_t kRegistryValueMaxUnits = 2048 / 2 - 1;

// The text of the last overlay place that holds a usable string value for the key; `from`
// receives that place.
std::optional<std::string> overlayText(
    const SectionPlaces &places, std::string_view name, const SectionPlaces::Place **from)
{
    // Every place is visited rather than stopping at the first hit, so a later place (HKCU after
    // HKLM, the location key after the fixed root) overrides an earlier one. A value that is not a
    // string, or is longer than 1023 UTF-16 units, is passed over and an earlier usable value
    // stays.
    std::optional<std::string> found;
    for (const SectionPlaces::Place &place : places.places) {
        std::optional<platform::RegValue> v = place.hive->get(place.key, name);
        if (v && v->isString() && utf16Length(v->text) <= kRegistryValueMaxUnits) {
            found = std::move(v->text);
            *from = &place;
        }
    }
    return found;
}

} // namespace

RegistrySnapshot RegistrySnapshot::load(const std::optional<platform::Registry> &registry)
{
    RegistrySnapshot s;
    // With no registry both hives stay empty and placesFor finds no places, so every key is read
    // from the file alone.
    if (!registry)
        return s;
    s.paths = registry->paths();
    s.machine = registry->load(Hive::LocalMachine);
    if (registry->canWrite(Hive::CurrentUser))
        s.user = registry->load(Hive::CurrentUser);
    return s;
}

SectionPlaces placesFor(
    const RegistrySnapshot &reg, std::string_view section, const std::string &location)
{
    SectionPlaces p;
    std::string fixedKey;
    fixedKey.reserve(kOverlayRoot.size() + section.size());
    fixedKey.append(kOverlayRoot).append(section);
    // An empty location gives an empty key, which `add` skips. The location is appended as it is,
    // so it has to end in a backslash already (normaliseLocation).
    const std::string locationKey
        = location.empty() ? std::string() : location + std::string(section);
    auto add
        = [&](const std::optional<platform::HiveData> &hive, Hive which, const std::string &key) {
              // A Place points into the snapshot's hive data and paths, so the RegistrySnapshot
              // must outlive the SectionPlaces returned.
              if (hive && !key.empty() && hive->keyExists(key))
                  p.places.push_back({ &*hive, key, which, &reg.paths.of(which) });
          };
    // The order of these four calls is the precedence overlayText relies on, since the last usable
    // place wins.
    add(reg.machine, Hive::LocalMachine, fixedKey);
    add(reg.user, Hive::CurrentUser, fixedKey);
    add(reg.machine, Hive::LocalMachine, locationKey);
    add(reg.user, Hive::CurrentUser, locationKey);
    return p;
}

ValueSource readKey(const KeyInfo &key, CZELConfiguration &c, const platform::ProfileFile &file,
    const SectionPlaces &places)
{
    const platform::ProfileEntry *entry = file.findEntry(key.section, key.key);
    const std::optional<std::string> text
        = entry ? std::optional<std::string>(entry->value) : std::nullopt;
    const SectionPlaces::Place *from = nullptr;
    const std::optional<std::string> over = overlayText(places, key.key, &from);
    // An overlay value replaces the file's text entirely. For Int and Bool the registry conversion
    // takes no default.
    switch (key.kind) {
    case KeyKind::String:
        key.stringIn(c)
            = over ? registryString(*over, key.defaultString) : iniString(text, key.defaultString);
        break;
    case KeyKind::Int:
        key.intIn(c) = over ? registryInt(*over) : iniInt(text, key.defaultInt);
        break;
    case KeyKind::Bool:
        key.boolIn(c) = over ? registryBool(*over) : iniBool(text, key.defaultBool);
        break;
    }
    ValueSource source;
    // The source follows the same precedence: registry first, then a file line. With neither, the
    // origin stays Default and the line stays 0.
    if (over) {
        source.origin = ValueSource::Origin::Registry;
        // Example: a CurrentUser place gives "HKCU\" + "Software\Tarnhelm\Quillon\Browser".
        source.registryKey
            = std::string(from->which == Hive::LocalMachine ? "HKLM\\" : "HKCU\\") + from->key;
        source.valueName = key.key;
        source.hiveFile = *from->file;
    } else if (entry) {
        source.origin = ValueSource::Origin::IniFile;
        source.line = entry->line;
    }
    return source;
}

std::string normaliseLocation(std::string location)
{
    // An empty location stays empty, which means no location places. "\" alone loses its backslash
    // and then gets it back as "\". A trailing backslash that is already there is not doubled.
    if (location.empty())
        return location;
    if (location.front() == '\\')
        location.erase(0, 1);
    if (location.empty() || location.back() != '\\')
        location.push_back('\\');
    return location;
}

} // namespace zel::overlay
