// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frame/FramePolicy.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <string>

class QMenu;
class QTimer;

namespace zel {

class ClientApp;
class CZELCEFView;
class CZELConfiguration;
class CZELView;

// A browser window: its tab host, its caption and the window policy of the [Browser] keys
// (kiosk mode, caption, buttons, z-order, moving and sizing), the close rules, zoom and
// theater mode, and the window menu (Alt+Space). The first frame of the process is the main
// window (FrameOrdinal 0); closing it ends the program.
//
// UI thread only.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    enum class Kind {
        Main,   // the first frame and any later browser window
        Viewer, // a window of OpenViewerWindow: no bars, on top, maximise but no minimise
    };

    explicit CMainFrame(ClientApp &app, Kind kind = Kind::Main, QWidget *parent = nullptr);
    ~CMainFrame() override;

    // Frames that exist now; the main window is the one with ordinal 0.
    static int OpenFrameCount();
    static CMainFrame *mainWindow();
    // Deletes every frame (before the engine shuts down). A frame may own windows of its own,
    // so the list is taken as guarded pointers first.
    static void destroyAll();

    // A viewer window over the same area as `over` (or the main window).
    static CMainFrame *openViewerWindow(ClientApp &app, CMainFrame *over);

    int FrameOrdinal() const { return m_ordinal; }
    Kind kind() const { return m_kind; }
    CZELView *tabHost() const { return m_tabHost; }
    CZELCEFView *activeView() const;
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

    // The caption for view's page, when view is the active view.
    void updateCaption(CZELCEFView *view);
    // The address of view's page changed (the address box follows once the frame has one).
    void updateAddress(CZELCEFView *view);
    void onActiveTabChanged(int index);
    // [Browser] CheckAlwaysOnTop: the on-top list decides per page title.
    void setTopmost(bool topmost);

    // The window title ([Browser] Title with %station% replaced) and whether the filter is off.
    const std::string &baseTitle() const { return m_title; }
    bool FilterSuspended() const { return m_filterSuspended; }
    void setFilterSuspended(bool suspended);
    // The DisableFilters toggle: when the filter runs, [Security] CheckURLAccess goes off and
    // the filter counts as suspended; otherwise CheckURLAccess returns to its value when this
    // window was created, and the filter stays suspended when that value is off. The caption
    // follows.
    void toggleUrlFiltering();

    // CloseBrowser: records the close reason and asks the main window to close.
    void CloseBrowser(int reason);

    // The confirm-close message ([Files] ConfirmCloseMessageFile, closing by itself after
    // [Dialogs] DialogSeconds): 1 keeps the window (the close is abandoned), 201 when no
    // message is configured, anything else closes.
    int runConfirmCloseDialog();

    // Commands.
    void zoomNormal();
    void zoomIn();
    void zoomOut();
    void toggleTheaterMode();
    bool theaterMode() const { return m_theaterMode; }
    void newTabCommand();
    void showAbout();
    // The window menu of Alt+Space: About, the override item when it has a text, Print when
    // configured, and the window entries the Disable keys leave.
    QMenu *buildWindowMenu();
    void showWindowMenu();

    // The policy actually applied to this window (main window: from the [Browser] keys).
    const FrameWindowPolicy &windowPolicy() const { return m_policy; }

    // FrameTimer: runs from creation to close when [Inactivity] InactivityTimer, [Activity]
    // ActivityTimer or [Browser] ShowStatusBarTime is on.
    static constexpr int kFrameTimerMilliseconds = 100;
    bool frameTimerRunning() const;

Q_SIGNALS:
    // Each FrameTimer tick: the session timers' status-bar texts are filled in here.
    void frameTimerTick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyWindowFlags();
    bool closeAllowed();
    void finishClose();

    ClientApp &m_app;
    CZELConfiguration &m_config;
    Kind m_kind;
    int m_ordinal = 0;
    CZELView *m_tabHost = nullptr;
    FrameWindowPolicy m_policy;
    std::string m_title;
    bool m_filterSuspended = false;
    bool m_savedCheckURLAccess = false;
    bool m_theaterMode = false;
    QRect m_savedWindowRect;
    bool m_closing = false;    // the close rules have passed; the next close goes through
    bool m_counted = true;     // still counted in OpenFrameCount
    QTimer *m_frameTimer = nullptr;
};

} // namespace zel
