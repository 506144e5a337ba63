// SPDX-License-Identifier: GPL-3.0-or-later
#include "bars/FrameBars.h"

#include "bars/BarHost.h"
#include "bars/BarIcons.h"
#include "bars/CAddressBox.h"
#include "config/Configuration.h"
#include "platform/CommandLine.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "rules/Commands.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace zel {

namespace {

// Button images: 32 pixels on the bars of the bar area, 48 on the kiosk bar for touch screens.
constexpr int kBarIconSize = 32;
constexpr int kKioskIconSize = 48;
// This object name marks the spacer widgets so isSpacerAction can tell them from buttons on the
// kiosk bar.
constexpr const char *kSpacer = "zelSpacer";

QWidget *spacer(QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(QLatin1String(kSpacer));
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return widget;
}

bool isSpacerAction(const QToolBar *bar, QAction *action)
{
    const QWidget *widget = bar->widgetForAction(action);
    return widget && widget->objectName() == QLatin1String(kSpacer);
}

// Address shortcuts always get the internet icon. Otherwise Icon is used as a file when it is an
// absolute path that exists, or else as a theme name. system-run stands in when Icon is empty or
// the theme has no image by that name.
QIcon folderIcon(const FolderButton &button)
{
    if (button.Kind == ShortcutKind::Url)
        return themeIcon(QStringLiteral("applications-internet"));
    const QString icon = QString::fromStdString(button.Icon);
    if (!icon.isEmpty() && QFileInfo(icon).isAbsolute() && QFileInfo::exists(icon))
        return QIcon(icon);
    QIcon themed = icon.isEmpty() ? QIcon() : themeIcon(icon);
    return themed.isNull() ? themeIcon(QStringLiteral("system-run")) : themed;
}

} // namespace

// Parented to the window, so it is deleted with it. Bands are added in a fixed order (navigation,
// tool, shell, address), which is also their order in the rows and in m_bandBars. The kiosk bar
// comes last.
FrameBars::FrameBars(QMainWindow &window, const CZELConfiguration &config, BarHost &host,
    const BarSwitches &switches)
    : QObject(&window)
    , m_window(window)
    , m_config(config)
    , m_host(host)
    , m_switches(switches)
{
    const ToolBarsKeys &keys = config.ToolBars;
    // AlignLeft wins over AlignBottom.
    m_area = keys.AlignLeft ? Qt::LeftToolBarArea
        : keys.AlignBottom  ? Qt::BottomToolBarArea
                            : Qt::TopToolBarArea;
    // One switch for all bars: the kiosk bar, built last, turns it off.
    m_tooltips = keys.ShowButtonTips && !switches.CreateKiosk;

    // Each bar is created per its Create switch but shown per its Show switch, so a hidden bar can
    // be shown later by setBarShown.
    if (switches.CreateNavigation) {
        m_navigation = makeBar(QStringLiteral("navigationBar"),
            navigationBarItems(config, switches.EmulationOverride), kBarIconSize);
        addBand(m_navigation, keys.NavigationBarBreak, keys.NavigationBarGripper,
            keys.NavigationBarWidth, 30);
        m_navigation->setVisible(switches.ShowNavigation);
    }
    if (switches.CreateTool) {
        m_tool = makeBar(QStringLiteral("toolBar"), toolBarItems(config), kBarIconSize);
        addBand(m_tool, keys.ToolBarBreak, keys.ToolBarGripper, keys.ToolBarWidth, 20);
        m_tool->setVisible(switches.ShowTool);
    }
    if (switches.CreateShell && !config.Files.ShellBarFolder.empty()) {
        m_shellButtons
            = readShortcutFolder(shortcutFolderPath(config.Files.ShellBarFolder, config.AppFolder));
        // A folder without shortcuts gives no bar at all.
        if (!m_shellButtons.empty()) {
            m_shell = makeBar(QStringLiteral("shellBar"), {}, kBarIconSize);
            // Button i gets command ShellBarFirst + i, which runFolderCommand maps back to index
            // i. For example, the third shortcut gets ShellBarFirst + 2.
            for (size_t i = 0; i < m_shellButtons.size(); ++i) {
                const FolderButton &button = m_shellButtons[i];
                addButton(m_shell, CommandId::ShellBarFirst + static_cast<int>(i),
                    QString::fromStdString(button.Label), folderIcon(button));
                if (button.SeparatorAfter)
                    m_shell->addSeparator();
            }
            addBand(m_shell, keys.ShellBarBreak, keys.ShellBarGripper, keys.ShellBarWidth, 30);
            m_shell->setVisible(switches.ShowShell);
        }
    }
    if (switches.CreateAddress) {
        // Built without makeBar because it holds only the address box. addBand gets width 0 here,
        // so only AddressBarWidth on the box itself sets a width.
        m_addressBand = new QToolBar(QStringLiteral("Address"), &window);
        m_addressBand->setObjectName(QStringLiteral("addressBand"));
        m_addressBox = new CAddressBox(config, host, m_addressBand);
        if (keys.AddressBarWidth > 0)
            m_addressBox->setMinimumWidth(keys.AddressBarWidth);
        m_addressBand->addWidget(m_addressBox);
        addBand(m_addressBand, keys.AddressBarBreak, keys.AddressBarGripper, 0, 0);
        // Kept apart from m_switches so setBarsShown can restore the address row as the override
        // last set it.
        m_addressShown = switches.ShowAddress;
        m_addressBand->setVisible(m_addressShown);
    }
    if (switches.CreateKiosk)
        buildKioskBar(switches);
    // Runs after every bar exists, so buttons start with the host's current states.
    refreshCommandStates();
}

