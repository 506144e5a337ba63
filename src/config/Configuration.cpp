// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/Configuration.h"

#include "config/ConfigTable.h"
#include "config/IniValues.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace zel {

namespace {

using platform::Hive;
using platform::HiveData;
using platform::ProfileFile;

constexpr std::string_view kOverlayRoot = "Software\\Tarnhelm\\Quillon\\";
constexpr std::string_view kJotterProgram = "zeljotter";
constexpr std::string_view kJotterSection = "jotter";
// A registry string is read into a buffer of 2048 bytes of UTF-16, terminator included.
constexpr size_t kRegistryValueMaxUnits = 2048 / 2 - 1;

// One snapshot of each hive per read. A hive that cannot be opened the way the reader opens
// it stays empty: HKLM is opened for reading, HKCU for reading and writing.
struct RegistrySnapshot {
    std::optional<HiveData> machine;
    std::optional<HiveData> user;

    static RegistrySnapshot load(const std::optional<platform::Registry> &registry)
    {
        RegistrySnapshot s;
        if (!registry)
            return s;
        s.machine = registry->load(Hive::LocalMachine);
        if (registry->canWrite(Hive::CurrentUser))
            s.user = registry->load(Hive::CurrentUser);
        return s;
    }
};

// The overlay places of one section, in the order in which they are looked at: HKLM then HKCU
// under Software\Tarnhelm\Quillon\<section>, then HKLM then HKCU under
// <ConfigRegLocation><section>. Only keys that exist are kept, so that the many sections without
// any overlay cost one lookup per place instead of one per key.
struct SectionPlaces {
    struct Place {
        const HiveData *hive;
        std::string key;
    };
    std::vector<Place> places;
};

SectionPlaces placesFor(
    const RegistrySnapshot &reg, std::string_view section, const std::string &location)
{
    SectionPlaces p;
    std::string fixedKey;
    fixedKey.reserve(kOverlayRoot.size() + section.size());
    fixedKey.append(kOverlayRoot).append(section);
    const std::string locationKey
        = location.empty() ? std::string() : location + std::string(section);
    auto add = [&](const std::optional<HiveData> &hive, const std::string &key) {
        if (hive && !key.empty() && hive->keyExists(key))
            p.places.push_back({ &*hive, key });
    };
    add(reg.machine, fixedKey);
    add(reg.user, fixedKey);
    add(reg.machine, locationKey);
    add(reg.user, locationKey);
    return p;
}

// The text of the last overlay place that holds a usable string value for the key.
std::optional<std::string> overlayText(const SectionPlaces &places, std::string_view name)
{
    std::optional<std::string> found;
    for (const SectionPlaces::Place &place : places.places) {
        std::optional<platform::RegValue> v = place.hive->get(place.key, name);
        if (v && v->isString() && utf16Length(v->text) <= kRegistryValueMaxUnits)
            found = std::move(v->text);
    }
    return found;
}

// Reads one key: the file's text with the TRUE/FALSE rules, then the overlay.
void readKey(
    const KeyInfo &key, CZELConfiguration &c, const ProfileFile &file, const SectionPlaces &places)
{
    const std::optional<std::string> text = file.value(key.section, key.key);
    const std::optional<std::string> over = overlayText(places, key.key);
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
}

// "\Software\Kiosk" -> "Software\Kiosk\", so that a section name can be appended.
std::string normaliseLocation(std::string location)
{
    if (location.empty())
        return location;
    if (location.front() == '\\')
        location.erase(0, 1);
    if (location.empty() || location.back() != '\\')
        location.push_back('\\');
    return location;
}

} // namespace

ConfigEnvironment ConfigEnvironment::system()
{
    ConfigEnvironment e;
    e.registry = platform::Registry::fromEnvironment();
    e.environment = platform::processEnvironment();
    e.fileExists = [](const std::string &path) { return platform::fileExists(path); };
    e.programFolder = platform::folderOf(platform::appPath());
    e.warning = [](const std::string &text) {
        platform::reportToAdministrator(text, platform::MessageIcon::Warning);
    };
    return e;
}

CZELConfiguration::CZELConfiguration()
    : CZELConfiguration(ConfigEnvironment::system())
{
}

CZELConfiguration::CZELConfiguration(ConfigEnvironment environment)
    : m_environment(std::move(environment))
{
}

CZELConfiguration &theConfiguration()
{
    static CZELConfiguration configuration;
    return configuration;
}

