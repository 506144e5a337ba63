// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

class QWidget;

namespace zel::ui {

// Results of the HTML message dialog.
enum HtmlDialogResult { HtmlDialogOk = 1, HtmlDialogCancel = 2, HtmlDialogNoSource = 201 };

// The modal HTML message dialog every administrator-worded message uses (source page, auto
// close after [Dialogs] DialogSeconds, URL text). The dialog window itself is not part of the
// program yet: until it is, no dialog is shown and the answer is HtmlDialogNoSource, which
// every caller already handles as "no message configured".
int runHtmlMessageDialog(QWidget *owner, const std::string &source, bool autoClose,
                         const std::string &urlText);

} // namespace zel::ui
