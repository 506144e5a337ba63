// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rules/Overrides.h"

#include <cstdint>
#include <functional>

class QWidget;

namespace zel {

class CZELConfiguration;
class KeywordAttempts;

// What the override actions do, filled in by the window that runs the command. A service left
// empty does nothing.
struct OverrideServices {
    // The About box.
    std::function<void()> showAbout;
    // Closes the browser with a close reason; exitSecureDesktop for ExitBrowser only.
    std::function<void(int reason, bool exitSecureDesktop)> closeBrowser;
    // Ends the system session with SessionEndFlags; false when it could not be asked for.
    std::function<bool(unsigned flags)> endSession;
    // Re-reads the INI file into the configuration.
    std::function<void()> reReadIni;
    // Starts OpenSysedit, OpenRegedit or OpenExplorer's tool, without checking the result.
    std::function<void(OverrideAction tool)> openSystemTool;
    // The DisableFilters toggle of the URL filter.
    std::function<void()> toggleUrlFilter;
    // Shows or hides the window's address bar.
    std::function<void()> toggleAddressBar;
    std::function<void()> clearCookies;
    // The session's count of wrong keywords, shared with the message dialogs' override button;
    // it must outlive the call. None: the program-wide count (programKeywordAttempts).
    KeywordAttempts *attempts = nullptr;
};

// The text shown for a keyword that matches nothing.
inline constexpr const char *OverrideNotFoundText = "Override keyword not found";
// The text shown for an attempt made while wrong keywords are being slowed down; the keyword
// was not compared.
inline constexpr const char *OverrideTooSoonText = "Too many wrong keywords. Try again later.";

// The override command: shows COverrideDlg modally over owner and runs what the typed keyword
// stands for (MatchOverrideCommand):
// - Cancel, Esc or an empty command: nothing.
// - "about" in any letter case: showAbout; it is no keyword and neither waits nor counts.
// - While wrong keywords are being slowed down (KeywordAttempts): the message
//   OverrideTooSoonText, and the command is not compared.
// - No match: the message OverrideNotFoundText; a wrong keyword for the slow-down.
// - ExitBrowser: closeBrowser(1, true). Logoff and Shutdown: closeBrowser(1, false), then
//   endSession with OverrideSessionEndFlags of the modifier when it is one they know.
//   ResetActvityTime: nothing more. ReReadINIFile, OpenSysedit/OpenRegedit/OpenExplorer,
//   DisableFilters, ShowAddressBar, ClearCookies: their service.
// The keyword, the modifier and the digest are never written anywhere (the messages' stderr
// lines hold neither).
//
// Returns the action that ran (NotFound included), or None when nothing was compared (cancel,
// empty command, an attempt refused while waiting) or the owner went away while the dialog was
// shown; callers that use owner afterwards must check that it still exists. Runs a nested event
// loop: never call it from inside an engine callback. UI thread only.
OverrideAction RunOverrideCommand(
    QWidget *owner, const CZELConfiguration &config, const OverrideServices &services);

// The count of wrong override keywords for callers that hand in none.
KeywordAttempts &programKeywordAttempts();

} // namespace zel
