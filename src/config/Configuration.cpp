// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/Configuration.h"

#include "config/ConfigOverlay.h"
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

using overlay::normaliseLocation;
using overlay::placesFor;
using overlay::readKey;
using overlay::RegistrySnapshot;
using overlay::SectionPlaces;
using platform::ProfileFile;

// The companion program's file name, appended to programFolder; whether that file exists decides
// if the [jotter] keys are read at all.
constexpr std::string_view kJotterProgram = "zeljotter";
// Compared by content with each key's section name, so any [jotter] key in the table is matched
// whatever its letter case in the table text is not changed.
constexpr std::string_view kJotterSection = "jotter";
} // namespace

// Wires every field to the running system: registry, process environment, real file test, the
// folder of the program file, and warnings shown to the administrator as warning boxes.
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
    // Function-local static: built on the first call with the system environment and shared by
    // every caller afterwards; C++ makes this first initialisation thread-safe.
    static CZELConfiguration configuration;
    return configuration;
}

void CZELConfiguration::ReadINI()
{
    // A file that cannot be loaded becomes an empty profile, so readKey falls back to each key's
    // default instead of failing.
    const ProfileFile file = ProfileFile::load(IniPath).value_or(ProfileFile());
    // Each registry hive is loaded once here and the snapshot serves every placesFor call below.
    const RegistrySnapshot reg = RegistrySnapshot::load(m_environment.registry);

    const std::span<const KeyInfo> keys = keyTable();

    // ConfigRegLocation comes first; its own overlay still uses the location held before.
    const std::string previousLocation = Browser.ConfigRegLocation;
    // Read with the location held before this call, because the new location is only known once
    // this key is read.
    readKey(keys.front(), *this, file, placesFor(reg, keys.front().section, previousLocation));
    // Normalised before the loop, since every other section's places are built from it.
    Browser.ConfigRegLocation = normaliseLocation(Browser.ConfigRegLocation);

    const std::string jotter = m_environment.programFolder + std::string(kJotterProgram);
    // Without a fileExists callback the companion counts as absent, so JotterProgramPath is
    // emptied and the [jotter] keys are skipped.
    const bool jotterPresent = m_environment.fileExists && m_environment.fileExists(jotter);
    JotterProgramPath = jotterPresent ? jotter : std::string();

    std::string_view placesSection;
    SectionPlaces places;
    // subspan(1) skips ConfigRegLocation, already read above.
    for (const KeyInfo &key : keys.subspan(1)) {
        if (!jotterPresent && key.section == kJotterSection)
            continue; // the [jotter] members keep what they held
        // Places are rebuilt only when the section changes; if one section's keys were split up,
        // they would simply be rebuilt again.
        if (key.section != placesSection) { // the table keeps a section's keys together
            placesSection = key.section;
            places = placesFor(reg, key.section, Browser.ConfigRegLocation);
        }
        readKey(key, *this, file, places);
        // The key is recognised by its member's address; e.g. a value of 7 becomes 4 and -1
        // becomes 0.
        if (key.member(*this) == &Browser.DefaultFontSize)
            Browser.DefaultFontSize = std::clamp(Browser.DefaultFontSize, 0, 4);
    }

    // Only the file's own entry counts; an overlay or default value for IniFileVersion leaves this
    // false.
    IniStatesVersion = file.findEntry("Browser", "IniFileVersion") != nullptr;

    // These lists are replaced, not appended, on every call, and take no registry overlay.
    MultipleHomeTabs = file.sectionLines("MultipleHomeTabs");
    Addons = file.sectionLines("Addons");
    TabNamesForced = file.sectionLines("TabNamesForced");

    // Post-processing.
    const auto &env
        = m_environment.environment ? m_environment.environment : platform::processEnvironment();
    // With no expansion result, HomePage keeps its text unexpanded.
    if (std::optional<std::string> home = platform::expandEnvironment(Browser.HomePage, env, 4096))
        Browser.HomePage = std::move(*home);

    // These lines only ever set RestartOnClose to true; they never clear it.
    if (Inactivity.InactivityTimer
        && platform::equalsIgnoreCase(Inactivity.InactivityAction, "restart"))
        Security.RestartOnClose = true;
    if (Activity.ActivityTimer && platform::equalsIgnoreCase(Activity.ActivityAction, "restart"))
        Security.RestartOnClose = true;

    if (Browser.DisableNewWindow)
        Buttons.New.clear();
    if (Browser.DisableNewTab)
        Buttons.NewTab.clear();

    // Only the upper bound is enforced: 5000 becomes 1024, and a negative value is kept.
    Browser.TabLabelLength = std::min(Browser.TabLabelLength, 1024);

    // The fixed order of the file names, so that the missing-file warnings come in this order.
    const std::array<std::string *, 24> files = {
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
        &Files.OutOfOrderFile,
    };
    for (std::string *member : files) {
        const KeyInfo *key = keyOfMember(*this, member);
        // A member missing from the table gives no key, so it is still resolved but never warned
        // about.
        ResolveFilePath(*member, key && key->is(kWarn));
    }

    // Runs after resolution: an empty name means the key was absent, or was read as FALSE, which
    // iniString empties.
    if (Files.CheckOpenIEFile.empty()) {
        Browser.CheckOpenIE = false;
        Browser.CheckOpenCEF = false;
    }
}

IniVersionCheck checkIniVersion(const CZELConfiguration &config)
{
    // NotStated is checked first, so DisableINIVersionCheck cannot accept a file that never states
    // a version.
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
    // Plain string comparison: "3.5" or "3.050" fail against "3.05"; an absent
    // DisableINIVersionCheck counts as false.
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
    // Counts lines already in the list too: 2 before plus a section of 3 returns 5; a file that
    // fails to load leaves the list and count unchanged.
    return lines.size();
}

bool CZELConfiguration::LoadPageScripts()
{
    PageScripts.clear();
    std::vector<std::string> lines;
    // Goes back to the file at IniPath, without the registry overlay.
    ReadSection("PageScripts", lines);
    for (const std::string &line : lines) {
        const std::string path = scriptFilePath(line, AppFolder);
        const std::optional<std::string> text = platform::readWholeFile(path);
        if (!text) {
            platform::reportToAdministrator(
                platform::systemErrorText(path, errno), platform::MessageIcon::Warning);
            return false;
        }
        // A file whose text gives no record (empty) is skipped silently and loading goes on.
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
    // With no fileExists callback nothing is checked; with no warning callback a missing file
    // stays silent.
    if (warnIfMissing && m_environment.fileExists && !m_environment.fileExists(value)) {
        const std::string text = "Warning:\n\nFile not found: " + value;
        if (m_environment.warning)
            m_environment.warning(text);
    }
}

} // namespace zel
