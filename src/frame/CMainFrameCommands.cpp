// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's commands that need more than a call on the view: the drop-down menus, the
// accelerators of the single-threaded key path, the focus record behind Cut, Copy and Paste,
// the Open command and the favorites.
#include "frame/CMainFrame.h"

#include "bars/CAddressBox.h"
#include "bars/FrameBars.h"
#include "bars/FrameStatusBar.h"

#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "chromium/ClientHandler.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "dialogs/COpenDlg.h"
#include "dialogs/WidgetText.h"
#include "ie/CZELHtmlView.h"
#include "platform/DesktopFile.h"
#include "rules/CommandTable.h"
#include "rules/Favorites.h"
#include "tabs/contract/TabKeys.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QStyle>
#include <QTimer>

#include <map>

namespace zel {

namespace {

bool isEditClass(const QWidget *widget)
{
    // A combo box's own editor is a child of it; both count as the box.
    return widget
        && (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QComboBox *>(widget));
}

bool insideView(const QWidget *widget)
{
    for (; widget; widget = widget->parentWidget())
        if (qobject_cast<const CZELCEFView *>(widget) || qobject_cast<const CZELHtmlView *>(widget))
            return true;
    return false;
}

// The favorites' icons, kept for the process as the shell keeps them: one per host for the
// addresses, one per desktop file, one for folders.
struct FavoriteIcons {
    std::map<std::string, QIcon> byHost;
    std::map<std::string, QIcon> byLink;

    QIcon folder(const QStyle *style)
    {
        return QIcon::fromTheme(QStringLiteral("folder"), style->standardIcon(QStyle::SP_DirIcon));
    }

    QIcon of(const CFavorite &favorite, const QStyle *style)
    {
        if (favorite.kind == CFavorite::Kind::DesktopLink) {
            auto found = byLink.find(favorite.target);
            if (found == byLink.end()) {
                const QString name = QString::fromStdString(favorite.iconName);
                const QIcon fallback = QIcon::fromTheme(QStringLiteral("application-x-executable"),
                    style->standardIcon(QStyle::SP_FileIcon));
                QIcon icon = name.startsWith(QLatin1Char('/')) ? QIcon(name)
                                                               : QIcon::fromTheme(name, fallback);
                found = byLink.emplace(favorite.target, icon).first;
            }
            return found->second;
        }
        const std::string host = favoriteHost(favorite.target);
        auto found = byHost.find(host);
        if (found == byHost.end())
            found = byHost
                        .emplace(host,
                            QIcon::fromTheme(QStringLiteral("text-html"),
                                style->standardIcon(QStyle::SP_FileLinkIcon)))
                        .first;
        return found->second;
    }
};

FavoriteIcons &favoriteIcons()
{
    static FavoriteIcons icons;
    return icons;
}

} // namespace

void CMainFrame::initCommands()
{
    // Paste follows the clipboard once the last click left the focus in a text field.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
        &CMainFrame::commandStatesChanged);
}

void CMainFrame::runCommand(int id)
{
    // A key of a view's key table: the command runs after the key event, so that a dialog it
    // opens does not run inside the engine's key handling.
    QPointer<CMainFrame> self(this);
    QTimer::singleShot(0, this, [self, id] {
        if (self)
            self->OnCommand(id);
    });
}

QMenu *CMainFrame::dropDownMenu(int menuCommandId)
{
    switch (menuCommandId) {
    case CommandId::AppMenu:
        return buildMenu(applicationMenu(m_config));
    case CommandId::ZoomMenu:
        return buildMenu(zoomMenu());
    case CommandId::JotterMenu:
        return buildMenu(siteLogMenu());
    case CommandId::FavoritesMenu:
        if (const CFavoritesManager *favorites = m_app.favorites())
            return buildFavoritesMenu(favorites->root());
        // Not loaded: an empty menu, as for a folder that does not exist.
        return new QMenu(this);
    default:
        return nullptr;
    }
}

QMenu *CMainFrame::buildMenu(const std::vector<MenuEntry> &entries)
{
    auto *menu = new QMenu(this);
    for (const MenuEntry &entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::Separator:
            menu->addSeparator();
            break;
        case MenuEntry::Kind::Popup: {
            QMenu *sub = buildMenu(entry.children);
            sub->setParent(menu, sub->windowFlags());
            sub->setTitle(QString::fromStdString(entry.text));
            menu->addMenu(sub);
            break;
        }
        case MenuEntry::Kind::Command: {
            QAction *action = menu->addAction(QString::fromStdString(entry.text));
            const int id = entry.id;
            action->setData(id);
            action->setStatusTip(QString::fromStdString(std::string(commandPrompt(id))));
            const CommandState state = commandState(id);
            action->setEnabled(state.Enabled);
            if (id == CommandId::DisableNewWindows || id == CommandId::StatusBar) {
                action->setCheckable(true);
                action->setChecked(state.Checked);
            }
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
            break;
        }
        }
    }
    return menu;
}

