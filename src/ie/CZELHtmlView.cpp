// SPDX-License-Identifier: GPL-3.0-or-later
#include "ie/CZELHtmlView.h"

#include "access/FilterList.h"
#include "access/HistoryLog.h"
#include "access/PageRules.h"
#include "chromium/PageCommandBridge.h"
#include "config/Configuration.h"
#include "dialogs/MessageBoxes.h"
#include "ie/IeEngine.h"
#include "ie/IeViewHost.h"
#include "ie/IsbnHighlighter.h"
#include "platform/MessageBus.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "rules/ExternalCommands.h"
#include "rules/IeRules.h"
#include "rules/PageCommands.h"
#include "rules/PopupPolicy.h"
#include "tabs/contract/TabEffects.h"
#include "tabs/contract/TabKeys.h"

#include <QDir>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace zel {

namespace {

// The selection a Mark Site record carries at most.
constexpr qsizetype kMarkSiteContent = 40960;

QString originOf(const QUrl &url)
{
    return url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded) + QLatin1Char(':')
        + QString::number(url.port());
}

} // namespace

CZELHtmlView::CZELHtmlView(
    IeEngine &engine, IeSession session, IeTabHost *tabHost, IeWindow *window, QWidget *parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_config(engine.config())
    , m_session(std::move(session))
    , m_tabHost(tabHost)
    , m_window(window)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setFocusPolicy(Qt::StrongFocus);
    m_access.Engine = BrowserEngine::IE;

    // The control is the engine widget; as focus proxy it receives the keyboard focus that is
    // given to the view.
    m_control = new IeControl(engine, this);
    layout->addWidget(m_control);
    setFocusProxy(m_control);

    // The initial update.
    if (m_config.Browser.DefaultZoomLevel != -1) {
        // Only a level other than -1 is stored and applied here; -1 leaves both the stored percent
        // and the control's zoom as they are.
        m_zoomPercent = m_config.Browser.DefaultZoomLevel;
        m_control->setOpticalZoom(m_zoomPercent);
    }
    m_noScrollBars = m_config.Browser.DisableScrollBars;
    m_control->page()->settings()->setAttribute(
        QWebEngineSettings::ShowScrollBars, !m_noScrollBars);
    // None turns off every context menu of the browser widget, Engine keeps the engine's own, and
    // Custom routes each request to showContextMenu.
    switch (ieContextMenuKind(m_config)) {
    case IeContextMenuKind::None:
        m_control->browser()->setContextMenuPolicy(Qt::NoContextMenu);
        break;
    case IeContextMenuKind::Engine:
        break;
    case IeContextMenuKind::Custom:
        m_control->browser()->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_control->browser(), &QWidget::customContextMenuRequested, this,
            &CZELHtmlView::showContextMenu);
        break;
    }

    // The engine's questions are answered at once.
    connect(m_control, &IeControl::beforeNavigate, this, &CZELHtmlView::onBeforeNavigate,
        Qt::DirectConnection);
    // With direct connections the handler runs inside the control's signal, so the fields it
    // writes into the event, such as Cancel and Target, are set before the emit returns.
    connect(
        m_control, &IeControl::newWindow, this, &CZELHtmlView::onNewWindow, Qt::DirectConnection);
    connect(m_control, &IeControl::documentComplete, this, &CZELHtmlView::onDocumentComplete);
    connect(m_control, &IeControl::titleChange, this, &CZELHtmlView::onTitleChange);
    connect(m_control, &IeControl::commandStateChange, this, &CZELHtmlView::onCommandStateChange);
    connect(m_control, &IeControl::progressChange, this, &CZELHtmlView::onProgressChange);
    connect(m_control, &IeControl::statusTextChange, this, [this](const QString &text) {
        if (m_window)
            m_window->tabStatusText(this, text);
    });
    connect(m_control, &IeControl::navigateComplete, this, [this] {
        if (m_window)
            m_window->tabAddressChanged(this);
    });
    // One lambda serves both download signals, since the window only needs to refresh the tab's
    // state.
    auto stateChanged = [this] {
        if (m_window)
            m_window->tabStateChanged(this);
    };
    connect(m_control, &IeControl::downloadBegin, this, stateChanged);
    connect(m_control, &IeControl::downloadComplete, this, stateChanged);
    connect(m_control, &IeControl::windowClosing, this, [this](bool childWindow) {
        // Only a window a script opened is closed by its script.
        if (childWindow && m_window)
            m_window->closeWindow();
    });
    connect(m_control, &IeControl::windowSetLeft, this, [this](int v) {
        if (m_window)
            m_window->setWindowLeft(v);
    });
    connect(m_control, &IeControl::windowSetTop, this, [this](int v) {
        if (m_window)
            m_window->setWindowTop(v);
    });
    // Sizes a page sets go through onWindowSize, which rescales them with the current zoom; left
    // and top pass on unchanged.
    connect(m_control, &IeControl::windowSetWidth, this, [this](int v) { onWindowSize(v, true); });
    connect(
        m_control, &IeControl::windowSetHeight, this, [this](int v) { onWindowSize(v, false); });
    connect(m_control, &IeControl::fullScreenChange, this, [this](bool on) {
        if (m_window)
            m_window->setFullScreen(on);
    });
    // The engine waits in its question for the chosen files: the message comes after it.
    connect(
        m_control, &IeControl::fileDialogRefused, this,
        [this] {
            // An empty file name shows no message at all; when the dialog session callback is
            // absent, a default session is passed.
            if (!m_config.Files.DisableFileDialogFile.empty())
                runHtmlMessageDialog(this, m_config, m_config.Files.DisableFileDialogFile, true, {},
                    false, m_session.dialogSession ? m_session.dialogSession() : DialogSession {});
        },
        Qt::QueuedConnection);

    // Widgets already in the browser are watched now; later children are picked up through
    // ChildAdded in eventFilter.
    watchKeys(m_control->browser());
    for (QObject *child : m_control->browser()->children())
        watchKeys(child);
    installExternal();
}

