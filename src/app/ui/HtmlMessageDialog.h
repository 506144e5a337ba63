// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

class QWidget;

namespace zel {
class CZELConfiguration;
}

namespace zel::ui {

// Results of the HTML message dialog.
enum HtmlDialogResult { HtmlDialogOk = 1, HtmlDialogCancel = 2, HtmlDialogNoSource = 201 };

// Shows the modal HTML message dialog (CHtmlDlg) over owner: the page named by source, auto
// close after [Dialogs] DialogSeconds when autoClose is set, urlText in the page's "url"
// element, Esc and the close box refused when closeDisabled is set. A matching
// "ButtonOverride" toggles URL filtering the way the DisableFilters keyword does (on the
// main window, CMainFrame::toggleUrlFiltering). Returns HtmlDialogNoSource at once, without a
// window, for an empty source; HtmlDialogCancel when the owner went away while it was shown.
//
// Runs a nested event loop: never call it from inside an engine callback.
int runHtmlMessageDialog(QWidget *owner, CZELConfiguration &config, const std::string &source,
    bool autoClose, const std::string &urlText, bool closeDisabled = false);

} // namespace zel::ui
