// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rules/HtmlDialogRules.h"

#include <functional>
#include <string>

class QWidget;

namespace zel {

class CZELConfiguration;
class KeywordAttempts;

// What a message dialog needs of the browser session: the DisableFilters toggle a matching
// "ButtonOverride" runs (none: the keyword only ends the dialog), the access decision for
// the pages the dialog's page leads to (none: no check), and the session's count of wrong
// override keywords, which must outlive the dialog (none: the program-wide count).
struct DialogSession {
    std::function<void()> overrideAction;
    std::function<bool(const std::string &url, bool isMainFrame)> navigationCheck;
    KeywordAttempts *keywordAttempts = nullptr;
};

// Shows the modal HTML message dialog (CHtmlDlg) over owner: the page named by source, auto
// close after [Dialogs] DialogSeconds when autoClose is set, urlText in the page's "url"
// element, Esc and the close box refused when closeDisabled is set, with what session gives.
// Returns DialogResult::NoSource at once, without a window, for an
// empty source; DialogResult::Cancel when the owner went away while it was shown (callers that
// use the owner afterwards must check that it still exists). typedPassword, when given, receives
// what the page's "password" input held when OK was pressed.
//
// Runs a nested event loop: never call it from inside an engine callback.
DialogResult runHtmlMessageDialog(QWidget *owner, const CZELConfiguration &config,
    const std::string &source, bool autoClose, const std::string &urlText,
    bool closeDisabled = false, const DialogSession &session = {},
    std::string *typedPassword = nullptr);

} // namespace zel
