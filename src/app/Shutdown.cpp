// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Shutdown.h"

#include "platform/MessageBox.h"
#include "platform/Process.h"

namespace zel {

bool RunScript(const CZELConfiguration &config, const std::string &script)
{
    // Nothing is launched, and the empty script counts as success.
    if (script.empty())
        return true;
    LaunchOptions options;
    options.waitForExit = true;
    options.useShell = config.Browser.ShellExecuteScripts;
    return LaunchProgram(script, std::string(), options);
}

bool RestartBrowser(const CZELConfiguration &config, int closeReason)
{
    // Close reason 1 and SecureMode are checked before RestartOnClose, so they prevent a restart
    // even when it is on.
    if (closeReason == 1 || config.Browser.SecureMode)
        return false;
    if (!config.Security.RestartOnClose)
        return true;
    LaunchOptions options;
    options.waitForExit = false;
    options.useShell = config.Security.RestartShellExecute;
    options.waitForIdle = config.Security.RestartWaitforIdle;
    options.separatePaths = config.Security.RestartSeparatePaths;
    // With waitForExit false, true means the new process was started, not that it ran.
    if (LaunchProgram(config.AppPath, config.RawCommandLine, options))
        return true;
    platform::showMessageBox("ERROR: Failed to create new ZEL process.");
    return false;
}

} // namespace zel