CZELHtmlView::~CZELHtmlView() = default;

std::string CZELHtmlView::title() const
{
    return m_control->locationName().toStdString();
}

std::string CZELHtmlView::currentAddress() const
{
    return m_control->locationUrl().toString().toStdString();
}

// --- operations ------------------------------------------------------------------------------

void CZELHtmlView::Navigate(const std::string &address)
{
    // fromUserInput turns typed text such as "example.com" into a full URL before any decision
    // sees it.
    const QUrl url = QUrl::fromUserInput(QString::fromStdString(address));
    // The engine shows a "view-source:" address as the one inside it and asks about that one
    // only: the whole text passes the decision first, as it was asked for.
    if (EngineUnwrapsAddress(url.toString(QUrl::FullyEncoded).toStdString())) {
        IeBeforeNavigate whole;
        whole.Url = url;
        // The handler that answers the control's own questions runs here, so m_access and
        // m_allowedOrigin change as for any navigation.
        onBeforeNavigate(&whole);
        if (whole.Cancel)
            return;
    }
    // Only text that passed the decision, or needs no unwrapping, reaches the control.
    m_control->Navigate2(url);
}

void CZELHtmlView::GoHome()
{
    // With HomeButtonClose the Home command closes the window and navigates nowhere; a view
    // without a window then does nothing.
    if (m_config.Browser.HomeButtonClose) {
        if (m_window)
            m_window->closeWindow();
        return;
    }
    // An empty Home button setting makes the command do nothing.
    if (m_config.Buttons.Home.empty())
        return;
    // ViewHomePage, which second windows receive, wins over the configured home page; with both
    // empty the control's own home is loaded.
    const std::string address = ViewHomePage.empty() ? m_config.Browser.HomePage : ViewHomePage;
    if (!address.empty())
        Navigate(address);
    else
        m_control->GoHome();
}

