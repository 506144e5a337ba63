// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "bars/BarHost.h"
#include "chromium/ViewHost.h"
#include "ie/IeViewHost.h"
#include "rules/Commands.h"
#include "rules/FramePolicy.h"
#include "rules/HtmlDialogRules.h"
#include "rules/PopupPolicy.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QKeyEvent;
class QLineEdit;
class QMenu;
class QWebEnginePage;
class QTimer;

namespace zel {

class ClientApp;
class CZELCEFView;
class CZELConfiguration;
class CZELHtmlView;
class CZELView;
class BrowserTab;
class FrameBars;
class FrameRegistry;
class FrameStatusBar;
struct CFavorite;
struct MenuEntry;

// A browser window: its tab host, its caption and the window policy of the [Browser] keys
// (kiosk mode, caption, buttons, z-order, moving and sizing), the close rules, zoom and
// theater mode, and the window menu (Alt+Space). The first frame of the session is the main
// window (FrameOrdinal 0); closing it ends the program. Every frame registers with the
// session's FrameRegistry, which outlives it.
//
// UI thread only.
class CMainFrame : public QMainWindow, public ViewWindow, public IeWindow, public BarHost {
    Q_OBJECT
public:
    enum class Kind {
        Main, // the first frame and any later browser window
        Viewer, // a window of OpenViewerWindow: no bars, on top, maximise but no minimise
        Second, // a window a page asked for (or New Window): the [SecondWindow] keys
    };

    // ieFirstView: the first view is an IE view (a second window an IE page asked for).
    CMainFrame(ClientApp &app, FrameRegistry &frames, Kind kind = Kind::Main,
        QWidget *parent = nullptr, bool ieFirstView = false);
    ~CMainFrame() override;

    FrameRegistry &frames() const { return m_frames; }
    // A viewer window over the same area as this window, shown.
    CMainFrame *openViewerFrame();
    // A second window, placed and shown as placement says (its view has no browser yet).
    // Closing it never ends the session.
    // ieFirstView: its first view is an IE view.
    CMainFrame *openSecondFrame(const SecondWindowPlacement &placement, bool ieFirstView = false);

    int FrameOrdinal() const { return m_ordinal; }
    Kind kind() const { return m_kind; }
    CZELView *tabHost() const { return m_tabHost; }
    // The active tab, whichever engine shows it (null without tabs).
    BrowserTab *activeTab() const;
    CZELCEFView *activeView() const;
    // The active view when it is an IE view (null otherwise).
    CZELHtmlView *activeHtmlView() const;
    ClientApp &app() const { return m_app; }

    // Start-up appearance of the main window: title, caption, kiosk mode or the geometry
    // setters, the cursor, shown normally or maximised.
    void applyMainWindowAppearance();

    // Geometry: top and left move the window (nothing for negative values and 9999); content
    // height and width size it so that the page area gets that size (nothing when negative).
    void SetTop(int top);
    void SetLeft(int left);
    void SetContentHeight(int height);
    void SetContentWidth(int width);

    // The caption and the address box, status pane and (when configured) caption for the
    // active tab's page, whichever engine shows it.
    void showCaption(const std::string &pageTitle, const std::string &address);
    void showAddress(const std::string &pageTitle, const std::string &address);
    void onActiveTabChanged(int index);

    // The window title ([Browser] Title with %station% replaced) and whether the URL filter is
    // off for the session (configured off, or suspended).
    const std::string &baseTitle() const { return m_title; }
    bool FilterSuspended() const;
    // Suspends the session's URL filter or ends the suspension.
    void setFilterSuspended(bool suspended);
    // The DisableFilters toggle of the session (ClientApp::toggleUrlFilter); every window's
    // caption follows.
    void toggleUrlFiltering();

    // CloseBrowser: records the close reason and asks the main window to close. With
    // [Browser] SecureMode and [Security] RestartOnClose, exitSecureDesktop is recorded for the
    // outer process (only the ExitBrowser keyword leaves the secure desktop).
    void CloseBrowser(int reason, bool exitSecureDesktop = false);

    // The administrator overrides: the keyword dialog and its action (RunOverrideCommand).
    void RunOverrideCommand();
    // The Policy command: the policy page; declining it runs [Files] PolicyDeclineScript and
    // the session goes on.
    void PolicyCommand();
    // The ShowAddressBar override's flag (the address bar follows once the frame has one).
    bool addressBarShown() const { return m_addressBarShown; }
    // The address bar shown or hidden from now on (the override's flag follows).
    void setAddressBarShown(bool shown);