QToolBar *FrameBars::makeBar(const QString &name, const std::vector<BarItem> &items, int iconSize)
{
    // Every bar is parented to the window. Items give a separator or a button whose icon comes
    // from the command's theme name.
    auto *bar = new QToolBar(name, &m_window);
    bar->setObjectName(name);
    bar->setIconSize(QSize(iconSize, iconSize));
    bar->setToolButtonStyle(
        m_config.ToolBars.ShowButtonText ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    for (const BarItem &item : items) {
        if (item.isSeparator())
            bar->addSeparator();
        else
            addButton(bar, item.Command, QString::fromStdString(item.Caption),
                themeIcon(commandIconName(item.Command)));
    }
    return bar;
}

QAction *FrameBars::addButton(
    QToolBar *bar, int command, const QString &caption, const QIcon &icon, QAction *before)
{
    auto *action = new QAction(icon, caption, bar);
    // The command id lives in the action's data; commandsOf, actionOf and refreshCommandStates
    // read it back. The object name follows it, e.g. command 5 gives "command5".
    action->setData(command);
    action->setObjectName(QStringLiteral("command%1").arg(command));
    if (before)
        bar->insertAction(before, action);
    else
        bar->addAction(action);
    if (isDropDownCommand(command)) {
        // The button's own command does nothing: only the items of its menu act.
        connect(action, &QAction::triggered, this,
            [this, bar, action, command] { showDropDown(bar, action, command); });
    } else {
        connect(
            action, &QAction::triggered, this, [this, command] { m_host.onBarCommand(command); });
    }
    // The filter on each button widget lets eventFilter drop its tooltips. An action with no
    // widget gets no filter.
    if (QWidget *button = bar->widgetForAction(action))
        button->installEventFilter(this);
    return action;
}

void FrameBars::addBand(QToolBar *bar, bool lineBreak, bool gripper, int width, int extra)
{
    // A break before the first band would only leave an empty row.
    if (lineBreak && m_bands > 0)
        m_window.addToolBarBreak(m_area);
    m_window.addToolBar(m_area, bar);
    // m_bands only counts bands for the break rule above. m_bandBars keeps their order for
    // barsHeight.
    ++m_bands;
    m_bandBars.emplace_back(bar);
    bar->setMovable(gripper);
    bar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea | Qt::LeftToolBarArea);
    // Widths below 1 leave Qt's default. For example, NavigationBarWidth 200 with extra 30 gives a
    // minimum of 230.
    if (width >= 1)
        bar->setMinimumWidth(width + extra);
    // In the left area every band gets the same fixed width, RebarWidth, which overrides the
    // minimum set above.
    if (m_area == Qt::LeftToolBarArea && m_config.ToolBars.RebarWidth > 0)
        bar->setFixedWidth(m_config.ToolBars.RebarWidth);
}

