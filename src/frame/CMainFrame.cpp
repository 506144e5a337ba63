// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/CMainFrame.h"

#include "app/Shutdown.h"
#include "bars/CAddressBox.h"
#include "bars/FrameBars.h"
#include "bars/FrameStatusBar.h"
#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "chromium/ClientHandler.h"
#include "chromium/SessionControl.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "dialogs/HtmlMessageDialog.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/OverrideCommand.h"
#include "frame/AboutDialog.h"
#include "frame/FrameRegistry.h"
#include "frame/PrintOperation.h"
#include "frame/X11WindowHints.h"
#include "ie/CZELHtmlView.h"
#include "platform/CommandLine.h"
#include "platform/Environment.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "rules/CloseRules.h"
#include "rules/LockdownGate.h"
#include "rules/PopupPolicy.h"
#include "session/EndSession.h"
#include "tabs/CZELView.h"
#include "tabs/contract/TabCommands.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <ctime>
#include <vector>

namespace zel {

namespace {

// How long the exit page may take before the window closes anyway.
constexpr int kExitPageMilliseconds = 5000;

} // namespace

// Registers with frames first, because the ordinal it returns picks the policy. A Viewer gets a
// fixed policy: no minimize button, a maximize button, and always on top. Ordinal 0 of Kind::Main
// takes mainWindowPolicy. Every other frame takes secondWindowPolicy.
CMainFrame::CMainFrame(
    ClientApp &app, FrameRegistry &frames, Kind kind, QWidget *parent, bool ieFirstView)
    : QMainWindow(parent)
    , m_app(app)
    , m_frames(frames)
    , m_config(app.config())
    , m_kind(kind)
{
    m_ordinal = m_frames.add(this);
    setAttribute(Qt::WA_DeleteOnClose);

    if (kind == Kind::Viewer) {
        m_policy.minimizeButton = false;
        m_policy.maximizeButton = true;
        m_policy.alwaysOnTop = true;
    } else if (m_ordinal == 0 && kind == Kind::Main) {
        m_policy = mainWindowPolicy(m_config);
    } else {
        m_policy = secondWindowPolicy(m_config);
    }

    // The base title combines the configuration with the station name, read from the environment
    // variable that Security.StationEnvironmentVariable names. Captions later add the page to this
    // m_title.
    m_title = zel::windowTitle(
        m_config, platform::stationName(m_config.Security.StationEnvironmentVariable));
    setWindowTitle(QString::fromStdString(m_title));

    // The tab host must exist and be initialized before createBars, whose refreshStatusPanes asks
    // it for the active tab.
    m_tabHost = new CZELView(app, this, this);
    m_tabHost->setIeWindow(this);
    m_tabHost->setFirstViewInIE(ieFirstView);
    setCentralWidget(m_tabHost);
    // Connected before initialize, so that any activeTabChanged emitted while the first tab is set
    // up reaches onActiveTabChanged.
    connect(m_tabHost, &CZELView::activeTabChanged, this, &CMainFrame::onActiveTabChanged);
    m_tabHost->initialize();
    createBars();
    // The filter override is the session's: every window's caption shows it.
    connect(&m_app, &ClientApp::urlFilterToggled, this, [this] { tabCaptionChanged(activeTab()); });

    applyWindowFlags();
    // The filter is installed on the whole application and so sees every widget's events.
    // eventFilter keeps only those of this window. finishClose removes the filter again.
    qApp->installEventFilter(this);
    initCommands();

    // The timer exists only when something consumes its ticks: the inactivity timer, the activity
    // timer, or the status bar clock. frameTimerRunning reports false otherwise.
    if (m_config.Inactivity.InactivityTimer || m_config.Activity.ActivityTimer
        || m_config.Browser.ShowStatusBarTime) {
        m_frameTimer = new QTimer(this);
        m_frameTimer->setInterval(kFrameTimerMilliseconds);
        // Each timeout is forwarded to the frameTimerTick signal, which the status bar's clock
        // lambda in createBars listens to.
        connect(m_frameTimer, &QTimer::timeout, this, &CMainFrame::frameTimerTick);
        m_frameTimer->start();
    }
}

void CMainFrame::createBars()
{
    // Set before the Viewer return, so a viewer still records the configured state even though it
    // gets no bars to show it.
    m_addressBarShown = m_config.Browser.ShowAddressBar;
    if (m_kind == Kind::Viewer)
        return;
    const BrowserKeys &main = m_config.Browser;
    const SecondWindowKeys &second = m_config.SecondWindow;
    // Second windows show what the [SecondWindow] keys leave (secondWindowBars).
    const bool secondWindow = m_ordinal != 0 || m_kind == Kind::Second;
    const SecondWindowBars secondBars = secondWindowBars(m_config);
    BarSwitches switches;
    // A bar is built when either section wants it, so it exists for a later toggle. The Show
    // switch then picks per window. The address bar is also built when a ShowAddressBar override
    // keyword is configured, so that the override has a bar to reveal.
    switches.CreateNavigation = main.ShowNavigationBar || second.ShowNavigationBar;
    switches.ShowNavigation = secondWindow ? secondBars.Navigation : main.ShowNavigationBar;
    switches.CreateTool = main.ShowToolBar || second.ShowToolBar;
    switches.ShowTool = secondWindow ? secondBars.Tool : main.ShowToolBar;
    switches.CreateShell = main.ShowShellBar || second.ShowShellBar;
    switches.ShowShell = secondWindow ? secondBars.Shell : main.ShowShellBar;
    switches.CreateAddress = main.ShowAddressBar || second.ShowAddressBar
        || !m_config.Overrides.ShowAddressBar.empty();
    switches.ShowAddress = secondWindow ? secondBars.Address : main.ShowAddressBar;
    switches.CreateKiosk = main.ShowKioskBar || second.ShowKioskBar;
    switches.ShowKiosk = secondWindow ? secondBars.Kiosk : main.ShowKioskBar;
    // Overrides the value from above with this window's choice; the address-bar toggle flips this
    // value.
    m_addressBarShown = switches.ShowAddress;
    m_bars = new FrameBars(*this, m_config, *this, switches);

    m_statusBar = new FrameStatusBar(m_config, *this, this);
    setStatusBar(m_statusBar);
    m_statusBarShown = secondWindow ? secondBars.Status : main.ShowStatusBar;
    m_statusBar->setVisible(m_statusBarShown);

    // commandStatesChanged refreshes both the bar buttons and the status panes, so a single emit
    // keeps both current.
    connect(this, &CMainFrame::commandStatesChanged, m_bars, &FrameBars::refreshCommandStates);
    connect(this, &CMainFrame::commandStatesChanged, this, &CMainFrame::refreshStatusPanes);
    // On each tick the clock reads the local time with localtime_r into a zeroed tm and passes it,
    // with the session timers, to the timer panes.
    connect(this, &CMainFrame::frameTimerTick, m_statusBar, [this] {
        const std::time_t now = std::time(nullptr);
        std::tm local {};
        localtime_r(&now, &local);
        m_statusBar->updateTimerPanes(m_app.sessionTimers(), local);
    });
    // Initial fill of the panes, before any tab change or tick arrives.
    refreshStatusPanes();
}

void CMainFrame::refreshStatusPanes()
{
    // Viewers have no status bar, and a window may briefly have no tab; both cases return before
    // anything is read.
    const BrowserTab *tab = activeTab();
    if (!m_statusBar || !tab)
        return;
    m_statusBar->setLoading(tab->isLoading());
    m_statusBar->setSecureAddress(tab->currentAddress());
    m_statusBar->setZoomPercent(tab->zoomPercent());
    // The progress of the active Chromium page only; an IE tab reports its own
    // (htmlViewProgress).
    CZELCEFView *view = activeView();
    if (!view)
        return;
    // Rewires only when the active Chromium page changed. The old loadProgress connection is
    // dropped first, so exactly one page drives the progress pane at a time.
    if (CZELCEFPage *page = view->page(); page && page != m_progressPage) {
        disconnect(m_progressConnection);
        m_progressPage = page;
        m_progressConnection = connect(page, &QWebEnginePage::loadProgress, m_statusBar,
            [this](int percent) { m_statusBar->setProgress(percent); });
    }
    // A page that is not loading shows 100 whatever its last progress signal said, e.g. after
    // switching to an already loaded tab.
    if (!view->isLoading())
        m_statusBar->setProgress(100);
}

// Theater mode hides all bars. On leaving it, the status bar returns only if it was shown before
// (m_statusBarShown).
void CMainFrame::showBarsForTheaterMode()
{
    if (m_bars)
        m_bars->setBarsShown(!m_theaterMode);
    if (m_statusBar)
        m_statusBar->setVisible(!m_theaterMode && m_statusBarShown);
}

void CMainFrame::navigateTo(const std::string &text)
{
    if (BrowserTab *tab = activeTab())
        tab->Navigate(text);
}

// Unlike navigateTo, which goes through the tab's Navigate, this hands the address straight to the
// engine view: the Chromium view if one is active, else the IE HTML view.
void CMainFrame::loadAddress(const std::string &address)
{
    if (CZELCEFView *view = activeView())
        view->LoadAddress(QString::fromStdString(address));
    else if (CZELHtmlView *html = activeHtmlView())
        html->Navigate(address);
}

bool CMainFrame::frameTimerRunning() const
{
    return m_frameTimer && m_frameTimer->isActive();
}

// m_counted guards the registry, so a frame already removed by finishClose is not removed a second
// time here.
CMainFrame::~CMainFrame()
{
    if (m_counted) {
        m_counted = false;
        m_frames.remove(this);
    }
}

// A top-level Viewer frame placed over this window's geometry and shown at once.
CMainFrame *CMainFrame::openViewerFrame()
{
    auto *viewer = new CMainFrame(m_app, m_frames, Kind::Viewer);
    viewer->setGeometry(geometry());
    viewer->show();
    return viewer;
}

// Returns the new viewer's active view, or null when it got none.
CZELCEFView *CMainFrame::openViewerWindow()
{
    return openViewerFrame()->activeView();
}

// No parent, so the frame is a top-level window. Its appearance comes from the placement, not from
// the [Browser] window keys.
CMainFrame *CMainFrame::openSecondFrame(const SecondWindowPlacement &placement, bool ieFirstView)
{
    auto *frame = new CMainFrame(m_app, m_frames, Kind::Second, nullptr, ieFirstView);
    frame->applySecondWindowAppearance(placement);
    return frame;
}

void CMainFrame::applySecondWindowAppearance(const SecondWindowPlacement &placement)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (placement.FullScreen) {
        // No caption and no border, covering the screen the page asked for.
        m_policy.kioskMode = true;
        applyWindowFlags();
        if (screen)
            setGeometry(screen->geometry());
        showFullScreen();
        return;
    }
    applyWindowFlags();
    // Where the window manager would place a window nobody sized.
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Starts from three quarters of the available area, centred. For example, 1920x1040 gives
        // 1440x780. The Set calls below then replace only the values the placement supplies.
        resize(area.width() * 3 / 4, area.height() * 3 / 4);
        move(area.center() - rect().center());
    }
    SetTop(placement.Top);
    SetLeft(placement.Left);
    SetContentHeight(placement.ContentHeight);
    SetContentWidth(placement.ContentWidth);
    // Fixed only after every size step, so a non-resizable window keeps the size just computed.
    if (!m_policy.resizable)
        setFixedSize(size());
    if (placement.Maximized)
        showMaximized();
    else
        show();
}