    // The confirm-close message ([Files] ConfirmCloseMessageFile, closing by itself after
    // [Dialogs] DialogSeconds): Ok keeps the window (the close is abandoned), NoSource when no
    // message is configured, anything else closes.
    DialogResult runConfirmCloseDialog();

    // TabWindow: the caption, the address box, the command states and the status panes follow
    // the active tab, whichever engine shows it.
    int frameOrdinal() const override { return m_ordinal; }
    void tabCaptionChanged(BrowserTab *tab) override;
    void tabAddressChanged(BrowserTab *tab) override;
    void tabStateChanged(BrowserTab *tab) override;
    void tabStatusText(BrowserTab *tab, const QString &text) override;

    // ViewWindow, IeWindow
    void setTopmost(bool topmost) override;
    void toggleTheaterMode() override;
    void newTabCommand() override;
    void closeWindow() override;
    void closeBrowser(int reason) override { CloseBrowser(reason); }
    CZELCEFView *openViewerWindow() override;
    // A second window (openSecondFrame) for a request of opener: placed by placeSecondWindow on
    // the primary screen, its browser made without a page, zoomed by secondWindowZoomLevel.
    CZELCEFView *openSecondWindow(CZELCEFView *opener, const PopupFeatures &requested) override;
    CZELCEFView *openPopupTabInMainWindow() override;
    int secondWindowCount() const override;
    void showPopupBlocked() override;
    void overrideCommand() override;
    void runCommand(int id) override;

    // IeWindow (CMainFrameIe.cpp)
    void htmlViewProgress(CZELHtmlView *view, int percent) override;
    void focusAddressField() override { focusAddressBox(); }
    void setWindowLeft(int left) override { SetLeft(left); }
    void setWindowTop(int top) override { SetTop(top); }
    void setContentWidth(int width) override { SetContentWidth(width); }
    void setContentHeight(int height) override { SetContentHeight(height); }
    void setFullScreen(bool fullScreen) override;
    CZELHtmlView *openIESecondWindow(CZELHtmlView *opener, const PopupFeatures &requested) override;
    void onPopupBlocked() override;
    bool showInViewerWindow(const QString &address) override;
    void htmlViewHighlighting(CZELHtmlView *view, bool busy) override;
    // New Tab (IE) (32860): with [MenuItems] AppOpenIETab set, an IE tab at [Browser]
    // TabHomePage (HomePage when empty) and the address box gets the focus.
    void newIETabCommand();

    // Commands (CommandId), from menus, buttons, keys and other programs alike: the clipboard
    // commands go to a text field of the window with the focus; then the active tab gets the
    // first chance (BrowserTab::runTabCommand), then the frame, then the session. New tabs and
    // windows pass the lockdown gate (decideOpen). Unknown or unavailable commands do nothing.
    void OnCommand(int id);
    // Whether command id's menu items and buttons are enabled and checked now.
    CommandState commandState(int id) const;
    // The menu of a drop-down button (CommandId::AppMenu, ZoomMenu, FavoritesMenu, JotterMenu),
    // built afresh for each use and owned by the caller; null when the frame has none.
    QMenu *dropDownMenu(int menuCommandId);

    // --- commands, menus, accelerators, favorites (CMainFrameCommands.cpp) ---
    // A menu of the model: each item runs OnCommand and shows commandState at the time of
    // building; parented to this window.
    QMenu *buildMenu(const std::vector<MenuEntry> &entries);
    // The favorites tree as a menu: links by name (an "&" in a name is shown, not a mnemonic),
    // folders as sub-menus, even empty ones.
    QMenu *buildFavoritesMenu(const CFavorite &folder);
    // Open (57601): with [Browser] MapOpenToAddressBar the address box gets the focus;
    // otherwise, when [MenuItems] AppOpen is not empty, the open-address dialog and the active
    // view goes to the address entered.
    void openCommand();
    // A favorite (ids 36352 to 38400): a desktop file starts its program, an address is opened
    // in the active view.
    void OpenFavorite(int id);
    // Gives the address box the keyboard focus with its text selected (nothing without one).
    void focusAddressBox();
    // The address box's edit field, when the frame has one (an editor named "addressEdit").
    QLineEdit *addressEditField() const;
    // The status bar toggle (59393): whether it is shown; the status bar follows
    // statusBarToggled.
    bool statusBarShown() const { return m_statusBarShown; }
    void setStatusBarShown(bool shown);

