// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace zel {

// Starts the program a freedesktop ".desktop" file describes, through the desktop's own
// launcher for such files (gio launch), which reads the file's Exec line and field codes itself:
// the line is never handed to a shell. true when the launcher was started.
bool launchDesktopFile(const std::string &path);

} // namespace zel
