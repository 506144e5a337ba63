// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The per-user Windows policy and IE values a session changes in the registry store, and how
// they come back at its end.
//
// Every value the session changes is first recorded, with its previous state, in a saved copy
// under HKEY_CURRENT_USER\Software\Tarnhelm\ZEL\SavedSettings: the value itself in its own type,
// or that it did not exist, and whether its key existed. The end of the session puts back
// exactly what was recorded (a value that did not exist is deleted again, a key the session
// created and left empty is removed). Recording and changing happen in one locked replacement
// of the user hive, so no crash can leave a changed value without its record.
//
// The saved copy names the sessions that use it (SavedSettings\Owners). A session that ended
// without restoring (a crash, a kill) leaves its name there; the next start finds it no longer
// running and restores the copy before it applies anything. While another session still runs,
// a start keeps the records that session made (they hold the values from before either
// session) and only adds its own; the last session to end restores.
//
// On Linux most of these values only have this bookkeeping; the proxy group also becomes the
// engine's proxy (proxyEngineFlags).

#include "config/Configuration.h"
#include "platform/RegCodec.h"
#include "platform/Registry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

// The key paths, under HKEY_CURRENT_USER unless said.
inline constexpr std::string_view kSystemPoliciesKey
    = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
inline constexpr std::string_view kExplorerPoliciesKey
    = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
inline constexpr std::string_view kInternetExplorerKey = "Software\\Microsoft\\Internet Explorer";
inline constexpr std::string_view kInternetExplorerMainKey
    = "Software\\Microsoft\\Internet Explorer\\Main";
inline constexpr std::string_view kFeatureControlKey
    = "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl";
inline constexpr std::string_view kPageSetupKey
    = "Software\\Microsoft\\Internet Explorer\\PageSetup";
inline constexpr std::string_view kInternetSettingsKey
    = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
inline constexpr std::string_view kInternetZone3Key
    = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\3";
inline constexpr std::string_view kInternetZone1Key
    = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\1";
// The saved copy.
inline constexpr std::string_view kSavedSettingsKey = "Software\\Tarnhelm\\ZEL\\SavedSettings";

// Who uses the saved copy: this run's name and the test whether a recorded name still runs.
// thisProcess() uses the process identity (boot, process id, start time).
struct SettingsOwner {
    std::string self;
    std::function<bool(const std::string &owner)> running;
    static SettingsOwner thisProcess();
};

// What the session's start needs besides the configuration.
struct SystemSettingsInput {
    // The value name of the feature controls: the program file's name (not AppCommandLine's).
    std::string programFileName;
    // The -c= switch: from 1 on it replaces [Browser] IEBrowserEmulation.
    int32_t emulationOverride = 0;
};

struct SystemSettingsOutcome {
    bool written = false; // the user hive was changed (false: it cannot be written)
    bool recovered = false; // an ended session's saved copy was put back first
};

// The policy key of the start page (under HKEY_CURRENT_USER).
inline constexpr std::string_view kStartPagePolicyKey
    = "Software\\Policies\\Microsoft\\Internet\\Explorer\\Main";

// The system's start page, where an empty [Browser] HomePage leads: the string "Start Page" of
// Internet Explorer\Main in HKEY_LOCAL_MACHINE, then in HKEY_CURRENT_USER, then of the user's
// policy key (kStartPagePolicyKey); each value found replaces the one before, so the policy wins.
// Empty when none is set (the first page is then about:blank). On Linux these are the values of
// the registry's hive files (zelreg, or a .reg file imported into them).
std::string SystemStartPage(const platform::Registry &registry);