void CZELHtmlView::SetZoomPercent(int percent)
{
    // The stored percent is what onDocumentComplete reapplies on the first completed document, and
    // what onWindowSize scales a page's sizes with.
    m_zoomPercent = percent;
    m_control->setOpticalZoom(percent);
    if (m_window)
        m_window->tabStateChanged(this);
}

QWebEnginePage *CZELHtmlView::tabPage() const
{
    return m_control->page();
}

void CZELHtmlView::goBack()
{
    m_control->GoBack();
}

void CZELHtmlView::goForward()
{
    m_control->GoForward();
}

void CZELHtmlView::stopLoad()
{
    m_control->Stop();
}

void CZELHtmlView::reloadPage()
{
    m_control->Refresh();
}

void CZELHtmlView::scrollPage(bool up)
{
    m_control->runScript(QString::fromStdString(ieScrollScript(m_config, up)));
}

void CZELHtmlView::editCommand(int id)
{
    // Any id that is neither Cut nor Copy runs Paste.
    m_control->exec(id == CommandId::Cut ? IeControl::Command::Cut
            : id == CommandId::Copy      ? IeControl::Command::Copy
                                         : IeControl::Command::Paste);
}

void CZELHtmlView::zoomCommand(int id)
{
    // ieZoomPercentAfter derives the next percent from the current one; SetZoomPercent then stores
    // it, applies it and refreshes the window.
    SetZoomPercent(ieZoomPercentAfter(id, m_zoomPercent));
}

bool CZELHtmlView::engineCommand(int id)
{
    switch (id) {
    case CommandId::NewWindow: {
        // The page on show asks for a window of its own address, decided as a page's request.
        IeNewWindow event;
        // The synthesized request goes through onNewWindow like a page's; only the second-window
        // route returns it with a Target, which is then navigated to the address; the other routes
        // act inside onNewWindow.
        event.Url = m_control->locationUrl();
        event.Flags = NWMF_USERINITED;
        onNewWindow(&event);
        if (event.Target)
            event.Target->Navigate2(event.Url);
        // true means the command was handled here, Properties included although it does nothing;
        // false leaves the command to the caller.
        return true;
    }
    case CommandId::Properties:
        // The engine has no properties sheet of a page; the command stays disabled.
        return true;
    default:
        return false;
    }
}

std::optional<CommandState> CZELHtmlView::engineCommandState(int id) const
{
    // Only Properties has a state of this engine's own; std::nullopt leaves every other command's
    // state to the caller.
    if (id != CommandId::Properties)
        return std::nullopt;
    CommandState state;
    state.Enabled = false;
    return state;
}

TabCloseResult CZELHtmlView::requestClose()
{
    // By identity: the index the tab had when it was last made active may be out of date.
    if (m_tabHost && m_tabHost->closeHtmlViewTab(this))
        return TabCloseResult::Closed;
    return TabCloseResult::Refused;
}

void CZELHtmlView::findCommand()
{
    // One find dialog per view; a second command brings it forward.
    if (m_findDialog) {
        m_findDialog->raise();
        m_findDialog->activateWindow();
        return;
    }
    m_findDialog = new FindDialog(this);
    connect(m_findDialog, &FindDialog::findNext, this,
        [this](const QString &text, bool down, bool matchCase) {
            m_finder.findNext(m_control->page(), text, down, matchCase);
        });
    // Closing the dialog ends the search on the page.
    connect(m_findDialog, &FindDialog::closed, this, [this] { m_finder.stop(m_control->page()); });
    m_findDialog->show();
}

void CZELHtmlView::saveCommand()
{
    // As in a Chromium tab: the page on show is downloaded, through the same decision as every
    // download ([Security] DisableFileDownload, the download folder); no file dialog opens.
    const QUrl address = m_control->locationUrl();
    // With no page loaded the address is empty and nothing is downloaded.
    if (!address.isEmpty())
        m_control->page()->download(address);
}

std::string CZELHtmlView::markSiteContent() const
{
    // left counts UTF-16 units: a selection of 50000 units is cut to its first 40960.
    return m_control->selectedText().left(kMarkSiteContent).toStdString();
}