CZELCEFView *CMainFrame::openSecondWindow(CZELCEFView *opener, const PopupFeatures &requested)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, QSize() passes -1 by -1 to placeSecondWindow.
    const QSize screenSize = screen ? screen->geometry().size() : QSize();
    CMainFrame *frame = openSecondFrame(
        placeSecondWindow(m_config, requested, screenSize.width(), screenSize.height()));
    CZELCEFView *view = frame->activeView();
    // A frame that got no view is closed, and the caller receives null.
    if (!view) {
        frame->close();
        return nullptr;
    }
    view->ViewHomePage = m_config.Browser.HomePage;
    view->OpenBrowser({});
    // The zoom derives from the opener's level, or from 0 when there is no opener.
    view->SetZoom(secondWindowZoomLevel(m_config, opener ? opener->zoomLevel() : 0));
    frame->refreshStatusPanes();
    return view;
}

CZELCEFView *CMainFrame::openPopupTabInMainWindow()
{
    CMainFrame *main = m_frames.mainWindow();
    // Pop-up tabs always go into the registry's main window. Null when there is none or it has no
    // tab host.
    return main && main->tabHost() ? main->tabHost()->openPopupTab() : nullptr;
}

// Frames already closing are not counted, so a window on its way out does not hold the
// second-window limit.
int CMainFrame::secondWindowCount() const
{
    int count = 0;
    for (const CMainFrame *frame : m_frames.frames()) {
        if (frame->kind() == Kind::Second && !frame->m_closing)
            ++count;
    }
    return count;
}