void FrameBars::buildKioskBar(const BarSwitches &switches)
{
    m_kiosk = makeBar(QStringLiteral("kioskBar"), kioskBarItems(m_config), kKioskIconSize);
    // Spacers on both sides keep the buttons in the middle of the window at every width.
    m_kiosk->insertWidget(m_kiosk->actions().value(0), spacer(m_kiosk));
    QAction *tail = m_kiosk->addWidget(spacer(m_kiosk));

    if (!m_config.Files.KioskBarFolder.empty()) {
        m_kioskButtons = readShortcutFolder(
            shortcutFolderPath(m_config.Files.KioskBarFolder, m_config.AppFolder));
        // Insert positions count buttons and separators only, leaving out the two spacers.
        std::vector<QAction *> items;
        for (QAction *action : m_kiosk->actions()) {
            if (!isSpacerAction(m_kiosk, action))
                items.push_back(action);
        }
        const int position = kioskInsertPosition(
            m_config.ToolBars.KioskBarInsertAt, static_cast<int>(items.size()));
        // A position at or past the item count inserts before the tail spacer, that is, after the
        // last button. For example, 4 items and position 4 choose tail.
        QAction *before = position < static_cast<int>(items.size()) ? items[position] : tail;
        // Every folder button goes before the same action, so the buttons keep folder order.
        for (size_t i = 0; i < m_kioskButtons.size(); ++i) {
            const FolderButton &button = m_kioskButtons[i];
            addButton(m_kiosk, CommandId::KioskBarFirst + static_cast<int>(i),
                QString::fromStdString(button.Label), folderIcon(button), before);
            // The separator of a "~" name goes after the bar's last button.
            if (button.SeparatorAfter)
                m_kiosk->insertSeparator(tail);
        }
    }
    m_kiosk->setMovable(false);
    m_kiosk->setAllowedAreas(Qt::BottomToolBarArea);
    // The break puts the kiosk bar on a row of its own in the bottom area, below any bands placed
    // there by AlignBottom.
    m_window.addToolBarBreak(Qt::BottomToolBarArea);
    m_window.addToolBar(Qt::BottomToolBarArea, m_kiosk);
    m_kiosk->setVisible(switches.ShowKiosk);
}

// A bar that starts with a break closes the previous row, and each row is as tall as its tallest
// bar. For example, bars of height 40 and 36 followed by a broken row of 32 give 72. Left-area
// bands add nothing, and hidden or deleted bars are skipped.
int FrameBars::barsHeight() const
{
    int height = 0;
    if (m_area != Qt::LeftToolBarArea) {
        int row = 0;
        for (const QPointer<QToolBar> &bar : m_bandBars) {
            if (!bar || bar->isHidden())
                continue;
            if (m_window.toolBarBreak(bar)) {
                height += row;
                row = 0;
            }
            row = std::max(row, bar->sizeHint().height());
        }
        height += row;
    }
    if (m_kiosk && !m_kiosk->isHidden())
        height += m_kiosk->sizeHint().height();
    return height;
}

std::vector<int> FrameBars::commandsOf(const QToolBar *bar)
{
    std::vector<int> commands;
    if (!bar)
        return commands;
    for (QAction *action : bar->actions()) {
        // Actions without data, such as the spacers and the address box widget, are left out.
        if (action->isSeparator())
            commands.push_back(0);
        else if (action->data().isValid())
            commands.push_back(action->data().toInt());
    }
    return commands;
}

QAction *FrameBars::actionOf(const QToolBar *bar, int command)
{
    if (!bar)
        return nullptr;
    for (QAction *action : bar->actions()) {
        if (!action->isSeparator() && action->data().isValid() && action->data().toInt() == command)
            return action;
    }
    return nullptr;
}

void FrameBars::refreshCommandStates()
{
    // The shell bar and the address band are not refreshed, so folder buttons stay enabled
    // whatever the host says.
    for (QToolBar *bar : { m_navigation.data(), m_tool.data(), m_kiosk.data() }) {
        if (!bar)
            continue;
        for (QAction *action : bar->actions()) {
            if (action->isSeparator() || !action->data().isValid())
                continue;
            const int command = action->data().toInt();
            // Drop-down buttons are never disabled or checked by the host's states.
            if (isDropDownCommand(command))
                continue;
            const CommandState state = m_host.barCommandState(command);
            action->setEnabled(state.Enabled);
            // Checkable is set first because Qt ignores setChecked on an action that is not
            // checkable. A button that was checked stays checkable through the refresh that
            // unchecks it, and loses it on the next one.
            action->setCheckable(state.Checked || action->isChecked());
            action->setChecked(state.Checked);
        }
    }
}

void FrameBars::showDropDown(QToolBar *bar, QAction *action, int command)
{
    // A new menu is built for each press. WA_DeleteOnClose frees it once it closes, since this
    // code owns it.
    QMenu *menu = m_host.barDropDownMenu(command);
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QWidget *button = bar->widgetForAction(action);
    // The menu opens at the button's lower-left corner, or at the window's top-left when the
    // button has no widget.
    const QPoint where = button ? button->mapToGlobal(QPoint(0, button->height()))
                                : m_window.mapToGlobal(QPoint(0, 0));
    menu->popup(where);
}