// --- the access decision ---------------------------------------------------------------------

AccessContext CZELHtmlView::accessContext(const CFileAccess &files) const
{
    AccessContext context { m_config, files, m_session.history };
    // A view without a suspension callback treats the URL filter as active.
    context.UrlFilterSuspended = m_session.urlFilterSuspended && m_session.urlFilterSuspended();
    return context;
}

void CZELHtmlView::onBeforeNavigate(IeBeforeNavigate *event)
{
    // Engine and frame ordinal are written into m_access before each decision, because the view
    // state the decision returns replaces m_access whole.
    m_access.Engine = BrowserEngine::IE;
    m_access.FrameOrdinal = m_window ? m_window->frameOrdinal() : 0;
    // Without a fileAccess callback, a file access is built from the configuration and the history
    // log directly.
    const CFileAccess files = m_session.fileAccess ? m_session.fileAccess(m_session.history)
                                                   : CFileAccess(m_config, m_session.history);
    NavigationRequest request;
    // The control reports an empty address for a navigation without one.
    request.Url = event->Url.isEmpty() ? std::string()
                                       : event->Url.toString(QUrl::FullyEncoded).toStdString();
    request.IsMainFrame = event->MainFrame;
    const AccessDecision decision = CheckNavigation(accessContext(files), m_access, request);
    m_access = decision.View;
    // Cancel tells the control to drop the navigation; only a refused main-frame navigation emits
    // mainFrameNavigationRefused.
    event->Cancel = decision.cancelled();
    if (event->Cancel && event->MainFrame)
        Q_EMIT mainFrameNavigationRefused();
    // A page the URL list denied and [Security] AllowBrowseOnDeny shows has not come through
    // it: no page commands.
    if (!event->Cancel && event->MainFrame)
        m_allowedOrigin
            = decision.DecidedBy == AccessTest::CheckURLAccess ? QString() : originOf(event->Url);
    // Subframe navigations leave m_allowedOrigin as it is; the decision's effects go to
    // runAccessEffectsLater instead of running inside the control's question.
    runAccessEffectsLater(*this, decision.Effects);
    if (m_window)
        m_window->tabStateChanged(this);
}

void CZELHtmlView::showMessagePage(const std::string &source, const std::string &urlText)
{
    runHtmlMessageDialog(this, m_config, source, true, urlText, false,
        m_session.dialogSession ? m_session.dialogSession() : DialogSession {});
}

void CZELHtmlView::openInOtherEngine(const std::string &url)
{
    // The URL opens in a Chromium tab only when there is a tab host, but the address field is
    // focused either way.
    if (m_tabHost)
        m_tabHost->openChromiumTabAt(QString::fromStdString(url));
    if (m_window)
        m_window->focusAddressField();
}

void CZELHtmlView::showPdf(const std::string &url, bool)
{
    // The IE view only ever hands PDF addresses to the external viewer.
    showPdfInViewer(url);
}

void CZELHtmlView::closeDeniedPage(bool)
{
    // Loading stops first; with a tab host only this tab closes, and without one the whole window
    // does.
    m_control->Stop();
    if (m_tabHost)
        m_tabHost->closeDeniedHtmlView(this);
    else if (m_window)
        m_window->closeWindow();
}

// --- window.external ---------------------------------------------------------------------------

void CZELHtmlView::installExternal()
{
    if (!m_config.Java.EnableExternalJava)
        return; // the engine's own window.external stays
    PageCommandPublishing publishing;
    publishing.Names = publishedIEPageCommandNames(m_config);
    publishing.OnExternal = true;
    // GetActivity returns its value, unless an earlier key has its name.
    const std::string &get = pageCommandName(m_config, PageCommand::GetActivity);
    if (!get.empty()
        && ieDispatchId(m_config, get) == pageCommandInfo(PageCommand::GetActivity).IeId)
        publishing.ReturningName = get;
    PageCommandBridge *bridge = installPageCommands(m_control->page(), publishing,
        [this](const std::string &name, const std::vector<PageArgument> &arguments) {
            onPageCommand(name, arguments);
        });
    // A page that did not come through the access decision, or a session without an activity
    // countdown, reads 0.
    if (bridge && !publishing.ReturningName.empty()) {
        bridge->setAnswerSource([this] {
            if (!pageCommandsAllowed() || !m_session.activityCountdown)
                return 0;
            return static_cast<int>(ieActivityValue(m_session.activityCountdown()));
        });
    }
}