void CMainFrame::showPopupBlocked()
{
    if (m_statusBar)
        m_statusBar->setPopupBlocked(true);
}

void CMainFrame::newWindowCommand()
{
    CZELCEFView *view = activeView();
    PopupContext context;
    context.BlockUnrequested = m_app.session().unrequestedBlocked(m_config);
    context.OpenSecondWindows = secondWindowCount();
    // Shift counts whether it is held now or was recorded with the active view's last pop-up
    // signal.
    const bool shift = (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)
        || (view && view->popupSignal().ShiftHeld);
    switch (decideNewWindowCommand(m_config, context, shift)) {
    case NewWindowCommand::Nothing:
        return;
    case NewWindowCommand::Blocked:
        if (ClientHandler *handler = m_app.handler())
            handler->onPopupBlocked(this);
        return;
    case NewWindowCommand::Open:
        break;
    }
    // The address is read before opening, since the new window becomes active. An empty address
    // leaves the second window on its home page.
    const std::string address = view ? view->currentAddress() : std::string();
    CZELCEFView *second = openSecondWindow(view, {});
    if (second && !address.empty())
        second->LoadAddress(QString::fromStdString(address));
}

void CMainFrame::togglePopupBlocking()
{
    SessionState &session = m_app.session();
    const PopupBlockingToggle toggle
        = zel::togglePopupBlocking(m_config, session.unrequestedBlocked(m_config));
    // The switch is session-wide, so every window's frames, not just this one, emit
    // commandStatesChanged.
    session.DisableUnrequested = toggle.BlockUnrequested;
    // The command's buttons in every window show the new state.
    for (CMainFrame *frame : m_frames.frames())
        Q_EMIT frame->commandStatesChanged();
    // The message dialog is shown only when the toggle names a message file.
    if (!toggle.MessageFile.empty())
        runHtmlMessageDialog(
            this, m_config, toggle.MessageFile, true, {}, false, m_app.dialogSession());
}

void CMainFrame::closeWindow()
{
    QPointer<CMainFrame> self(this);
    // Deferred to the next event-loop turn so the command that asked finishes first. The QPointer
    // skips a window that is gone by then.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->close();
    });
}

BrowserTab *CMainFrame::activeTab() const
{
    return m_tabHost ? m_tabHost->activeTab() : nullptr;
}