    // --- other processes (CMainFrameMessages.cpp) -------------------------------------------
    // A copydata record from another process: the answer (1) when the window acted on it,
    // nothing (the default result) when the record is not one of its commands, carries no text
    // or finds no active view.
    std::optional<int64_t> OnCopyData(uint64_t code, std::span<const std::byte> data);
    // The window comes to the front: restored when minimised, raised and activated.
    void bringToForeground();
    // At the end of the session the companion's window is asked to close.
    static void closeSiteLogCompanion();

    void zoomNormal();
    void zoomIn();
    void zoomOut();
    bool theaterMode() const { return m_theaterMode; }
    void showAbout();
    // The window menu of Alt+Space: About, the override item when it has a text, Print when
    // configured, and the window entries the Disable keys leave.
    QMenu *buildWindowMenu();
    void showWindowMenu();

    // --- bars and status bar ------------------------------------------------------------------
    // The window's bars (null for a viewer window) and its status bar (null likewise).
    FrameBars *bars() const { return m_bars; }
    FrameStatusBar *frameStatusBar() const { return m_statusBar; }
    // BarHost
    void onBarCommand(int id) override { OnCommand(id); }
    CommandState barCommandState(int id) const override { return commandState(id); }
    QMenu *barDropDownMenu(int menuCommandId) override { return dropDownMenu(menuCommandId); }
    void navigateTo(const std::string &text) override;
    void loadAddress(const std::string &address) override;
    void runOverrideCommand() override { overrideCommand(); }

    // New Window (32773): decideNewWindowCommand; a second window with the active page's
    // address, or the blocked-window signals.
    void newWindowCommand();
    // 32842: pop-up blocking for the session switched (togglePopupBlocking), with its page.
    void togglePopupBlocking();

    // The policy actually applied to this window (main window: from the [Browser] keys).
    const FrameWindowPolicy &windowPolicy() const { return m_policy; }

    // FrameTimer: runs from creation to close when [Inactivity] InactivityTimer, [Activity]
    // ActivityTimer or [Browser] ShowStatusBarTime is on.
    static constexpr int kFrameTimerMilliseconds = 100;
    bool frameTimerRunning() const;

Q_SIGNALS:
    // Each FrameTimer tick: the session timers' status-bar texts are filled in here.
    void frameTimerTick();
    // The enabled or checked state of commands may have changed (loading, history, tab).
    void commandStatesChanged();
    // The status bar is to be shown or hidden (the StatusBar command).
    void statusBarToggled(bool shown);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The bars and the status bar of the creation sequence, and what keeps them current.
    void createBars();
    void refreshStatusPanes();
    void showBarsForTheaterMode();
    void applyWindowFlags();
    void applySecondWindowAppearance(const SecondWindowPlacement &placement);
    bool closeAllowed();
    void finishClose();
    // Command plumbing of CMainFrameCommands.cpp.
    void initCommands();
    bool commandStateOfFrame(int id, CommandState &state) const;
    bool handleAccelerator(QWidget *target, QKeyEvent *event);
    void recordClickFocus();
    QLineEdit *focusedEdit() const;

    ClientApp &m_app;
    FrameRegistry &m_frames;
    const CZELConfiguration &m_config;
    Kind m_kind;
    int m_ordinal = 0;
    CZELView *m_tabHost = nullptr;
    FrameWindowPolicy m_policy;
    bool m_addressBarShown = false;
    std::string m_title;
    bool m_theaterMode = false;
    QRect m_savedWindowRect;
    bool m_closing = false; // the close rules have passed; the next close goes through
    bool m_counted = true; // still counted by the frame registry
    QTimer *m_frameTimer = nullptr;
    FrameBars *m_bars = nullptr;
    FrameStatusBar *m_statusBar = nullptr;
    bool m_statusBarShown = false;
    QMetaObject::Connection m_progressConnection;
    QPointer<QWebEnginePage> m_progressPage; // the page m_progressConnection listens to
    // The last left click happened while a text field or combo box had the focus.
    bool m_clickWithEditFocus = false;
};

} // namespace zel