bool CZELHtmlView::pageCommandsAllowed() const
{
    // An empty origin, recorded when the URL list itself decided, keeps commands off; so does a
    // later location with another scheme, host or port.
    return !m_allowedOrigin.isEmpty() && originOf(m_control->locationUrl()) == m_allowedOrigin;
}

void CZELHtmlView::onPageCommand(
    const std::string &name, const std::vector<PageArgument> &arguments)
{
    if (!m_config.Java.EnableExternalJava)
        return;
    const PageCommandDecision decision = decideIEPageCommand(m_config, name, arguments);
    // pageCommandRuns weighs the decision together with whether the page is allowed; a refused
    // call does nothing further.
    if (!pageCommandRuns(pageCommandsAllowed(), decision))
        return;
    // The call arrives from the engine's channel; windows may close and dialogs run only once
    // it has returned.
    QTimer::singleShot(0, this, [this, action = decision.Action] {
        if (PageCommandHost *host = m_session.pageCommands ? m_session.pageCommands() : nullptr)
            host->runPageCommand(this, action);
    });
}

// --- control events --------------------------------------------------------------------------

void CZELHtmlView::onNewWindow(IeNewWindow *event)
{
    PopupContext context;
    // A missing callback counts as not blocking unrequested windows, and a view without a window
    // counts no open second windows.
    context.BlockUnrequested = m_session.unrequestedBlocked && m_session.unrequestedBlocked();
    context.OpenSecondWindows = m_window ? m_window->secondWindowCount() : 0;
    IENewWindowRequest request;
    request.Url = event->Url.toString(QUrl::FullyEncoded).toStdString();
    request.Flags = event->Flags;
    // RequestedFlag and ShiftHeldFlag come from the Shift tracking in eventFilter.
    request.Signal.Requested = RequestedFlag;
    request.Signal.ShiftHeld = ShiftHeldFlag;
    const PopupDecision decision = decideIENewWindow(m_config, context, request);
    // Clearing RequestedFlag here stops it from counting for a later request until Shift is
    // pressed again.
    if (decision.ClearRequested)
        RequestedFlag = false;
    // A refused address ends the request, and the event keeps no Target.
    if (decision.CheckAccess && !checkPopupAddress(request.Url))
        return;

    // Everything but the new window itself happens once the engine's request is answered.
    const QUrl url = event->Url;
    switch (decision.Route) {
    case PopupRoute::Refused:
    case PopupRoute::Tab: // a Chromium route only
        return;
    case PopupRoute::Blocked:
        if (m_window)
            m_window->onPopupBlocked();
        return;
    case PopupRoute::ParentView:
        // The pop-up's address loads in this view once the handler has returned.
        QTimer::singleShot(0, this, [this, url] { m_control->Navigate2(url); });
        return;
    case PopupRoute::IETab:
        QTimer::singleShot(0, this, [this, url] {
            if (m_tabHost)
                m_tabHost->openIEPopupTab(url.toString());
        });
        return;
    case PopupRoute::SecondWindow:
        // Runs at once, unlike the other routes: the new view has to be the event's Target before
        // the handler returns.
        openIESecondWindow(event);
        return;
    }
}

