// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace zel::ui {

// Routes the program's plain message boxes to QMessageBox (with the application title) once a
// QApplication exists on a display.
void installMessagePresenter();

} // namespace zel::ui