CZELCEFView *CMainFrame::activeView() const
{
    return m_tabHost ? m_tabHost->activeView() : nullptr;
}

void CMainFrame::applyWindowFlags()
{
    // CustomizeWindowHint means only the hints added here appear. Kiosk or theater mode removes
    // the frame altogether; otherwise a caption appears only when the policy has a title bar.
    // Always-on-top wins over always-on-bottom.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    const bool captioned = m_policy.titleBar && !m_policy.kioskMode && !m_theaterMode;
    if (m_policy.kioskMode || m_theaterMode) {
        flags |= Qt::FramelessWindowHint;
    } else if (captioned) {
        flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
        if (m_policy.minimizeButton)
            flags |= Qt::WindowMinimizeButtonHint;
        if (m_policy.maximizeButton)
            flags |= Qt::WindowMaximizeButtonHint;
        if (m_policy.closeButton)
            flags |= Qt::WindowCloseButtonHint;
    }
    if (m_policy.alwaysOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    else if (m_policy.alwaysOnBottom)
        flags |= Qt::WindowStaysOnBottomHint;
    // setWindowFlags hides a visible widget, so a window that was shown is shown again.
    const bool visible = isVisible();
    setWindowFlags(flags);
    if (visible)
        show();
}

void CMainFrame::applyMainWindowAppearance()
{
    setWindowTitle(QString::fromStdString(m_title));
    applyWindowFlags();
    QScreen *screen = QGuiApplication::primaryScreen();
    // Kiosk mode covers the whole primary screen. Otherwise the window is sized and centred as in
    // applySecondWindowAppearance, then moved and sized by the [Browser] window keys.
    if (m_policy.kioskMode) {
        if (screen)
            setGeometry(screen->geometry());
    } else {
        // Where the window manager would place a window nobody sized.
        if (screen) {
            const QRect area = screen->availableGeometry();
            resize(area.width() * 3 / 4, area.height() * 3 / 4);
            move(area.center() - rect().center());
        }
        SetTop(m_config.Browser.WindowTop);
        SetLeft(m_config.Browser.WindowLeft);
        SetContentHeight(m_config.Browser.WindowHeight);
        SetContentWidth(m_config.Browser.WindowWidth);
    }
    // Kiosk windows are never fixed, since they must take the full-screen size.
    if (!m_policy.resizable && !m_policy.kioskMode)
        setFixedSize(size());
    if (m_config.Browser.HideCursor) {
        // The pointer is moved to the screen's corner and replaced by a blank override cursor for
        // the whole application.
        QCursor::setPos(0, 0);
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    }
    if (m_policy.kioskMode)
        showFullScreen();
    else if (m_config.Browser.StartMaximized)
        showMaximized();
    else
        show();
}

void CMainFrame::SetTop(int top)
{
    // A negative top, or 9999, leaves the position unchanged. The same rule holds for SetLeft.
    if (top < 0 || top == 9999)
        return;
    move(x(), top);
}

void CMainFrame::SetLeft(int left)
{
    if (left < 0 || left == 9999)
        return;
    move(left, y());
}

// Takes the page height wanted and adds the frame's own bars. For example, 600 plus a 30 tab bar,
// 60 of bars and a 22 status bar resizes to 712. A negative height changes nothing.
void CMainFrame::SetContentHeight(int height)
{
    if (height < 0)
        return;
    // The window manager adds caption and border outside of what Qt sizes; the bars of the
    // frame are inside.
    int bars = 0;
    // isVisibleTo and isHidden count bars that will show once the window is shown, so sizing works
    // before the first show.
    if (m_tabHost && m_tabHost->zelTabBar()->isVisibleTo(m_tabHost))
        bars += m_tabHost->zelTabBar()->sizeHint().height();
    if (m_bars)
        bars += m_bars->barsHeight();
    if (m_statusBar && !m_statusBar->isHidden())
        bars += m_statusBar->sizeHint().height();
    resize(width(), height + bars);
}

void CMainFrame::SetContentWidth(int width)
{
    if (width < 0)
        return;
    // Adds the style's scroll bar extent to the page width. With an extent of 16, 800 becomes 816.
    resize(width + style()->pixelMetric(QStyle::PM_ScrollBarExtent), height());
}

void CMainFrame::tabCaptionChanged(BrowserTab *tab)
{
    // Only the active tab changes the caption; background tabs update themselves alone.
    if (tab && tab == activeTab())
        showCaption(tab->title(), tab->currentAddress());
}

void CMainFrame::tabAddressChanged(BrowserTab *tab)
{
    if (tab && tab == activeTab())
        showAddress(tab->title(), tab->currentAddress());
}

void CMainFrame::tabStateChanged(BrowserTab *tab)
{
    // A background tab's state changes neither the panes nor the command buttons.
    if (!tab || tab != activeTab())
        return;
    refreshStatusPanes();
    Q_EMIT commandStatesChanged();
}

void CMainFrame::tabStatusText(BrowserTab *tab, const QString &text)
{
    if (m_statusBar && tab && tab == activeTab())
        m_statusBar->setMessage(text);
}

void CMainFrame::showCaption(const std::string &pageTitle, const std::string &address)
{
    // The caption also marks a suspended URL filter, which is why the filter toggle re-runs
    // tabCaptionChanged.
    setWindowTitle(QString::fromStdString(
        formatCaption(m_config, m_title, pageTitle, address, FilterSuspended())));
}

void CMainFrame::showAddress(const std::string &pageTitle, const std::string &address)
{
    if (m_bars)
        m_bars->setAddressText(address);
    if (m_statusBar)
        m_statusBar->setSecureAddress(address);
    // The caption follows the address only when ShowAddressInBrowserCaption asks for it.
    if (m_config.Browser.ShowAddressInBrowserCaption)
        showCaption(pageTitle, address);
}

void CMainFrame::onActiveTabChanged(int index)
{
    BrowserTab *tab = activeTab();
    if (!tab)
        return;
    // The tab learns its new index before the bars, caption, panes and buttons are refreshed for
    // it.
    tab->TabIndex = index;
    if (m_bars)
        m_bars->setAddressText(tab->currentAddress());
    showCaption(tab->title(), tab->currentAddress());
    refreshStatusPanes();
    Q_EMIT commandStatesChanged();
}

void CMainFrame::setTopmost(bool topmost)
{
    // Unchanged requests return early, since applyWindowFlags hides and re-shows the window.
    if (m_policy.alwaysOnTop == topmost)
        return;
    m_policy.alwaysOnTop = topmost;
    applyWindowFlags();
}

bool CMainFrame::FilterSuspended() const
{
    return !m_app.session().urlFilterActive(m_config);
}

void CMainFrame::setFilterSuspended(bool suspended)
{
    m_app.setUrlFilterSuspended(suspended);
}

void CMainFrame::toggleUrlFiltering()
{
    m_app.toggleUrlFilter();
}

void CMainFrame::CloseBrowser(int reason, bool exitSecureDesktop)
{
    // The reason is stored before closing, because closeAllowed and closeEvent read it. A non-zero
    // reason makes the main window close as if alone.
    m_app.session().CloseReason = reason;
    // The registry value is written only in secure mode with RestartOnClose set and a registry
    // configured.
    if (m_config.Browser.SecureMode && m_config.Security.RestartOnClose
        && m_config.environment().registry) {
        // The outer process on the secure desktop reads whether to leave it.
        platform::Registry registry(m_config.environment().registry->paths());
        registry.set(platform::Hive::CurrentUser, "Software\\Tarnhelm\\ZEL", "App_ExitSecureMode",
            platform::RegValue::dword(exitSecureDesktop ? 1 : 0));
    }
    // Closes the main window, not this one, whichever window ran the command.
    if (CMainFrame *main = m_frames.mainWindow())
        main->close();
}

namespace {

// The system tools of the override keywords, opened by the desktop: the file manager on the
// home folder, the default editor on the user's registry hive or on the INI file. Always
// through xdg-open, so that a tool is never a file the program would run.
void openSystemTool(const CZELConfiguration &config, OverrideAction tool)
{
    std::string target;
    switch (tool) {
    case OverrideAction::OpenExplorer:
        target = platform::homeFolder();
        break;
    case OverrideAction::OpenRegedit:
        // Uses the configured registry's path for the current-user hive, else the path taken from
        // the environment.
        target = config.environment().registry
            ? config.environment().registry->paths().of(platform::Hive::CurrentUser)
            : platform::RegistryPaths::fromEnvironment().of(platform::Hive::CurrentUser);
        break;
    case OverrideAction::OpenSysedit:
        target = config.IniPath;
        break;
    default:
        return;
    }
    // An empty target, such as an unset IniPath, opens nothing.
    if (target.empty())
        return;
    LaunchProgram("xdg-open", platform::joinCommandLine({ target }), LaunchOptions {});
}

} // namespace

void CMainFrame::RunOverrideCommand()
{
    OverrideServices services;
    // Every service reaching the window goes through the QPointer, so a window deleted during the
    // dialog or by closeBrowser turns later calls into nothing. app and config are captured by
    // pointer and must outlive the call.
    QPointer<CMainFrame> self(this);
    services.showAbout = [self] {
        if (self)
            self->showAbout();
    };
    services.closeBrowser = [self](int reason, bool exitSecureDesktop) {
        if (self)
            self->CloseBrowser(reason, exitSecureDesktop);
    };
    services.endSession = [](unsigned flags) { return EndWindowsSession(flags); };
    ClientApp *app = &m_app;
    services.reReadIni = [app] {
        // Re-reading needs the app's control object; without one the keyword does nothing more.
        if (app->control())
            app->control()->reReadConfiguration();
    };
    const CZELConfiguration *config = &m_config;
    services.openSystemTool = [config](OverrideAction tool) { openSystemTool(*config, tool); };
    services.toggleUrlFilter = [self] {
        if (self)
            self->toggleUrlFiltering();
    };
    services.toggleAddressBar = [self] {
        if (self)
            self->setAddressBarShown(!self->m_addressBarShown);
    };
    services.clearCookies = [app] { app->clearCookies(); };
    // The app's count is shared, so wrong keywords in any window slow down every window.
    services.attempts = &m_app.keywordAttempts();
    zel::RunOverrideCommand(this, m_config, services);
}

void CMainFrame::setAddressBarShown(bool shown)
{
    m_addressBarShown = shown;
    if (m_bars)
        m_bars->setAddressBarShown(shown);
}

void CMainFrame::OnCommand(int id)
{
    // A text field of the window with the focus (the address box) takes the clipboard
    // commands; otherwise the page does.
    if (id == CommandId::Cut || id == CommandId::Copy || id == CommandId::Paste) {
        // Clipboard commands go to a focused text field first, so Copy in the address box copies
        // its text rather than the page's.
        if (QLineEdit *edit = focusedEdit()) {
            if (id == CommandId::Cut)
                edit->cut();
            else if (id == CommandId::Copy)
                edit->copy();
            else
                edit->paste();
            return;
        }
    }
    BrowserTab *tab = activeTab();
    // The tab's own commands first, whichever engine shows its page.
    if (tab && tab->runTabCommand(id)) {
        // After a zoom command runs in the tab, the panes refresh to show the new percent.
        if (id == CommandId::ZoomNormal || id == CommandId::ZoomPane || id == CommandId::ZoomIn
            || id == CommandId::ZoomOut)
            refreshStatusPanes();
        return;
    }
    switch (id) {
    case CommandId::NewTab:
        newTabCommand();
        return;
    case CommandId::NewIETab:
        newIETabCommand();
        return;
    // The print operation; the window menu's Print serves IE tabs only.
    case CommandId::Print:
    case CommandId::SystemPrint:
        // Both commands need a Print button configured. Print works for any tab; SystemPrint, from
        // the window menu, only for IE tabs.
        if (tab && !m_config.Buttons.Print.empty() && (id == CommandId::Print || tab->isIETab()))
            RunPrintOperation(*this, PrintCommandRequest(m_config, tab->currentAddress()));
        return;
    // A Chromium tab previews by itself; an IE tab's preview is a print operation.
    case CommandId::PrintPreview:
        if (tab && tab->isIETab() && !m_config.Buttons.PrintPreview.empty())
            RunPrintOperation(*this, PrintRequest { true, true, tab->currentAddress() });
        return;
    case CommandId::TheaterMode:
        toggleTheaterMode();
        return;
    case CommandId::Overrides:
        overrideCommand();
        return;
    case CommandId::AlternateOverrides:
        // The alternate keys open the override dialog only when EnableAlternateOverrideKeys is
        // set.
        if (m_config.Security.EnableAlternateOverrideKeys)
            overrideCommand();
        return;
    case CommandId::ClearCookies:
        m_app.clearCookies();
        return;
    case CommandId::Exit:
        // Exit closes the main window, not the window that received the command.
        if (CMainFrame *main = m_frames.mainWindow())
            main->close();
        return;
    case CommandId::CloseWindow:
        closeWindow();
        return;
    // The bars'.
    case CommandId::FocusAddress:
        focusAddressBox();
        return;
    case CommandId::AddressEnter:
        if (m_bars && m_bars->addressBox())
            m_bars->addressBox()->enter(QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
        return;
    case CommandId::Address:
        if (m_bars && m_bars->addressBox())
            m_bars->addressBox()->goToSelection();
        return;
    case CommandId::Open:
        openCommand();
        return;
    case CommandId::StatusBar:
        setStatusBarShown(!m_statusBarShown);
        return;
    // The site log: a tab sends its page; without one, empty texts.
    case CommandId::MarkSite:
        markSite(m_config, {}, {}, {});
        return;
    // The switch the session does not have yet, and Undo: nothing without a tab to take them.
    case CommandId::Properties:
    case CommandId::Compatibility:
    case CommandId::Undo:
        return;
    // New windows and the pop-up blocking switch.
    case CommandId::NewWindow:
        newWindowCommand();
        return;
    case CommandId::DisableNewWindows:
        togglePopupBlocking();
        return;
    // The session's.
    case CommandId::About:
        showAbout();
        return;
    case CommandId::Policy:
        PolicyCommand();
        return;
    default:
        // Ids in the favorites range open a favorite. Any other unknown id goes to the bars as a
        // folder button; without bars it is dropped.
        if (id >= CommandId::FavoriteFirst && id <= CommandId::FavoriteLast)
            OpenFavorite(id);
        // The folder buttons of the shell bar and the kiosk bar.
        else if (m_bars)
            m_bars->runFolderCommand(id);
        return;
    }
}

CommandState CMainFrame::commandState(int id) const
{
    // The frame's own answer comes first, then the active tab's. A tab that has no answer gets the
    // default state.
    CommandState state;
    if (commandStateOfFrame(id, state))
        return state;
    if (const BrowserTab *tab = activeTab()) {
        if (std::optional<CommandState> own = tab->tabCommandState(id))
            return *own;
        return state;
    }
    // Without a tab there is nothing to go back or forward to, and nothing loading.
    if (id == CommandId::Back || id == CommandId::Forward || id == CommandId::Stop)
        state.Enabled = false;
    return state;
}

void CMainFrame::overrideCommand()
{
    QPointer<CMainFrame> self(this);
    // Deferred so the dialog's nested loop does not run inside the key, menu or button handler
    // that asked for it.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->RunOverrideCommand();
    });
}