void CZELHtmlView::openIESecondWindow(IeNewWindow *event)
{
    CZELHtmlView *view = m_window ? m_window->openIESecondWindow(this, event->Requested) : nullptr;
    // No window, or a new frame without an IE view, leaves the event without a Target.
    if (!view)
        return;
    const std::string url = event->Url.toString(QUrl::FullyEncoded).toStdString();
    const auto initListAllows = [this](const std::string &address) {
        // The init list is checked with a file access that is built without the history log.
        const CFileAccess files
            = m_session.fileAccess ? m_session.fileAccess(nullptr) : CFileAccess(m_config, nullptr);
        return files.CheckFilterList(NewWindowInitList, m_config.Files.NewWindowInitFile, address)
            == FilterAllow;
    };
    // Depending on the configuration, the URL and the init list, the new view first loads
    // "About:Blank", which onDocumentComplete matches in any letter case as a first load.
    if (ieNewWindowShowsBlankPage(m_config, url, initListAllows))
        view->Navigate("About:Blank");
    // Target hands the new view's control back to the engine that asked for the window.
    event->Target = view->control();
    if (!m_config.Files.NewWindowScript.empty()) {
        LaunchOptions options;
        options.useShell = m_config.Browser.ShellExecuteScripts;
        // The script runs with no arguments, through the shell when ShellExecuteScripts is set.
        LaunchProgram(m_config.Files.NewWindowScript, std::string(), options);
    }
}

bool CZELHtmlView::checkPopupAddress(const std::string &url)
{
    m_access.FrameOrdinal = m_window ? m_window->frameOrdinal() : 0;
    const CFileAccess files = m_session.fileAccess ? m_session.fileAccess(m_session.history)
                                                   : CFileAccess(m_config, m_session.history);
    NavigationRequest request;
    request.Url = url;
    // The address under test is the pop-up's; the page on show here stays this view's.
    const AccessViewState shown = m_access;
    const AccessDecision decision = CheckNavigation(accessContext(files), m_access, request);
    m_access = decision.View;
    // Only the pop-up's address is tested: the navigation address and navigating flag are put back
    // so that they still describe the page on show, while the rest of the decision's view state is
    // kept.
    m_access.NavigationAddress = shown.NavigationAddress;
    m_access.NavigatingFlag = shown.NavigatingFlag;
    // popupEffects filters the decision's effects before they are run for a pop-up.
    runAccessEffectsLater(*this, popupEffects(decision.Effects));
    return !decision.cancelled();
}

void CZELHtmlView::onDocumentComplete(const QUrl &url)
{
    // Until a document has completed, the stored zoom is reapplied and the window refreshed; an
    // "about:blank" document in any letter case then returns at once, leaving HasLoadedFlag false,
    // so the next document still counts as the first.
    if (!m_access.HasLoadedFlag) {
        m_control->setOpticalZoom(m_zoomPercent);
        if (m_window) {
            m_window->tabStateChanged(this);
            m_window->tabAddressChanged(this);
        }
        if (platform::toLowerAscii(url.toString().toStdString()) == "about:blank")
            return;
    }
    // loadedBefore tells the tab host whether this load is the view's first completed one.
    const bool loadedBefore = m_access.HasLoadedFlag;
    m_access.NavigatingFlag = false;
    m_access.HasLoadedFlag = true;
    if (m_tabHost) {
        m_tabHost->htmlViewLoadEnded(this, loadedBefore);
        m_tabHost->htmlViewTitleChanged(this, m_control->locationName());
    }
    if (m_window) {
        m_window->tabAddressChanged(this);
        // -1 makes the window's progress 100, which ends the bar.
        m_window->htmlViewProgress(this, -1);
        m_window->tabStateChanged(this);
    }
    if (m_config.HighLight.EnableHighLight) {
        // The highlighter is made once per view, on the first completed document with highlighting
        // on, and then runs on every completed document.
        if (!m_isbnHighlighter) {
            m_isbnHighlighter = new IsbnHighlighter(m_config, this);
            // The window's status icon shows a run under way.
            connect(m_isbnHighlighter, &IsbnHighlighter::busyChanged, this, [this](bool busy) {
                if (m_window)
                    m_window->htmlViewHighlighting(this, busy);
            });
        }
        m_isbnHighlighter->HighlightIsbns(m_control->page());
    }
    if (documentCompleteHook)
        documentCompleteHook(this);
    Q_EMIT documentCompleted(url);
}

