// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/SingleInstance.h"
#include "config/Configuration.h"
#include "platform/Environment.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

// One -urlini= download: the address and the INI file it replaces.
struct IniDownload {
    std::string url;
    std::string target;
    bool operator==(const IniDownload &) const = default;
};

// What the command line asks for.
struct CommandLine {
    // The program's own long options, matched first by their whole name.
    bool help = false;
    bool version = false;
    bool dumpConfig = false;
    bool checkConfig = false;
    bool audit = false;
    bool quitAfterLoad = false;
    int32_t quitAfterLoadDelayMs = 0; // --quit-after-load=MS: the session lasts this much longer

    std::string iniPath; // -ini=, made absolute; empty when not given
    bool copyIniToTemp = false; // -t, or an -ini= value beginning with two backslashes or "//"
    bool securedInstance = false; // -secured
    int32_t emulationOverride = 0; // -c=
    std::string commandLineURL; // the last plain argument
    std::vector<IniDownload> downloads; // -urlini= after an -ini=, in order
};

// Parses the arguments after the program name. Each argument is environment-expanded first.
// "-" or "--" starts a switch ("/" does not: it starts absolute paths); the rest of a switch
// is compared in lower case by prefix, in this order: "ini" (value after the 4th character,
// case kept; absolute when it begins with "/" after mapping "\" to "/", else appFolder is put
// in front), "urlini" (value after the 7th character; downloaded over the INI named by an
// earlier -ini=, else ignored), "t", "secured", "c" (decimal number after the 2nd character).
// Other switches are ignored; any other argument becomes the address (the last one wins).
CommandLine parseCommandLine(const std::vector<std::string> &arguments, std::string_view appFolder,
    const platform::EnvLookup &environment);

// State the application object keeps for the session, as far as start-up has gone.
struct StartupState {
    CommandLine commandLine;
    bool CopyIniToTemp = false;
    std::string TempIniPath; // the temporary copy of the INI; removed by removeTemporaryIniCopy
    bool IsSecuredInstance = false;
    int32_t EmulationOverride = 0;
    SingleInstanceLock SingleInstanceMutex; // held for the session; released before a restart
};

// Why the INI named by a path cannot be read (see isUsableIniFile).
enum class IniFileProblem {
    None,
    Missing, // nothing there (or an empty path)
    Folder, // a folder
    Unreadable, // there, but this user cannot open it for reading
};
IniFileProblem iniFileProblem(const std::string &path);

// The messages of start-up, exactly as shown. The "not found" message says which of the
// problems it is, and names the option -ini=.
std::string iniNotFoundMessage(
    const std::string &iniPath, IniFileProblem problem = IniFileProblem::Missing);
std::string wrongIniVersionMessage(const std::string &version);
// For an INI that does not state [Browser] IniFileVersion at all (checkIniVersion).
std::string iniVersionNotStatedMessage(const std::string &iniPath);

// Time limits of a download: to connect, and for the whole transfer.
inline constexpr long kDownloadConnectTimeoutSeconds = 15;
inline constexpr long kDownloadTimeoutSeconds = 120;

// Why a downloaded document may not replace its target (empty when it may), given its bytes.
using DocumentCheck = std::function<std::string(std::string_view bytes)>;

// Downloads an http, https or file address over `target`: the document goes to a temporary
// file in the target's folder and replaces the target (rename) only when it arrived completely
// and `check` (when given) finds nothing wrong with it, so a failed download leaves the old file
// as it was. HTTP errors (400 and above), an empty
// document and a server certificate that does not verify (against the system's authorities, or
// the file CURL_CA_BUNDLE names) fail; at most five redirects (to http or https only); the time
// limits above apply. Returns false with *error set. refreshFromWeb (app/WebCopy.h) adds the
// last good copy.
bool downloadToFile(const std::string &url, const std::string &target, std::string *error = nullptr,
    const DocumentCheck &check = {});

// Whether the INI named by `path` can be read (iniFileProblem is None): something that opens
// for reading and is not a folder. A folder, a file this user may not read and an empty path all
// fail, as a missing file does: the configuration read from them would be the defaults, an unlocked
// browser.
bool isUsableIniFile(const std::string &path);

// Finding and reading the configuration: records AppPath, AppFolder and RawCommandLine, parses the
// command line (running its -urlini= downloads), locates the INI (-ini=, else "INI_Path" from HKLM
// then HKCU Software\Tarnhelm\ZEL, each seen only when its hive can be opened for writing, else
// ZEL.ini beside the program) and reads it. When no file is there (the file-exists test of
// config.environment()), or it is not usable (isUsableIniFile), shows the "not found" message
// and returns false; the process then ends. The registry and environment are those of
// config.environment().
bool locateAndReadIni(CZELConfiguration &config, StartupState &state, const std::string &appPath,
    const std::vector<std::string> &arguments);
// What follows the first read: [Browser] AppCommandLine replaces AppPath and AppFolder, CachePath
// is set, and the INI version is checked (checkIniVersion): a file that does not state its
// version, or a wrong version without DisableINIVersionCheck, shows its message and returns
// false.
bool finishConfiguration(CZELConfiguration &config);
// locateAndReadIni, then finishConfiguration.
bool prepareConfiguration(CZELConfiguration &config, StartupState &state,
    const std::string &appPath, const std::vector<std::string> &arguments);

// A command-line address also becomes the home page when CommandLineHomePage is set.
void applyCommandLineHomePage(CZELConfiguration &config);

// With CopyIniToTemp (a network INI, or -t), copies the INI to a new temporary file (prefix "ZEL")
// and makes the copy IniPath for the rest of the session; on failure CopyIniToTemp is cleared.
void makeTemporaryIniCopy(CZELConfiguration &config, StartupState &state);
// Removes the temporary copy at exit.
void removeTemporaryIniCopy(StartupState &state);

// All of start-up that comes before the user interface, in order: prepareConfiguration, then
// applyCommandLineHomePage and makeTemporaryIniCopy. The session and --dump-config both begin
// with it, so what the dump shows is what the session runs with. Returns false (after the
// message) when the configuration is refused; no temporary copy exists then. Whoever gets true
// removes the temporary copy at the end (removeTemporaryIniCopy).
bool prepareSession(CZELConfiguration &config, StartupState &state, const std::string &appPath,
    const std::vector<std::string> &arguments);

} // namespace zel
