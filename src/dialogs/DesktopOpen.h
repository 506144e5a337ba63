// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

namespace zel {

// Opens a local file with the program the desktop associates with its type (the freedesktop
// MIME handlers, through xdg-open); true when the handler was asked. Never runs the file itself,
// whatever its type or mode bits: a downloaded program is handed to its type's handler like
// any document. UI thread.
bool openWithDesktopHandler(const QString &file);

// Who opens downloaded files: openWithDesktopHandler for the program; a session may hand its
// windows another one (a kiosk image with a viewer of its own, tests).
using DesktopOpener = std::function<bool(const QString &file)>;

} // namespace zel