// The start of a session, as one locked change of the user hive:
// 1. when no session named in the saved copy still runs, put the saved copy back and drop it;
// 2. add this session to the owners;
// 3. apply, in this order, each group its INI key switches on, recording what it changes:
//    - IE feature controls ([Browser] EnableIEFeatures): under FeatureControl\<feature> the DWORD
//      named programFileName: FEATURE_BLOCK_LMZ_SCRIPT, _OBJECT and _IMG = 0,
//      FEATURE_SCRIPTURL_MITIGATION and FEATURE_ACTIVEX_REPURPOSEDETECTION = 1,
//      FEATURE_GPU_RENDERING = 1 unless [Browser] DisableGPURendering (then left untouched);
//      then the emulation E (the -c= value from 1 on, else IEBrowserEmulation): negative,
//      nothing more; above 5999, FEATURE_BROWSER_EMULATION and FEATURE_DOCUMENT_COMPATIBLE_MODE
//      = E; 1 to 5999, both removed; 0, both = the installed IE version's leading number
//      (HKLM Internet Explorer "svcVersion", else "Version") times 1000, 0 when there is none;
//    - Windows policies ([WindowsSecurity] EnableWindowsSecurity): Policies\System (created
//      when missing) DisableLockWorkstation, DisableChangePassword, DisableTaskMgr = 1 for each
//      of their keys that is TRUE; Policies\Explorer (only when it exists) NoLogoff, NoClose;
//    - IE folders (not restored): "Save Directory" under Internet Explorer\Main and "Download
//      Directory" under Internet Explorer for a non-empty [Directories] value;
//    - proxy ([Proxy] UseCustom; only when Internet Settings exists): ProxyServer,
//      ProxyOverride, AutoConfigURL as strings (also empty), ProxyEnable DWORD 1 or 0;
//    - page setup ([PageSetup] UseCustom or [Printer] ShowPrintIDDialog; only when PageSetup
//      exists): with ShowPrintIDDialog "header" and "footer" recorded (printing changes them)
//      and copied to "headerold" and "footerold"; with UseCustom header, footer, the four
//      margins, duplex and orientation written as strings;
//    - zone download setting ([Security] DisableFileDownload or EnableFileDownload; only when
//      Zones\3 exists): DWORD "1803" = 0 with EnableFileDownload, else 3, in zone 3 and then in
//      zone 1 when that key exists;
//    - script debugger values (not restored, [Browser] DisableScriptDebugging): strings under
//      Internet Explorer\Main "DisableScriptDebuggerIE" and "Disable Script Debugger" = "yes",
//      "Error Dlg Displayed On Every Error" = "no".
// A hive that cannot be written changes nothing and is not reported (written false).
SystemSettingsOutcome ApplySystemSettings(const CZELConfiguration &config,
    const SystemSettingsInput &input, platform::Registry &registry, const SettingsOwner &owner);

// The end of a session, as one locked change of the user hive: this session (and any named one
// that no longer runs) leaves the owners; when none is left, every recorded value is put back
// exactly and the saved copy is dropped. Returns whether the saved copy was put back.
bool RestoreSystemSettings(platform::Registry &registry, const SettingsOwner &owner);

// A change the session makes later (a compatibility switch, say): recorded like the start's
// changes, so that the end of the session undoes it. std::nullopt deletes the value. The
// session must be an owner (ApplySystemSettings ran).
bool SetSessionValue(platform::Registry &registry, std::string_view key, std::string_view name,
    const std::optional<platform::RegValue> &value);

// The IE emulation mode that E = 0 stands for: the installed IE version (HKLM "svcVersion",
// else "Version", under Software\Microsoft\Internet Explorer; a string's leading decimal
// number) times 1000; 0 when neither is there.
int32_t installedIeEmulation(const platform::HiveData &machine);

// The IE user agent with the station tag " ZEL:<station>;" appended; std::nullopt when the
// agent already holds "ZEL:" (the tag is never added twice).
std::optional<std::string> ieUserAgentWithStation(
    std::string_view currentAgent, std::string_view station);

// The engine switches that make [Proxy] the engine's proxy for the session (none without
// UseCustom: the engine keeps the system's settings):
// - AutoConfigURL set: --proxy-pac-url=<it> (the script decides, as it does on Windows,
//   whatever ProxyEnable says);
// - else ProxyEnable with a ProxyServer: --proxy-server=<it> (both the "host:port" and the
//   "http=host:port;https=..." forms) and --proxy-bypass-list=<ProxyOverride> when that is set
//   ("<local>" and "*.example.com" entries, ";" between them);
// - else --no-proxy-server: the proxy is switched off, so connections go direct.
// White space is dropped from the values: the engine's switches are one word each, and a blank
// would otherwise start a switch of its own.
std::vector<std::string> proxyEngineFlags(const CZELConfiguration &config);

} // namespace zel