void FrameBars::setAddressBarShown(bool shown)
{
    m_addressShown = shown;
    if (m_addressBand)
        m_addressBand->setVisible(shown && m_barsShown);
}

void FrameBars::setBarShown(Bar bar, bool shown)
{
    // key points into this object's copy of the switches, so setBarsShown later restores the bar
    // as set here.
    QToolBar *target = nullptr;
    bool *key = nullptr;
    switch (bar) {
    case Bar::Navigation:
        target = m_navigation;
        key = &m_switches.ShowNavigation;
        break;
    case Bar::Tool:
        target = m_tool;
        key = &m_switches.ShowTool;
        break;
    case Bar::Shell:
        target = m_shell;
        key = &m_switches.ShowShell;
        break;
    case Bar::Kiosk:
        target = m_kiosk;
        key = &m_switches.ShowKiosk;
        break;
    }
    // A bar that was never created keeps its switch unchanged.
    if (!target)
        return;
    *key = shown;
    target->setVisible(shown && m_barsShown);
}

void FrameBars::setAddressBoxReadOnly()
{
    if (!m_addressBox)
        return;
    // Enabled first, so the field can take focus and selection while refusing edits.
    m_addressBox->setEnabled(true);
    m_addressBox->lineEdit()->setReadOnly(true);
}

void FrameBars::setBarsShown(bool shown)
{
    m_barsShown = shown;
    // Each bar shows only when the overall switch and its own key agree. The keys themselves are
    // untouched, so hiding everything and showing it again restores each bar as it was.
    const auto apply = [shown](QToolBar *bar, bool key) {
        if (bar)
            bar->setVisible(shown && key);
    };
    apply(m_navigation, m_switches.ShowNavigation);
    apply(m_tool, m_switches.ShowTool);
    apply(m_shell, m_switches.ShowShell);
    apply(m_addressBand, m_addressShown);
    apply(m_kiosk, m_switches.ShowKiosk);
}

void FrameBars::setAddressText(const std::string &address)
{
    if (m_addressBox)
        m_addressBox->setAddressText(address);
}

void FrameBars::focusAddressBox()
{
    // Only a box that would be visible with the window takes focus; a hidden row is left alone.
    if (m_addressBox && m_addressBox->isVisibleTo(&m_window)) {
        m_addressBox->setFocus(Qt::ShortcutFocusReason);
        m_addressBox->lineEdit()->selectAll();
    }
}

bool FrameBars::runFolderCommand(int id)
{
    const FolderButton *button = nullptr;
    // An id in a folder range but past the end of its buttons is still taken (true) and does
    // nothing. For example, KioskBarFirst + 5 with three kiosk buttons.
    if (id >= CommandId::ShellBarFirst && id <= CommandId::ShellBarLast) {
        const size_t i = static_cast<size_t>(id - CommandId::ShellBarFirst);
        if (i < m_shellButtons.size())
            button = &m_shellButtons[i];
    } else if (id >= CommandId::KioskBarFirst && id <= CommandId::KioskBarLast) {
        const size_t i = static_cast<size_t>(id - CommandId::KioskBarFirst);
        if (i < m_kioskButtons.size())
            button = &m_kioskButtons[i];
    } else {
        return false;
    }
    if (!button)
        return true;
    if (button->Kind == ShortcutKind::Url) {
        m_host.loadAddress(button->Target);
        return true;
    }
    // The entry is read again: it may have changed since the bar was built. Its Exec line
    // becomes an argument vector, so nothing in it is ever run by a shell.
    const DesktopEntry entry
        = parseDesktopEntry(platform::readWholeFile(button->Target).value_or(std::string()));
    if (!entry.Exec.empty()) {
        // The first Exec element is the program; the rest are joined into one command line for
        // LaunchProgram. The launch result is not checked here.
        const std::vector<std::string> arguments(entry.Exec.begin() + 1, entry.Exec.end());
        LaunchProgram(entry.Exec.front(), platform::joinCommandLine(arguments), LaunchOptions {});
    }
    return true;
}

bool FrameBars::eventFilter(QObject *watched, QEvent *event)
{
    // Tooltip events on every watched button are swallowed when tooltips are off; all other events
    // pass on.
    if (event->type() == QEvent::ToolTip && !m_tooltips)
        return true;
    return QObject::eventFilter(watched, event);
}

} // namespace zel