void CZELHtmlView::onTitleChange(const QString &title)
{
    // The caption is refreshed for every title; the topmost state is decided from the title only
    // with CheckAlwaysOnTop.
    if (m_window)
        m_window->tabCaptionChanged(this);
    if (!m_config.Browser.CheckAlwaysOnTop)
        return;
    const CFileAccess files = m_session.fileAccess ? m_session.fileAccess(m_session.history)
                                                   : CFileAccess(m_config, m_session.history);
    const bool onTop = DecideOnTop(accessContext(files), title.toStdString());
    if (m_window)
        m_window->setTopmost(onTop);
}

void CZELHtmlView::onCommandStateChange(int command, bool enabled)
{
    // Forward is kept in m_canGoForward and back in m_access, where the access decision sees it;
    // any other command returns without refreshing the window.
    if (command == IeControl::CommandNavigateForward)
        m_canGoForward = enabled;
    else if (command == IeControl::CommandNavigateBack)
        m_access.CanGoBackFlag = enabled;
    else
        return;
    if (m_window)
        m_window->tabStateChanged(this);
}

void CZELHtmlView::onProgressChange(int progress, int maximum)
{
    if (m_window)
        m_window->htmlViewProgress(this, ieProgressPercent(progress, maximum));
}

void CZELHtmlView::onWindowSize(int value, bool width)
{
    if (!m_window)
        return;
    // Page sizes are rescaled with the current zoom, as openIESecondWindow does with a new
    // window's requested size.
    const int size = ieRequestedWindowSize(m_config, value, m_zoomPercent);
    if (width)
        m_window->setContentWidth(size);
    else
        m_window->setContentHeight(size);
}

// --- context menu ----------------------------------------------------------------------------

void CZELHtmlView::showContextMenu(const QPoint &position)
{
    const std::vector<IeContextMenuItem> items = ieContextMenu(m_config);
    if (items.empty())
        return; // the engine's own menu stays suppressed
    const QWebEngineContextMenuRequest *request = m_control->browser()->lastContextMenuRequest();
    // Without a recorded request the link and the media are empty, which disables every link and
    // picture command.
    const QUrl link = request ? request->linkUrl() : QUrl();
    const QUrl media = request ? request->mediaUrl() : QUrl();
    auto *menu = new QMenu(this);
    // The menu deletes itself once closed, so each request builds a new one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const IeContextMenuItem &item : items) {
        const QString label = QString::fromStdString(item.label);
        switch (item.command) {
        case IeMenuCommand::Separator:
            menu->addSeparator();
            continue;
        case IeMenuCommand::EncodingMenu:
            // The engine picks the encoding itself and offers no list to choose from.
            menu->addMenu(label)->setEnabled(false);
            continue;
        default:
            break;
        }
        QAction *action = menu->addAction(label);
        const int command = item.command;
        action->setEnabled(contextCommandEnabled(command, link, media));
        // link and media are captured by value, so an action works on the targets of the request
        // that opened the menu.
        connect(action, &QAction::triggered, this,
            [this, command, link, media] { runContextCommand(command, link, media); });
    }
    menu->popup(m_control->browser()->mapToGlobal(position));
}

bool CZELHtmlView::contextCommandEnabled(int command, const QUrl &link, const QUrl &media) const
{
    switch (command) {
    case IeMenuCommand::Back:
        return m_access.CanGoBackFlag;
    case IeMenuCommand::Forward:
        return m_canGoForward;
    case IeMenuCommand::OpenLink:
    case IeMenuCommand::OpenLinkTab:
    case IeMenuCommand::OpenLinkNew:
    case IeMenuCommand::SaveTarget:
    case IeMenuCommand::CopyShortcut:
        return link.isValid() && !link.isEmpty();
    case IeMenuCommand::ShowPicture:
    case IeMenuCommand::SavePicture:
        return media.isValid() && !media.isEmpty();
    // Nothing here prints a link's target, sets a desktop background or shows page properties.
    case IeMenuCommand::PrintTarget:
    case IeMenuCommand::SetWallPaper:
    case IeMenuCommand::SetDeskTopItem:
    case IeMenuCommand::Properties:
        return false;
    default:
        // Commands not listed, cut, copy, paste, print and refresh among them, are enabled.
        return true;
    }
}

