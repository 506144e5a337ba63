// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "config/Configuration.h"

#include <string>

namespace zel {

// Runs one of the administrator's scripts ([Files] StartupScript, ShutdownScript,
// PolicyDeclineScript): no arguments, waiting until it has ended, through the desktop's "open"
// when [Browser] ShellExecuteScripts (which waits for nothing). An empty name runs nothing and
// counts as done. Returns whether the script was started.
bool RunScript(const CZELConfiguration &config, const std::string &script);

// Starts the browser again at the end of a session, when it should:
// - close reason 1 (confirmed or forced) or [Browser] SecureMode (the outer process restarts
//   the secured one): starts nothing and returns false;
// - [Security] RestartOnClose off: nothing to do, returns true;
// - otherwise starts AppPath with RawCommandLine, not waiting for it, with the options of
//   [Security] RestartShellExecute, RestartWaitforIdle and RestartSeparatePaths (the last one
//   makes RawCommandLine alone the new process's command line, see LaunchProgram). A failed
//   start shows "ERROR: Failed to create new ZEL process." and returns false.
bool RestartBrowser(const CZELConfiguration &config, int closeReason);

} // namespace zel