void CMainFrame::PolicyCommand()
{
    const DialogResult result = runHtmlMessageDialog(
        this, m_config, m_config.Files.PolicyFile, false, {}, false, m_app.dialogSession());
    // Only Cancel on the policy page runs the decline script; any other answer does nothing more.
    if (result == DialogResult::Cancel)
        RunScript(m_config, m_config.Files.PolicyDeclineScript);
}

DialogResult CMainFrame::runConfirmCloseDialog()
{
    return runHtmlMessageDialog(this, m_config, m_config.Files.ConfirmCloseMessageFile, true, {},
        false, m_app.dialogSession());
}

bool CMainFrame::closeAllowed()
{
    // The decision rests on this window's ordinal, the number of open frames and the session's
    // close reason.
    WindowCloseState window;
    window.FrameOrdinal = m_ordinal;
    window.OpenFrames = m_frames.openFrameCount();
    window.CloseReason = m_app.session().CloseReason;
    QPointer<CMainFrame> self(this);
    switch (decideWindowClose(m_config, window)) {
    case CloseStep::Refuse:
        return false;
    case CloseStep::Close:
    case CloseStep::RemoveTab:
        return true;
    case CloseStep::ConfirmPage:
        // The page's loop may see this window go; a window that is gone is not closed again.
        return runConfirmCloseDialog() != DialogResult::Ok && self;
    case CloseStep::ConfirmAllWindows: {
        const DialogResult result = runConfirmCloseDialog();
        // Ok keeps every window. NoSource falls back to a Yes/No box, and only Yes closes.
        if (!self || result == DialogResult::Ok)
            return false;
        if (result == DialogResult::NoSource) {
            const platform::MessageResult answer = showOwnedMessageBox(this,
                "Closing this window will close all browser windows.\n\nDo you want to "
                "close all windows?",
                m_title, platform::MessageButtons::YesNo);
            if (!self || answer != platform::MessageResult::Yes)
                return false;
        }
        return true;
    }
    }
    return false;
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    // Second pass, reached after the exit page ends or its 5000 ms run out: close without asking
    // again.
    if (m_closing) {
        finishClose();
        event->accept();
        return;
    }
    if (!closeAllowed()) {
        event->ignore();
        return;
    }
    // Marked as closing before the exit page loads, so secondWindowCount skips this window and the
    // next close event takes the branch above.
    m_closing = true;
    // The exit page is loaded before the window goes, so that what it does (a sign-out, a
    // count) really happens; a page that does not answer does not hold the window.
    CZELCEFView *view = activeView();
    // Alone means at most one frame is open, or a close reason is set, as when the whole browser
    // closes.
    const bool alone = m_frames.openFrameCount() <= 1 || m_app.session().CloseReason != 0;
    if (m_ordinal == 0 && alone)
        closeSiteLogCompanion();
    if (m_ordinal == 0 && alone && !m_config.Browser.ExitPage.empty() && view
        && view->hasBrowser()) {
        // The first close is refused. Load end or the timer, whichever comes first, closes again;
        // a later call finds the window gone or closes it a second time through the m_closing
        // branch.
        event->ignore();
        QPointer<CMainFrame> self(this);
        auto closeNow = [self] {
            if (self)
                self->close();
        };
        connect(view, &CZELCEFView::mainFrameLoadEnded, this, closeNow, Qt::QueuedConnection);
        QTimer::singleShot(kExitPageMilliseconds, this, closeNow);
        view->setSkipNextCheck(false);
        view->Navigate(m_config.Browser.ExitPage);
        return;
    }
    finishClose();
    event->accept();
}