void CZELHtmlView::runContextCommand(int command, const QUrl &link, const QUrl &media)
{
    QWebEnginePage *page = m_control->page();
    switch (command) {
    case IeMenuCommand::Back:
        m_control->GoBack();
        break;
    case IeMenuCommand::Forward:
        m_control->GoForward();
        break;
    // Every address goes through the access decision of the tab that loads it.
    case IeMenuCommand::OpenLink:
        m_control->Navigate2(link);
        break;
    case IeMenuCommand::OpenLinkTab:
        if (m_tabHost)
            m_tabHost->openIETabAt(link.toString());
        break;
    case IeMenuCommand::OpenLinkNew:
        // This uses the engine's own action on the clicked link, not the captured URL.
        page->triggerAction(QWebEnginePage::OpenLinkInNewWindow);
        break;
    case IeMenuCommand::SaveTarget:
        page->download(link);
        break;
    case IeMenuCommand::ShowPicture:
        m_control->Navigate2(media);
        break;
    case IeMenuCommand::SavePicture:
        page->download(media);
        break;
    case IeMenuCommand::Cut:
        m_control->exec(IeControl::Command::Cut);
        break;
    case IeMenuCommand::Copy:
        m_control->exec(IeControl::Command::Copy);
        break;
    case IeMenuCommand::CopyShortcut:
        page->triggerAction(QWebEnginePage::CopyLinkToClipboard);
        break;
    case IeMenuCommand::Paste:
        m_control->exec(IeControl::Command::Paste);
        break;
    case IeMenuCommand::Print:
        m_control->exec(IeControl::Command::Print);
        break;
    case IeMenuCommand::Refresh:
        m_control->Refresh();
        break;
    default:
        break;
    }
}

// --- keys ------------------------------------------------------------------------------------

void CZELHtmlView::watchKeys(QObject *object)
{
    // Removing first keeps a single installation even when an object is watched twice, from the
    // constructor's loop and from ChildAdded.
    object->removeEventFilter(this);
    object->installEventFilter(this);
}

bool CZELHtmlView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    // Only the browser's direct children are watched this way, not deeper descendants.
    case QEvent::ChildAdded:
        // The engine puts its input widget into the browser after the page starts.
        if (watched == m_control->browser())
            watchKeys(static_cast<QChildEvent *>(event)->child());
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Shift) {
            // Shift sets both flags on a press, and a release clears them; Shift itself is never
            // looked up as a command.
            if (event->type() == QEvent::KeyPress) {
                RequestedFlag = true;
                ShiftHeldFlag = true;
            }
            break;
        }
        // Ctrl with plus or minus of the numeric keypad: the window's zoom commands.
        int command = 0;
        const bool keypad = key->modifiers().testFlag(Qt::KeypadModifier);
        if (keypad && key->modifiers().testFlag(Qt::ControlModifier)
            && (key->key() == Qt::Key_Plus || key->key() == Qt::Key_Minus))
            command = key->key() == Qt::Key_Plus ? CommandId::ZoomIn : CommandId::ZoomOut;
        else
            command = keyCommandOfEvent(
                key, KeySource::IEPage, m_config.Browser.MultithreadedMessageLoop);
        // A key that has a command is taken from the page; runCommand defers the command until
        // after the key event.
        if (takePageKey(event, command, [this](int id) {
                if (m_window)
                    m_window->runCommand(id);
            }))
            return true;
        break;
    }
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Shift) {
            RequestedFlag = false;
            ShiftHeldFlag = false;
        }
        break;
    default:
        break;
    }
    // Every other event, and any key takePageKey leaves, goes on through the base filter to the
    // watched object.
    return QWidget::eventFilter(watched, event);
}

} // namespace zel
