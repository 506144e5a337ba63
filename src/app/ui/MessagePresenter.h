// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/MessageBox.h"

#include <string>

class QWidget;

namespace zel::ui {

// Routes the program's plain message boxes to QMessageBox (with the application title) once a
// QApplication exists on a display.
void installMessagePresenter();
bool messagePresenterInstalled();

// A message box owned by a window with a caption of its own (debug boxes of the access
// decision, alerts, the certificate question). Like every message box its text is also written
// to stderr as one line. Without the presenter (tests, no display) nothing is shown and the
// answer is Ok, or No for a Yes/No box.
platform::MessageResult showOwnedMessageBox(
        QWidget *owner, const std::string &text, const std::string &caption,
        platform::MessageButtons buttons = platform::MessageButtons::Ok,
        platform::MessageIcon icon = platform::MessageIcon::None);

} // namespace zel::ui
