// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppMain.h"

#include "access/FilterLint.h"
#include "app/SecureDesktop.h"
#include "app/SingleInstance.h"
#include "app/Version.h"
#include "config/ConfigCheck.h"
#include "config/ConfigDump.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "rules/ConfigAudit.h"

#include <utility>

namespace zel {

namespace {

// Flushes after each write, so a report is complete on the stream before appMain returns its exit
// status.
void write(std::FILE *out, const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

// Locates and reads the INI, then reports three groups of findings in turn: the file's own text,
// the registry overlay, and the lists it names. The exit status is 0 only when all three are
// empty, and 1 otherwise or when no INI could be located.
int checkConfig(const std::vector<std::string> &arguments, const std::string &appPath,
    CZELConfiguration &config, std::FILE *out)
{
    StartupState state;
    // The check reports missing files itself, with their lines.
    auto warning = std::exchange(config.environment().warning, [](const std::string &) {});
    const bool found = locateAndReadIni(config, state, appPath, arguments);
    config.environment().warning = std::move(warning);
    if (!found)
        return 1;
    // A file that was located but cannot be read now is checked as empty text instead of ending
    // the check.
    const std::string bytes = platform::readWholeFile(config.IniPath).value_or(std::string());
    const std::vector<ConfigFinding> findings = checkConfiguration(bytes, config);
    write(out, formatFindings(findings, config.IniPath));
    // What the browser reads besides the file: the registry overlay and the lists.
    const std::vector<ConfigFinding> overlay = checkRegistryOverlay(config);
    write(out, formatFindings(overlay, "registry"));
    // lintConfiguredLists returns its report as text and gives its count through this pointer.
    // Only the count decides the exit status.
    size_t listFindings = 0;
    write(out, lintConfiguredLists(config, &listFindings));
    // Example: no file findings, no overlay findings and 2 list findings give 1.
    return findings.empty() && overlay.empty() && listFindings == 0 ? 0 : 1;
}

// 0: no route open; 1: routes reported; 2: no usable configuration (the message says why).
int auditConfig(const std::vector<std::string> &arguments, const std::string &appPath,
    CZELConfiguration &config, std::FILE *out)
{
    // Uses the fuller prepareConfiguration rather than only locating the INI. Its failure maps to
    // 2, so callers can tell an unusable configuration from open routes (1).
    StartupState state;
    if (!prepareConfiguration(config, state, appPath, arguments))
        return 2;
    // The lists as the session loads them: the routes through their lines ("!") count.
    config.LoadFilterLists();
    const std::vector<AuditFinding> findings = auditConfiguration(config);
    write(out, formatAudit(findings));
    return findings.empty() ? 0 : 1;
}

} // namespace

// The exit statuses described here are the values that checkConfig and auditConfig return.
std::string usageText()
{
    return "Usage: zel [option] [-ini=FILE] [-urlini=ADDRESS] [-t] [-secured] [-c=N] [ADDRESS]\n"
           "\n"
           "  -ini=FILE         the configuration file (relative names are taken from the\n"
           "                    program's folder; default: INI_Path in the registry, else\n"
           "                    ZEL.ini beside the program)\n"
           "  -urlini=ADDRESS   download the configuration from ADDRESS over the file named\n"
           "                    by an earlier -ini= (http, https or file addresses)\n"
           "  -t                run from a temporary copy of the configuration file\n"
           "  -secured          this is the instance started on the secure desktop\n"
           "  -c=N              IE emulation override\n"
           "  ADDRESS           open this address first (the last one given counts)\n"
           "\n"
           "  --help            show this text\n"
           "  --version         show the program version, and the Qt WebEngine and Chromium\n"
           "                    versions it runs on\n"
           "  --dump-config     print the effective configuration, each value with where it\n"
           "                    came from (default, INI file:line or registry value), and exit\n"
           "  --check-config    check the configuration file, the registry overlay and the\n"
           "                    lists it names, and report every problem (exit status 0:\n"
           "                    nothing found; 1: problems found, or no usable INI)\n"
           "  --audit           list the ways out the configuration leaves open, each with\n"
           "                    the keys that close it (exit status 0: none; 1: some; 2: no\n"
           "                    usable INI)\n"
           "  --quit-after-load quit once the first page has loaded (and say so on stderr)\n"
           "  --quit-after-load=MS  the same, MS milliseconds after the load\n";
}

// Options are taken in a fixed order: --help before --version, then --check-config, then --audit.
// Each of these returns before a session is prepared. --dump-config is honoured only after
// prepareSession, so it shows the configuration a real start would use.
int appMain(const std::vector<std::string> &arguments, const std::string &appPath,
    CZELConfiguration &config, const UiEntry &ui, std::FILE *out, const std::string &engines)
{
    const platform::EnvLookup &env = config.environment().environment;
    const CommandLine options = parseCommandLine(
        arguments, platform::folderOf(appPath), env ? env : platform::processEnvironment());
    if (options.help) {
        write(out, usageText());
        return 0;
    }
    if (options.version) {
        write(out, "ZEL " + versionText() + "\n" + engines);
        return 0;
    }
    if (options.checkConfig)
        return checkConfig(arguments, appPath, config, out);
    if (options.audit)
        return auditConfig(arguments, appPath, config, out);

    StartupState state;
    // A failed preparation ends with 1 before any single-instance check or session.
    if (!prepareSession(config, state, appPath, arguments))
        return 1;
    // Without a UI entry, or with --dump-config, control falls through to printing the
    // configuration.
    if (ui && !options.dumpConfig) {
        // A forwarded start hands its address to the running instance and exits with 0; a refused
        // one exits with 1. Neither starts a session, so the temporary INI copy is removed here.
        switch (enforceSingleInstance(config, config.CommandLineURL, state.SingleInstanceMutex)) {
        case InstanceCheck::Run:
            break;
        case InstanceCheck::Forwarded:
            removeTemporaryIniCopy(state);
            return 0;
        case InstanceCheck::Refused:
            removeTemporaryIniCopy(state);
            return 1;
        }
        // The outer process of SecureMode returns 0 whatever number of inner sessions
        // runSecureDesktop reports.
        if (config.Browser.SecureMode && !state.IsSecuredInstance) {
            // This process only keeps the browser running on a display of its own.
            runSecureDesktop(config, arguments);
            removeTemporaryIniCopy(state);
            return 0;
        }
        // Runs before the UI, so that the inner process has set App_ExitSecureMode to 0 for the
        // whole session.
        beginSecuredSession(config);
        const int status = ui(config, state);
        // The session removes the copy at its end; this covers a session that ended before.
        removeTemporaryIniCopy(state);
        return status;
    }

    // A session running from a temporary copy names the file it was given.
    const std::string iniName
        = !state.TempIniPath.empty() && !options.iniPath.empty() ? options.iniPath : config.IniPath;
    const std::vector<ValueSource> sources = valueSources(config, config.IniPath, iniName);
    write(out, dumpConfiguration(config, &sources));
    removeTemporaryIniCopy(state);
    return 0;
}

int appMain(int argc, char **argv, const UiEntry &ui, const std::string &engines)
{
    std::vector<std::string> arguments;
    // Starts at 1 to skip the program name.
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    // Reports go to stdout and fill the process-wide configuration.
    return appMain(arguments, platform::appPath(), theConfiguration(), ui, stdout, engines);
}

} // namespace zel
