// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <string>

namespace zel::ui {

// The neutral page a kiosk shows the person at the terminal when start-up stops on an error:
// the administrator's HTML file ([Files] OutOfOrderFile) when it can be read, else the built-in
// page. The error's own text goes to stderr and the journal only.
QString outOfOrderHtml(const std::string &file);

// Shows outOfOrderHtml(file) over the whole primary screen, frameless and on top, with the
// page's <title> (else "Out of order") as the window's title, and returns once the window is
// closed (a stop of the process ends it the ordinary way). Needs a QApplication.
void showOutOfOrderPage(const std::string &file);

} // namespace zel::ui
