// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace zel {

class CZELConfiguration;
struct StartupState;

namespace ui {

// Start-up's messages (the INI file not found, a wrong version, missing files) before the
// browser exists: on a display they are shown in a message box of their own, not only written
// to stderr, so that a terminal that cannot start says why. With [Browser] KioskMode read, the
// person at the terminal sees no technical text: warnings show nothing, and an error shows the
// out-of-order page (OutOfOrderPage.h) until its window is closed or the process stopped. Call
// before the configuration is read, after prepareEngineProcess().
void installStartupMessagePresenter(int &argc, char **argv);

// The browser session after the configuration has been read and accepted: the engine, the
// list files, the main window with its first page and extra home tabs, the filter library and
// the add-ons; the event loop; then the clean-up of the session in its order (engine first,
// libraries, temporary INI copy, cache). Returns the process exit status.
//
// prepareEngineProcess() must have run on argv before the configuration was read.
int runBrowser(CZELConfiguration &config, StartupState &state, int &argc, char **argv);

} // namespace ui
} // namespace zel
