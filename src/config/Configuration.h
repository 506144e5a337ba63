// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "config/PageScripts.h"
#include "platform/Environment.h"
#include "platform/Registry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

// Kinds of INI values.
enum class KeyKind { String, Int, Bool };

// Flags of a key in the table.
enum KeyFlags : unsigned {
    kResolve = 1u << 0, // a file name resolved against the program folder after reading
    kWarn = 1u << 1, // ... with the missing-file warning
    kSecret = 1u << 2, // never printed in the clear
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
#define ZEL_DECLARE_KEY(Section, Key, Kind, Default, Flags) ZEL_MEMBER_TYPE_##Kind Key {};
#define ZEL_DECLARE_SECTION(Section)                                                               \
    struct Section##Keys {                                                                         \
        ZEL_KEYS_##Section(ZEL_DECLARE_KEY)                                                        \
    };
ZEL_SECTIONS(ZEL_DECLARE_SECTION)
#undef ZEL_DECLARE_SECTION
#undef ZEL_DECLARE_KEY

// The INI version this program reads ([Browser] IniFileVersion must equal it exactly).
inline constexpr std::string_view kRequiredIniVersion = "3.05";

struct FilterListStore; // the loaded and compiled filter lists (access/FilterList.h)

// What ReadINI needs from outside the configuration object. The process-wide object uses the
// real ones (system()); tests pass temporary hive files, a fake environment and so on.
struct ConfigEnvironment {
    // The registry store of the overlay; std::nullopt reads without any overlay.
    std::optional<platform::Registry> registry;
    // Environment lookup for the expansion of [Browser] HomePage.
    platform::EnvLookup environment;
    // The missing-file test of ResolveFilePath and the test for the companion program.
    std::function<bool(const std::string &path)> fileExists;
    // The folder of the program file itself (ends in "/"), where the companion program
    // "zeljotter" is looked for. Not changed by [Browser] AppCommandLine.
    std::string programFolder;
    // Shows one missing-file warning (the text is complete). system() shows a warning box.
    std::function<void(const std::string &text)> warning;

    static ConfigEnvironment system();
};

// The one configuration object of the process. ReadINI (config/Configuration.cpp) fills the
// section members; start-up sets the derived members.
class CZELConfiguration {
public:
    CZELConfiguration(); // the system's environment
    explicit CZELConfiguration(ConfigEnvironment environment);

#define ZEL_SECTION_MEMBER(Section) Section##Keys Section;
    ZEL_SECTIONS(ZEL_SECTION_MEMBER)
#undef ZEL_SECTION_MEMBER

    // Derived at start-up.
    std::string AppPath; // the program file (or [Browser] AppCommandLine)
    std::string AppFolder; // its folder, ending in "/"
    std::string RawCommandLine; // the arguments after the program name, re-quoted and joined
    std::string IniPath;
    std::string CommandLineURL;
    std::string CachePath;
    std::string JotterProgramPath; // "zeljotter" beside the program, when it exists
    // Whether the file ReadINI read states [Browser] IniFileVersion itself (the registry
    // overlay and the table's default do not count): an empty file, one that is no text, or one
    // with only other sections says nothing, and nothing must not mean "no restrictions".
    bool IniStatesVersion = false;

    // Sections read whole: the "key=value" lines in file order, refilled by every ReadINI.
    // (All lines are kept; the consumer applies its own limits, e.g. 20 add-ons.)
    std::vector<std::string> MultipleHomeTabs;
    std::vector<std::string> Addons;
    std::vector<std::string> TabNamesForced;

    // The page scripts of [PageScripts], in section order. Loaded once at start-up by
    // LoadPageScripts; ReadINI leaves them as they are.
    std::vector<ScriptFile> PageScripts;

    // The filter lists, an immutable snapshot replaced as a whole by LoadFilterLists.
    std::shared_ptr<const FilterListStore> FilterLists;

    // Reads every key from IniPath in table order, each with its TRUE/FALSE rules and the
    // registry overlay (HKLM then HKCU under Software\Tarnhelm\Quillon\<section>, then, when
    // ConfigRegLocation is set, HKLM then HKCU under <ConfigRegLocation><section>; the last
    // place holding a string value wins), then post-processes: home page expansion, the
    // "restart" actions, emptied captions, TabLabelLength, file names resolved (with the
    // missing-file warnings in their fixed order), CheckOpenIE/CheckOpenCEF. The file is parsed
    // once and each registry hive is loaded once per call. A missing file gives every key its
    // default. UI thread only.
    void ReadINI();

    // Appends the "key=value" lines of a whole section of the file at IniPath to `lines`, in
    // file order (no registry overlay); returns the number of lines now in the list.
    size_t ReadSection(const std::string &section, std::vector<std::string> &lines) const;

    // Turns a file name from the INI into a full path in place: empty stays empty; a value
    // beginning with "http" is an address and stays as it is, never checked; a leading ".\" or
    // "./" stands for AppFolder; a name with neither "\" nor "/" is taken from AppFolder;
    // separators become "/". With `warnIfMissing`, a path that does not exist produces the
    // warning "Warning:\n\nFile not found: <path>" (the value is kept).
    void ResolveFilePath(std::string &value, bool warnIfMissing) const;

    // Empties PageScripts, then reads the file of each [PageScripts] line in order
    // (scriptFilePath) and appends its record; an empty file adds none. A file that cannot be
    // read shows one message box with the system's error text and ends the loading: the
    // records before it stay, the files after it are not read. false after such an error.
    bool LoadPageScripts();

    // Reads the enabled list files (access/FilterList.cpp).
    bool LoadFilterLists();

    const ConfigEnvironment &environment() const
    {
        return m_environment;
    }
    ConfigEnvironment &environment()
    {
        return m_environment;
    }

private:
    ConfigEnvironment m_environment;
};

// The version check of start-up and of --check-config. In this order: a file that does not
// state [Browser] IniFileVersion (IniStatesVersion) is refused, also with
// DisableINIVersionCheck; DisableINIVersionCheck accepts any stated version; otherwise the
// version read (the overlay applied) must equal kRequiredIniVersion exactly.
enum class IniVersionCheck { Passes, NotStated, Wrong };
IniVersionCheck checkIniVersion(const CZELConfiguration &config);

// Whether the bytes of a downloaded INI may replace the local one: empty when they may, else
// why not. The text must state [Browser] IniFileVersion, and state kRequiredIniVersion unless it
// also says DisableINIVersionCheck=TRUE: an error page, a truncated or binary answer says
// nothing and would run the defaults.
std::string iniDocumentProblem(std::string_view bytes);

// The process-wide configuration object (system environment), created on first use.
CZELConfiguration &theConfiguration();

} // namespace zel
