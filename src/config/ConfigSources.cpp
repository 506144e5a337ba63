// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/ConfigSources.h"

#include "config/ConfigDump.h"
#include "config/ConfigOverlay.h"
#include "config/Configuration.h"
#include "platform/Environment.h"
#include "platform/Text.h"

namespace zel {

namespace {

constexpr std::string_view kJotterProgram = "zeljotter";
constexpr std::string_view kJotterSection = "jotter";

// What changed `member` after it was read, as the administrator can look it up.
std::string changeOf(const CZELConfiguration &c, const void *member)
{
    // RestartOnClose can be set by either action. The inactivity action is named only when its
    // timer is on and its action is "restart" (in any letter case); otherwise the activity action
    // is named.
    if (member == &c.Security.RestartOnClose)
        return c.Inactivity.InactivityTimer
                && platform::equalsIgnoreCase(c.Inactivity.InactivityAction, "restart")
            ? "[Inactivity] InactivityAction=restart"
            : "[Activity] ActivityAction=restart";
    if (member == &c.Buttons.New)
        return "[Browser] DisableNewWindow=TRUE";
    if (member == &c.Buttons.NewTab)
        return "[Browser] DisableNewTab=TRUE";
    if (member == &c.Browser.CheckOpenIE || member == &c.Browser.CheckOpenCEF)
        return "an empty [Files] CheckOpenIEFile";
    if (member == &c.Browser.DefaultFontSize)
        return "its limits 0 to 4";
    if (member == &c.Browser.TabLabelLength)
        return "its limit 1024";
    if (member == &c.Browser.HomePage)
        return "the command line's address ([Browser] CommandLineHomePage)";
    // The fallback for any other member whose value differs from what was read.
    return "the program after reading";
}

} // namespace

std::vector<ValueSource> valueSources(
    const CZELConfiguration &config, const std::string &iniPath, const std::string &iniName)
{
    using namespace overlay;
    // A file that cannot be loaded gives an empty profile, so every key then comes from the
    // overlay or its default.
    const platform::ProfileFile file
        = platform::ProfileFile::load(iniPath).value_or(platform::ProfileFile());
    const ConfigEnvironment &environment = config.environment();
    const RegistrySnapshot reg = RegistrySnapshot::load(environment.registry);
    const std::span<const KeyInfo> keys = keyTable();
    std::vector<ValueSource> sources(keys.size());

    // The values as read, before any post-processing.
    CZELConfiguration read { ConfigEnvironment() };
    // Key 0 is read with the fixed places only, and its result is then used as ConfigRegLocation.
    // The location places of every later key are built from it, so the code relies on that key
    // coming first in the table.
    sources[0] = readKey(keys.front(), read, file, placesFor(reg, keys.front().section, {}));
    read.Browser.ConfigRegLocation = normaliseLocation(read.Browser.ConfigRegLocation);

    const std::string jotter = environment.programFolder + std::string(kJotterProgram);
    // Without a fileExists test the companion program counts as absent, and every [jotter] key is
    // marked NotRead.
    const bool jotterPresent = environment.fileExists && environment.fileExists(jotter);
    std::string_view placesSection;
    SectionPlaces places;
    for (size_t i = 1; i < keys.size(); ++i) {
        const KeyInfo &key = keys[i];
        if (!jotterPresent && key.section == kJotterSection) {
            sources[i].origin = ValueSource::Origin::NotRead;
            continue;
        }
        // Places are rebuilt only when the section changes, which gives one set per run of keys of
        // a section.
        if (key.section != placesSection) {
            placesSection = key.section;
            places = placesFor(reg, key.section, read.Browser.ConfigRegLocation);
        }
        sources[i] = readKey(key, read, file, places);
    }

    // The home page is expanded here as well, so an expansion on its own is not reported as a
    // change. When expandEnvironment returns nothing, the text stays as read.
    const auto &env
        = environment.environment ? environment.environment : platform::processEnvironment();
    if (std::optional<std::string> home
        = platform::expandEnvironment(read.Browser.HomePage, env, 4096))
        read.Browser.HomePage = std::move(*home);

    for (size_t i = 0; i < keys.size(); ++i) {
        const KeyInfo &key = keys[i];
        // Only here is iniFile filled in, because readKey leaves it empty.
        if (sources[i].origin == ValueSource::Origin::IniFile)
            sources[i].iniFile = iniName;
        if (sources[i].origin == ValueSource::Origin::NotRead || key.is(kResolve))
            continue; // a file name made absolute means the same file
        // Values are compared as their text. The const_cast only takes the member's address so
        // changeOf can name the change; nothing is written.
        if (valueText(key, read) != valueText(key, config))
            sources[i].changedBy
                = changeOf(config, key.member(const_cast<CZELConfiguration &>(config)));
    }
    return sources;
}

std::string sourceText(const ValueSource &source)
{
    std::string text;
    switch (source.origin) {
    case ValueSource::Origin::Default:
        text = "built-in default";
        break;
    case ValueSource::Origin::IniFile:
        text = source.iniFile.substr(source.iniFile.find_last_of('/') + 1) + ":"
            + std::to_string(source.line);
        break;
    case ValueSource::Origin::Registry:
        text = "registry " + source.registryKey + " value " + source.valueName + " ("
            + source.hiveFile + ")";
        break;
    case ValueSource::Origin::NotRead:
        text = "not read: no zeljotter beside the program";
        break;
    }
    if (!source.changedBy.empty())
        text += ", then changed by " + source.changedBy;
    // The whole text is escaped, so a control character in a key, value name or file name cannot
    // break a line of the dump.
    return escapeControlCharacters(text);
}

} // namespace zel
