// SPDX-License-Identifier: GPL-3.0-or-later
#include "bars/BarIcons.h"

#include "rules/Commands.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace zel {

namespace {

// The theme name is tried in every search path. If no path holds its index.theme, the theme name
// already set in Qt stays as it is.
constexpr const char *kTheme = "Adwaita";

void selectTheme()
{
    // The theme setup runs once per process, on the first themeIcon call.
    static bool done = false;
    if (done)
        return;
    done = true;
    // Each generic data location's "icons" folder is appended when it is missing. For example,
    // "/usr/share" adds "/usr/share/icons", so a theme installed there is found even when Qt's own
    // list lacks that folder.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &dir :
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = QDir(dir).filePath(QStringLiteral("icons"));
        if (!paths.contains(icons))
            paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    // The first path that holds Adwaita/index.theme selects the theme, and later paths are not
    // checked.
    for (const QString &path : paths) {
        if (QFileInfo::exists(path + QLatin1Char('/') + QLatin1String(kTheme) + "/index.theme")) {
            QIcon::setThemeName(QLatin1String(kTheme));
            break;
        }
    }
    // Set whether or not Adwaita was found, so names missing from the current theme are still
    // looked up in hicolor.
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

} // namespace

// Every bar icon passes through here, so the theme and its search paths are set before the first
// lookup.
QIcon themeIcon(const QString &name)
{
    selectTheme();
    return QIcon::fromTheme(name);
}

QString commandIconName(int command)
{
    // Commands without a case here give an empty name. These include folder buttons, since their
    // ids fall in the ShellBar and KioskBar ranges, and any command not listed. Callers pass that
    // empty name straight to themeIcon.
    switch (command) {
    case CommandId::Back:
        return QStringLiteral("go-previous");
    case CommandId::Forward:
        return QStringLiteral("go-next");
    case CommandId::Stop:
        return QStringLiteral("process-stop");
    case CommandId::Refresh:
        return QStringLiteral("view-refresh");
    case CommandId::Home:
        return QStringLiteral("go-home");
    case CommandId::FavoritesMenu:
        return QStringLiteral("bookmark-new");
    case CommandId::JotterMenu:
        return QStringLiteral("accessories-text-editor");
    case CommandId::Compatibility:
        return QStringLiteral("applications-system");
    case CommandId::AppMenu:
        return QStringLiteral("preferences-system");
    case CommandId::NewWindow:
        return QStringLiteral("window-new");
    case CommandId::NewTab:
        return QStringLiteral("tab-new");
    case CommandId::DisableNewWindows:
        return QStringLiteral("changes-prevent");
    case CommandId::Save:
        return QStringLiteral("document-save");
    case CommandId::Cut:
        return QStringLiteral("edit-cut");
    case CommandId::Copy:
        return QStringLiteral("edit-copy");
    case CommandId::Paste:
        return QStringLiteral("edit-paste");
    case CommandId::ZoomMenu:
        return QStringLiteral("zoom-fit-best");
    case CommandId::Find:
        return QStringLiteral("edit-find");
    case CommandId::Print:
        return QStringLiteral("document-print");
    case CommandId::PrintPreview:
        return QStringLiteral("document-print-preview");
    case CommandId::Policy:
        return QStringLiteral("help-contents");
    case CommandId::ZoomIn:
        return QStringLiteral("zoom-in");
    case CommandId::ZoomNormal:
        return QStringLiteral("zoom-original");
    case CommandId::ZoomOut:
        return QStringLiteral("zoom-out");
    case CommandId::ScrollUp:
        return QStringLiteral("go-up");
    case CommandId::ScrollDown:
        return QStringLiteral("go-down");
    case CommandId::CloseTab:
        return QStringLiteral("window-close");
    case CommandId::Exit:
        return QStringLiteral("application-exit");
    default:
        return {};
    }
}

} // namespace zel
