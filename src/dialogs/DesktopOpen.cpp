// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/DesktopOpen.h"

#include <QDesktopServices>
#include <QUrl>

namespace zel {

bool openWithDesktopHandler(const QString &file)
{
    if (file.isEmpty())
        return false;
    // A file: address goes to the handler of the file's type; the toolkit never starts the
    // file itself.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

} // namespace zel
