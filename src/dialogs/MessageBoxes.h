// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/MessageBox.h"

#include <string>

class QWidget;

namespace zel {

// Routes the program's plain message boxes to QMessageBox (with the application title) once a
// QApplication exists on a display.
void installMessagePresenter();
bool messagePresenterInstalled();

// A message box owned by a window with a caption of its own (debug boxes of the access
// decision, alerts, the certificate question), shown modally. Like every message box its text
// is also written to stderr as one line. Without the presenter (tests, no display) nothing is
// shown and the answer is Ok, or No for a Yes/No box.
//
// The box belongs to owner: when owner is deleted while the box is open (a window closing by
// itself, a tab removed), the box goes with it and the answer is Ok, or No for a Yes/No box.
// Callers that use owner after the call must check that it still exists.
platform::MessageResult showOwnedMessageBox(QWidget *owner, const std::string &text,
    const std::string &caption, platform::MessageButtons buttons = platform::MessageButtons::Ok,
    platform::MessageIcon icon = platform::MessageIcon::None);

} // namespace zel