void CMainFrame::finishClose()
{
    // Stops the timer and leaves the registry and the event filter, so a frame being deleted no
    // longer counts or sees events.
    if (m_frameTimer)
        m_frameTimer->stop();
    if (m_counted) {
        m_counted = false;
        m_frames.remove(this);
    }
    qApp->removeEventFilter(this);
}

void CMainFrame::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The window-manager hints need the native window, which exists once the window is shown.
    applyWindowManagerHints(this, m_policy);
}

// --- commands --------------------------------------------------------------------------------

void CMainFrame::zoomNormal()
{
    OnCommand(CommandId::ZoomNormal);
}

void CMainFrame::zoomIn()
{
    OnCommand(CommandId::ZoomIn);
}

void CMainFrame::zoomOut()
{
    OnCommand(CommandId::ZoomOut);
}

void CMainFrame::toggleTheaterMode()
{
    if (!m_config.Browser.EnableTheaterMode)
        return;
    if (!m_theaterMode) {
        // The normal geometry is saved, and fixed-size limits are lifted so full screen can grow
        // the window.
        m_savedWindowRect = geometry();
        m_theaterMode = true;
        if (!m_policy.resizable) {
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        applyWindowFlags();
        showBarsForTheaterMode();
        if (QScreen *screen = QGuiApplication::primaryScreen())
            setGeometry(screen->geometry());
        showFullScreen();
    } else {
        m_theaterMode = false;
        applyWindowFlags();
        showBarsForTheaterMode();
        showNormal();
        // Restores the saved geometry. A non-resizable window is fixed to it again, and a kiosk
        // window returns to full screen.
        setGeometry(m_savedWindowRect);
        if (!m_policy.resizable && !m_policy.kioskMode)
            setFixedSize(m_savedWindowRect.size());
        if (m_policy.kioskMode)
            showFullScreen();
    }
    applyWindowManagerHints(this, m_policy);
}

void CMainFrame::newTabCommand()
{
    if (!m_tabHost)
        return;
    // decideOpen weighs the current tab count, so a configured tab limit can refuse the new tab.
    OpenRequest request { OpenKind::NewTabCommand, m_tabHost->tabCount() };
    if (!decideOpen(m_config, request).allowed())
        return;
    // The IE tab's own New Tab opens an IE tab at TabHomePage, even an empty one; a Chromium
    // tab's a Chromium tab at TabHomePage, else HomePage.
    const BrowserTab *tab = activeTab();
    if (tab && tab->isIETab()) {
        m_tabHost->openIETab(QString::fromStdString(m_config.Browser.TabHomePage));
    } else {
        const std::string &home = m_config.Browser.TabHomePage.empty()
            ? m_config.Browser.HomePage
            : m_config.Browser.TabHomePage;
        m_tabHost->openChromiumTab(QString::fromStdString(home));
    }
    focusAddressBox();
}

void CMainFrame::showAbout()
{
    // Without a message presenter, as in tests, no dialog is shown.
    if (!messagePresenterInstalled())
        return; // no display to show it on
    AboutDialog about(this);
    about.exec();
}

QMenu *CMainFrame::buildWindowMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("windowMenu"));
    // The main window's and second windows' Disable keys remove entries; other windows keep all.
    const bool mainRules = (m_ordinal == 0 && m_kind == Kind::Main) || m_kind == Kind::Second;
    const bool captioned = m_policy.titleBar && !m_policy.kioskMode && !m_theaterMode;

    if (captioned || !mainRules) {
        // Restore appears only when the window is maximized or full screen.
        if (!(mainRules && !m_policy.maximizeButton) && (isMaximized() || isFullScreen()))
            menu->addAction(QStringLiteral("&Restore"), this, [this] { showNormal(); });
        if (!(mainRules && !m_policy.movable))
            menu->addAction(QStringLiteral("&Move"), this, [this] {
                if (windowHandle())
                    windowHandle()->startSystemMove();
            });
        if (!(mainRules && !m_policy.resizable))
            menu->addAction(QStringLiteral("&Size"), this, [this] {
                // A system resize started from the bottom-right corner.
                if (windowHandle())
                    windowHandle()->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
            });
        if (!(mainRules && !m_policy.minimizeButton) && m_kind != Kind::Viewer)
            menu->addAction(QStringLiteral("Mi&nimize"), this, [this] { showMinimized(); });
        if (!(mainRules && !m_policy.maximizeButton))
            menu->addAction(QStringLiteral("Ma&ximize"), this, [this] { showMaximized(); });
        if (!(mainRules && !m_policy.closeButton)) {
            menu->addSeparator();
            menu->addAction(QStringLiteral("&Close\tAlt+F4"), this, [this] { close(); });
        }
    }
    menu->addSeparator();
    // About always appears. Overrides and Print appear only when their menu texts or settings are
    // configured.
    menu->addAction(
        QString::fromStdString(m_config.MenuItems.HelpAbout), this, &CMainFrame::showAbout);
    if (!m_config.MenuItems.Overrides.empty())
        menu->addAction(QString::fromStdString(m_config.MenuItems.Overrides), this,
            &CMainFrame::overrideCommand);
    if (m_config.Printer.AddSystemMenuPrint) {
        menu->addSeparator();
        // Printing from this menu serves IE tabs only; a Chromium tab ignores it.
        menu->addAction(QString::fromStdString(m_config.MenuItems.FilePrint), this,
            [this] { OnCommand(CommandId::SystemPrint); });
    }
    return menu;
}

void CMainFrame::showWindowMenu()
{
    QMenu *menu = buildWindowMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Pops up at the window's top-left corner and deletes itself when closed.
    menu->popup(mapToGlobal(QPoint(0, 0)));
}

bool CMainFrame::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Only wheel, key and mouse-press events are examined, and only for widgets inside this
    // window; everything else passes through.
    if (type != QEvent::Wheel && type != QEvent::KeyPress && type != QEvent::ShortcutOverride
        && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        // Left clicks are noted for focus tracking and still reach the widget.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            recordClickFocus();
        return false;
    }
    if (type == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier))
            return false;
        // Ours, not the engine's: the view keeps its own zoom level.
        if (wheel->angleDelta().y() <= 0)
            zoomOut();
        else
            zoomIn();
        return true;
    }
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Space && (key->modifiers() & Qt::AltModifier)) {
        // Accepting ShortcutOverride keeps Alt+Space from being taken as a shortcut, so the key
        // press arrives and opens the window menu.
        if (type == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        showWindowMenu();
        return true;
    }
    // Any other key goes to the accelerator table, whose result decides whether the widget sees
    // it.
    return handleAccelerator(widget, key);
}

} // namespace zel
