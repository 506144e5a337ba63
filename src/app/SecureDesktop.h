// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "config/Configuration.h"

#include <functional>
#include <string>
#include <vector>

namespace zel {

// The session on a display of its own. With [Browser] SecureMode the program started by the
// user (the outer process) never shows a window: it starts a kiosk compositor running the
// real browser (the inner process, the same program with -secured), waits for it, and starts
// it again while the inner process leaves "App_ExitSecureMode" at 0. Nothing else runs on
// that display, so other programs, panels and notifications cannot be reached from it.

// The command line of one inner session: the words of [Browser] SecureModeCompositor (split
// like every command line of the configuration; empty runs the inner process directly), then
// the program, the arguments it was started with and "-secured".
std::vector<std::string> secureSessionCommand(
    const CZELConfiguration &config, const std::vector<std::string> &arguments);

// How one inner session ended, as the loop needs it.
struct SecureRunResult {
    bool started = false; // false: the compositor or the program could not be started
    bool stopRequested = false; // we were asked to stop (a termination signal) meanwhile
};
using SecureSessionRunner = std::function<SecureRunResult(const std::vector<std::string> &argv)>;

// The outer process: waits [Browser] SecureModeDelayStart seconds (through `waitSeconds`, which
// returns false when a stop was requested meanwhile: then nothing is started), then runs inner
// sessions until one may not be restarted. An inner session is started again
// only with [Security] RestartOnClose and "App_ExitSecureMode" = 0 after it ended. The value
// is set to 1 before each start, so that only an inner process that got as far as writing
// its 0 is restarted: a compositor that cannot start, or a program that dies before its
// session began, ends the loop instead of restarting it without pause. Returns how many
// inner sessions were started.
int runSecureDesktop(const CZELConfiguration &config, const std::vector<std::string> &arguments,
    const SecureSessionRunner &run, const std::function<bool(int)> &waitSeconds);

// The same with the real process runner, and a delay that a stop signal ends.
int runSecureDesktop(const CZELConfiguration &config, const std::vector<std::string> &arguments);

// The inner process's part of the hand-shake at its start: "App_ExitSecureMode" = 0, so that
// its end restarts it unless it records otherwise when it closes.
void beginSecuredSession(CZELConfiguration &config);

} // namespace zel
