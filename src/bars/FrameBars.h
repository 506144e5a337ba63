// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "bars/CAddressBox.h"
#include "rules/BarButtons.h"

#include <QObject>
#include <QPointer>
#include <QToolBar>

#include <string>
#include <vector>

class QAction;
class QMainWindow;

namespace zel {

class BarHost;
class CZELConfiguration;

// Which bars a window creates and which it shows. A bar is created when either window kind
// could show it ([Browser] or [SecondWindow] key), so that the overrides can show it later;
// it is shown per this window's own key.
struct BarSwitches {
    bool CreateNavigation = false, ShowNavigation = false;
    bool CreateTool = false, ShowTool = false;
    bool CreateShell = false, ShowShell = false;
    bool CreateAddress = false, ShowAddress = false;
    bool CreateKiosk = false, ShowKiosk = false;
    // The process was started with an engine-emulation switch of 1 or more.
    bool EmulationOverride = false;
};

// The bars of one window: the navigation bar, the tool bar, the shell bar and the address box
// as rows of one bar area (top; left with [ToolBars] AlignLeft, bottom with AlignBottom; Break
// starts a new row, Gripper lets the user move the bar, Width sets its width), and the kiosk
// bar docked alone at the bottom with big buttons, centred and locked. Buttons send their
// command to the host and follow its command states after refreshCommandStates(). Drop-down
// buttons show the host's menu. UI thread only.
class FrameBars : public QObject {
    Q_OBJECT
public:
    FrameBars(QMainWindow &window, const CZELConfiguration &config, BarHost &host,
        const BarSwitches &switches);

    QToolBar *navigationBar() const { return m_navigation; }
    QToolBar *toolBar() const { return m_tool; }
    QToolBar *shellBar() const { return m_shell; }
    QToolBar *addressBand() const { return m_addressBand; }
    CAddressBox *addressBox() const { return m_addressBox; }
    QToolBar *kioskBar() const { return m_kiosk; }
    // Tooltips are one switch for every bar: off with [ToolBars] ShowButtonTips FALSE or when
    // a kiosk bar exists.
    bool tooltipsEnabled() const { return m_tooltips; }

    // The command buttons of a bar in order (0 for separators), folder buttons included.
    static std::vector<int> commandsOf(const QToolBar *bar);
    // The button action of a command on a bar, or null.
    static QAction *actionOf(const QToolBar *bar, int command);

    // The height the visible bars take from the window above and below the page (the rows of
    // the bar area when it is at the top or bottom, and the kiosk bar).
    int barsHeight() const;

    // Enabled and checked states from the host.
    void refreshCommandStates();
    // The address box's row follows the ShowAddressBar override.
    void setAddressBarShown(bool shown);
    enum class Bar { Navigation, Tool, Shell, Kiosk };
    // Shows or hides one bar from now on (a page command): theater mode hides it and brings
    // it back as it was set here. A bar this window does not have is left alone.
    void setBarShown(Bar bar, bool shown);
    // The address box's field is enabled and read-only from now on.
    void setAddressBoxReadOnly();
    // Shows or hides every created bar that its Show key asks for (theater mode hides them).
    void setBarsShown(bool shown);
    void setAddressText(const std::string &address);
    // Alt+D: the keyboard focus goes into the address field.
    void focusAddressBox();
    // Commands 2816-3071 (shell bar) and 3072-3327 (kiosk bar): an address goes to the view, a
    // desktop entry starts its program (never through a shell). Returns false for other ids.
    bool runFolderCommand(int id);
    const std::vector<FolderButton> &shellButtons() const { return m_shellButtons; }
    const std::vector<FolderButton> &kioskButtons() const { return m_kioskButtons; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolBar *makeBar(const QString &name, const std::vector<BarItem> &items, int iconSize);
    QAction *addButton(QToolBar *bar, int command, const QString &caption, const QIcon &icon,
        QAction *before = nullptr);
    void addBand(QToolBar *bar, bool lineBreak, bool gripper, int width, int extra);
    void showDropDown(QToolBar *bar, QAction *action, int command);
    void buildKioskBar(const BarSwitches &switches);

    QMainWindow &m_window;
    const CZELConfiguration &m_config;
    BarHost &m_host;
    BarSwitches m_switches;
    Qt::ToolBarArea m_area = Qt::TopToolBarArea;
    bool m_tooltips = true;
    bool m_addressShown = false;
    bool m_barsShown = true;
    int m_bands = 0;
    std::vector<QPointer<QToolBar>> m_bandBars; // in creation order
    QPointer<QToolBar> m_navigation;
    QPointer<QToolBar> m_tool;
    QPointer<QToolBar> m_shell;
    QPointer<QToolBar> m_addressBand;
    QPointer<CAddressBox> m_addressBox;
    QPointer<QToolBar> m_kiosk;
    std::vector<FolderButton> m_shellButtons;
    std::vector<FolderButton> m_kioskButtons;
};

} // namespace zel