void CZELConfiguration::ReadINI()
{
    const ProfileFile file = ProfileFile::load(IniPath).value_or(ProfileFile());
    const RegistrySnapshot reg = RegistrySnapshot::load(m_environment.registry);

    const std::span<const KeyInfo> keys = keyTable();

    // ConfigRegLocation comes first; its own overlay still uses the location held before.
    const std::string previousLocation = Browser.ConfigRegLocation;
    readKey(keys.front(), *this, file, placesFor(reg, keys.front().section, previousLocation));
    Browser.ConfigRegLocation = normaliseLocation(Browser.ConfigRegLocation);

    const std::string jotter = m_environment.programFolder + std::string(kJotterProgram);
    const bool jotterPresent = m_environment.fileExists && m_environment.fileExists(jotter);
    JotterProgramPath = jotterPresent ? jotter : std::string();

    std::string_view placesSection;
    SectionPlaces places;
    for (const KeyInfo &key : keys.subspan(1)) {
        if (!jotterPresent && key.section == kJotterSection)
            continue; // the [jotter] members keep what they held
        if (key.section != placesSection) { // the table keeps a section's keys together
            placesSection = key.section;
            places = placesFor(reg, key.section, Browser.ConfigRegLocation);
        }
        readKey(key, *this, file, places);
        if (key.member(*this) == &Browser.DefaultFontSize)
            Browser.DefaultFontSize = std::clamp(Browser.DefaultFontSize, 0, 4);
    }

    IniStatesVersion = file.findEntry("Browser", "IniFileVersion") != nullptr;

    MultipleHomeTabs = file.sectionLines("MultipleHomeTabs");
    Addons = file.sectionLines("Addons");
    TabNamesForced = file.sectionLines("TabNamesForced");

    // Post-processing.
    const auto &env
        = m_environment.environment ? m_environment.environment : platform::processEnvironment();
    if (std::optional<std::string> home = platform::expandEnvironment(Browser.HomePage, env, 4096))
        Browser.HomePage = std::move(*home);

    if (Inactivity.InactivityTimer
        && platform::equalsIgnoreCase(Inactivity.InactivityAction, "restart"))
        Security.RestartOnClose = true;
    if (Activity.ActivityTimer && platform::equalsIgnoreCase(Activity.ActivityAction, "restart"))
        Security.RestartOnClose = true;

    if (Browser.DisableNewWindow)
        Buttons.New.clear();
    if (Browser.DisableNewTab)
        Buttons.NewTab.clear();

    Browser.TabLabelLength = std::min(Browser.TabLabelLength, 1024);

    // The fixed order of the file names, so that the missing-file warnings come in this order.
    const std::array<std::string *, 23> files = {
        &Files.HistoryFile,
        &Files.CheckURLFile,
        &Files.AccessMessageFile,
        &Files.CheckOnTopFile,
        &Files.NewWindowInitFile,
        &Files.PolicyFile,
        &Printer.PrintingMessageFile,
        &Printer.CheckPrinterFile,
        &Printer.CheckPrinterMessage,
        &Inactivity.InactivityMessageFile,
        &Activity.ActivityMessageFile,
        &Activity.ActivityWarnMessageFile,
        &Activity.ActivitySecondWarnMessageFile,
        &Files.CertificateBadFile,
        &Files.CheckOpenIEFile,
        &Files.LoadErrorFile,
        &Files.FilterDLL,
        &Files.SaveAsErrorMessageFile,
        &Files.ConfirmCloseMessageFile,
        &Files.ExecuteFilterFile,
        &Files.UserAgentFilterFile,
        &Files.AuthenticationMessageFile,
        &Files.ProtocolFilterFile,
    };
    for (std::string *member : files) {
        const KeyInfo *key = keyOfMember(*this, member);
        ResolveFilePath(*member, key && key->is(kWarn));
    }

    if (Files.CheckOpenIEFile.empty()) {
        Browser.CheckOpenIE = false;
        Browser.CheckOpenCEF = false;
    }
}

IniVersionCheck checkIniVersion(const CZELConfiguration &config)
{
    if (!config.IniStatesVersion)
        return IniVersionCheck::NotStated;
    if (config.Browser.DisableINIVersionCheck
        || config.Browser.IniFileVersion == kRequiredIniVersion)
        return IniVersionCheck::Passes;
    return IniVersionCheck::Wrong;
}

std::string iniDocumentProblem(std::string_view bytes)
{
    const ProfileFile file = ProfileFile::parse(bytes);
    const std::optional<std::string> version = file.value("Browser", "IniFileVersion");
    if (!version)
        return "it does not state [Browser] IniFileVersion (not a ZEL configuration, "
               "or no text)";
    if (*version != kRequiredIniVersion
        && !iniBool(file.value("Browser", "DisableINIVersionCheck"), false))
        return "it states [Browser] IniFileVersion=" + *version + ", not "
            + std::string(kRequiredIniVersion);
    return {};
}

size_t CZELConfiguration::ReadSection(
    const std::string &section, std::vector<std::string> &lines) const
{
    if (std::optional<ProfileFile> file = ProfileFile::load(IniPath)) {
        std::vector<std::string> read = file->sectionLines(section);
        lines.insert(lines.end(), std::make_move_iterator(read.begin()),
            std::make_move_iterator(read.end()));
    }
    return lines.size();
}

bool CZELConfiguration::LoadPageScripts()
{
    PageScripts.clear();
    std::vector<std::string> lines;
    ReadSection("PageScripts", lines);
    for (const std::string &line : lines) {
        const std::string path = scriptFilePath(line, AppFolder);
        const std::optional<std::string> text = platform::readWholeFile(path);
        if (!text) {
            platform::reportToAdministrator(
                platform::systemErrorText(path, errno), platform::MessageIcon::Warning);
            return false;
        }
        if (std::optional<ScriptFile> script = parseScriptFile(*text))
            PageScripts.push_back(std::move(*script));
    }
    return true;
}

void CZELConfiguration::ResolveFilePath(std::string &value, bool warnIfMissing) const
{
    if (value.empty())
        return;
    // Exactly "http", lower case: addresses are left alone and never checked.
    if (value.compare(0, 4, "http") == 0)
        return;
    value = platform::resolvePath(
        value, AppFolder, platform::RelativePathRule::DotPrefixedAndBareNames);
    if (warnIfMissing && m_environment.fileExists && !m_environment.fileExists(value)) {
        const std::string text = "Warning:\n\nFile not found: " + value;
        if (m_environment.warning)
            m_environment.warning(text);
    }
}

} // namespace zel
