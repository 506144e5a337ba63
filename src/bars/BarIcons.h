// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QString>

namespace zel {

// Icons of the bars by freedesktop icon names. The program's theme is the packaged Adwaita
// theme when it is installed, whatever the desktop's theme is, so that a kiosk looks the same
// on every desktop; hicolor is the fallback.
QIcon themeIcon(const QString &name);
// The icon name of a command's button (empty when the command has none).
QString commandIconName(int command);

} // namespace zel