QMenu *CMainFrame::buildFavoritesMenu(const CFavorite &folder)
{
    auto *menu = new QMenu(this);
    FavoriteIcons &icons = favoriteIcons();
    for (const CFavorite &child : folder.children) {
        // File names are the user's text: an "&" in them is a character.
        const QString name = plainWidgetText(QString::fromStdString(child.name));
        if (!child.isLink()) {
            QMenu *sub = buildFavoritesMenu(child);
            sub->setParent(menu, sub->windowFlags());
            sub->setTitle(name);
            sub->setIcon(icons.folder(style()));
            menu->addMenu(sub);
            continue;
        }
        QAction *action = menu->addAction(icons.of(child, style()), name);
        const int id = child.id;
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    return menu;
}

void CMainFrame::openCommand()
{
    if (m_config.Browser.MapOpenToAddressBar) {
        OnCommand(CommandId::FocusAddress);
        return;
    }
    if (m_config.MenuItems.AppOpen.empty())
        return;
    QPointer<CMainFrame> self(this);
    COpenDlg dialog(m_config, this);
    dialog.Address = QString();
    if (dialog.exec() != QDialog::Accepted || !self)
        return;
    if (BrowserTab *tab = activeTab())
        tab->Navigate(dialog.Address.toStdString());
}

void CMainFrame::OpenFavorite(int id)
{
    activateWindow();
    raise();
    const CFavoritesManager *favorites = m_app.favorites();
    const CFavorite *favorite = favorites ? favorites->Find(id) : nullptr;
    // Only a desktop file of the favorites folder starts a program; an address never does,
    // whatever it ends in.
    if (!favorite || favorite->target.empty())
        return;
    if (favorite->kind == CFavorite::Kind::DesktopLink) {
        launchDesktopFile(favorite->target);
        return;
    }
    if (BrowserTab *tab = activeTab())
        tab->Navigate(favorite->target);
}

QLineEdit *CMainFrame::addressEditField() const
{
    return m_bars && m_bars->addressBox() ? m_bars->addressBox()->lineEdit() : nullptr;
}

void CMainFrame::focusAddressBox()
{
    if (m_bars)
        m_bars->focusAddressBox();
}

void CMainFrame::setStatusBarShown(bool shown)
{
    if (m_statusBarShown == shown)
        return;
    m_statusBarShown = shown;
    if (m_statusBar)
        m_statusBar->setVisible(!m_theaterMode && m_statusBarShown);
    Q_EMIT statusBarToggled(shown);
    Q_EMIT commandStatesChanged();
}

QLineEdit *CMainFrame::focusedEdit() const
{
    QWidget *focus = QApplication::focusWidget();
    auto *edit = qobject_cast<QLineEdit *>(focus);
    // An editable drop-down (the address box) has the focus itself; its text field does the
    // editing.
    if (auto *combo = qobject_cast<QComboBox *>(focus); combo && combo->isEditable())
        edit = combo->lineEdit();
    return edit && edit->window() == this && !insideView(edit) ? edit : nullptr;
}

bool CMainFrame::commandStateOfFrame(int id, CommandState &state) const
{
    switch (id) {
    case CommandId::Cut:
    case CommandId::Copy:
    case CommandId::Paste: {
        EditCommandContext context;
        context.disableDynamicMenus = m_config.Browser.DisableDynamicMenus;
        context.focusInEdit = m_clickWithEditFocus;
        const QLineEdit *address = addressEditField();
        context.addressEditExists = address != nullptr;
        context.addressHasSelection = address && address->hasSelectedText();
        const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
        context.clipboardHasText = clipboard && clipboard->hasText();
        const BrowserTab *tab = activeTab();
        context.viewHasBrowser = tab && tab->tabPage() != nullptr;
        state.Enabled = editCommandEnabled(id, context);
        return true;
    }
    case CommandId::StatusBar:
        state.Checked = m_statusBarShown;
        return true;
    // Checked while pages' unrequested windows are blocked.
    case CommandId::DisableNewWindows:
        state.Checked = m_app.session().unrequestedBlocked(m_config);
        return true;
    // Commands of the other engine's tabs: disabled in Chromium tabs.
    case CommandId::Properties:
    case CommandId::Compatibility:
    // No handler in the program.
    case CommandId::Undo:
        state.Enabled = false;
        return true;
    default:
        return false;
    }
}

void CMainFrame::recordClickFocus()
{
    // The widget that has the focus when the button goes down, before the click moves it: a
    // click on a tool button (which takes no focus) after a click into the address box still
    // counts as "in the address box".
    m_clickWithEditFocus = isEditClass(QApplication::focusWidget());
    QPointer<CMainFrame> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            Q_EMIT self->commandStatesChanged();
    });
}

bool CMainFrame::handleAccelerator(QWidget *target, QKeyEvent *event)
{
    // A key typed into a page is its tab's (each engine's tab resolves it in the same table,
    // with the rows of its place), never also the window's.
    if (insideView(target))
        return false;
    const int command
        = keyCommandOfEvent(event, KeySource::Window, m_config.Browser.MultithreadedMessageLoop);
    if (command == 0)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Ours: no shortcut of a child widget gets it first; the key press follows.
        event->accept();
        return true;
    }
    runCommand(command);
    return true;
}

} // namespace zel
