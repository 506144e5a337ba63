// SPDX-License-Identifier: GPL-3.0-or-later
#include "chromium/CZELCEFView.h"

#include "access/AccessDecision.h"
#include "access/FilterList.h"
#include "access/HistoryLog.h"
#include "access/LoadError.h"
#include "access/PageRules.h"
#include "chromium/ClientApp.h"
#include "chromium/DownloadHandler.h"
#include "chromium/FindDialog.h"
#include "chromium/PageScriptRunner.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "dialogs/CHtmlDlg.h"
#include "dialogs/COpenFileDlg.h"
#include "dialogs/ExternalPdfViewer.h"
#include "dialogs/HtmlMessageDialog.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/WidgetText.h"
#include "platform/Paths.h"
#include "rules/Commands.h"
#include "rules/ContextMenu.h"
#include "tabs/contract/TabEffects.h"
#include "tabs/contract/TabKeys.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zel {

namespace {

// How many allowed addresses a view remembers: enough for a redirect chain and the pages
// a denied navigation falls back to; older pages come back through the decision again.
constexpr size_t kAllowedAddresses = 32;

QString addressWithoutFragment(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

QString originOf(const QUrl &url)
{
    return url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded) + QLatin1Char(':')
        + QString::number(url.port());
}

// The engine's logarithmic zoom levels; it applies factors between 0.25 and 5 only.
double zoomFactorFor(double level)
{
    return std::clamp(std::pow(1.2, level), 0.25, 5.0);
}

} // namespace

CZELCEFView::CZELCEFView(
    ClientHandler &handler, ViewTabHost *tabHost, ViewWindow *window, QWidget *parent)
    : QWidget(parent)
    , m_handler(handler)
    , m_tabHost(tabHost)
    , m_window(window)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setFocusPolicy(Qt::StrongFocus);

    const CZELConfiguration &config = m_handler.config();
    if (config.Browser.DefaultZoomLevel != -1)
        m_zoomLevel = (config.Browser.DefaultZoomLevel - 100) / 25.0;
}

CZELCEFView::~CZELCEFView()
{
    // The find dialog is a window of its own: whoever is deleting the top-level windows may
    // still hold it in a list, so it goes later, without reporting to this view any more.
    if (m_findDialog) {
        disconnect(m_findDialog, nullptr, this, nullptr);
        m_findDialog->hide();
        m_findDialog->setParent(nullptr);
        m_findDialog->deleteLater();
    }
    // The page must go before the view that shows it; a page inside one of its engine
    // questions goes once the question has returned.
    if (m_browser)
        m_browser->setPage(nullptr);
    if (m_page)
        m_page->release();
    m_page = nullptr;
}

void CZELCEFView::OpenBrowser(const QString &address)
{
    if (m_browser)
        return;
    m_page = m_handler.createPage(this);
    m_browser = new QWebEngineView(this);
    m_browser->setPage(m_page);
    // Focus given to the tab reaches the page (a terminal may have a keyboard and no mouse).
    setFocusProxy(m_browser);
    const CZELConfiguration &config = m_handler.config();
    if (config.Security.DisableContextMenu) {
        m_browser->setContextMenuPolicy(Qt::NoContextMenu);
    } else if (config.Security.UseCustomContextMenu) {
        m_browser->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_browser, &QWidget::customContextMenuRequested, this,
            &CZELCEFView::showCustomContextMenu);
    }
    layout()->addWidget(m_browser);
    watchKeys(m_browser);
    for (QObject *child : m_browser->children())
        watchKeys(child);

    connect(m_page, &QWebEnginePage::loadingChanged, this, &CZELCEFView::onLoadingChanged);
    connect(m_page, &QWebEnginePage::titleChanged, this, &CZELCEFView::onTitleChange);
    connect(m_page, &QWebEnginePage::urlChanged, this, &CZELCEFView::onAddressChange);
    connect(m_page, &QWebEnginePage::linkHovered, this, &CZELCEFView::onStatusMessage);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
        &CZELCEFView::onRenderProcessTerminated);
    connect(m_page, &QWebEnginePage::windowCloseRequested, this,
        [this] { QTimer::singleShot(0, this, [this] { requestClose(); }); });
    connectPrinting();
    connect(m_page, &QWebEnginePage::fullScreenRequested, this,
        [this](QWebEngineFullScreenRequest request) {
            request.accept();
            onFullscreenModeChange(request.toggleOn());
        });

    if (!address.isEmpty())
        loadChecked(QUrl::fromUserInput(address));
    update();
}

void CZELCEFView::loadChecked(const QUrl &url)
{
    // The engine shows a "view-source:" address as the one inside it and asks about that one
    // only: the whole text passes the decision first, as it was asked for.
    if (EngineUnwrapsAddress(url.toString(QUrl::FullyEncoded).toStdString())
        && checkNavigation(url, true, false) == NavigationVerdict::Cancel)
        return;
    m_page->load(url);
}

// --- operations ------------------------------------------------------------------------------

void CZELCEFView::Navigate(const std::string &text)
{
    if (!m_page)
        return;
    const std::string address
        = TypedTextAddress(m_handler.config().Browser.SearchProviderURL, text);
    loadChecked(QUrl::fromUserInput(QString::fromStdString(address)));
    m_browser->setFocus();
}

void CZELCEFView::LoadAddress(const QString &address)
{
    if (m_page)
        loadChecked(QUrl::fromUserInput(address));
}

void CZELCEFView::GoHome()
{
    const CZELConfiguration &config = m_handler.config();
    if (config.Browser.HomeButtonClose) {
        if (m_window)
            m_window->closeBrowser(3);
        return;
    }
    if (config.Buttons.Home.empty())
        return;
    std::string address = ViewHomePage.empty() ? config.Browser.HomePage : ViewHomePage;
    if (!address.empty())
        Navigate(address);
}

void CZELCEFView::SetZoom(double level)
{
    if (!m_page)
        return;
    m_zoomLevel = level;
    applyZoomToEngine();
    m_browser->setFocus();
}

void CZELCEFView::applyZoomToEngine()
{
    if (m_page)
        m_page->setZoomFactor(zoomFactorFor(m_zoomLevel));
}

void CZELCEFView::goBack()
{
    if (!m_page)
        return;
    m_page->triggerAction(QWebEnginePage::Back);
    m_browser->setFocus();
}

void CZELCEFView::goForward()
{
    if (!m_page)
        return;
    m_page->triggerAction(QWebEnginePage::Forward);
    m_browser->setFocus();
}

void CZELCEFView::stopLoad()
{
    if (!m_page)
        return;
    m_page->triggerAction(QWebEnginePage::Stop);
    m_loadingState ^= 1;
    m_browser->setFocus();
}

void CZELCEFView::reloadIgnoringCache()
{
    if (!m_page)
        return;
    m_page->triggerAction(QWebEnginePage::ReloadAndBypassCache);
    m_browser->setFocus();
}

void CZELCEFView::scrollUp()
{
    if (!m_browser || !m_browser->focusProxy())
        return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(m_browser->focusProxy(), &press);
    QApplication::sendEvent(m_browser->focusProxy(), &release);
    m_browser->setFocus();
}

void CZELCEFView::scrollDown()
{
    if (!m_browser || !m_browser->focusProxy())
        return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(m_browser->focusProxy(), &press);
    QApplication::sendEvent(m_browser->focusProxy(), &release);
    m_browser->setFocus();
}

void CZELCEFView::cut()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Cut);
}

void CZELCEFView::copy()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Copy);
}

void CZELCEFView::paste()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Paste);
}

TabCloseResult CZELCEFView::requestClose()
{
    if (!m_tabHost)
        return TabCloseResult::Refused;
    return m_tabHost->closeViewTab(this);
}

void CZELCEFView::closeBrowserAndFrame()
{
    if (!m_page)
        return;
    m_page->triggerAction(QWebEnginePage::Stop);
    if (m_window)
        m_window->closeWindow();
}

bool CZELCEFView::OpenViewerWindow(const QString &address)
{
    if (address.isEmpty())
        return false;
    CZELCEFView *view = m_window ? m_window->openViewerWindow() : nullptr;
    if (!view)
        return false;
    view->showViewerPage(address);
    return true;
}

void CZELCEFView::showViewerPage(const QString &address)
{
    m_zoomLevel = 0;
    m_access.SkipNextCheckFlag = true;
    OpenBrowser(address);
}

// --- the access decision ---------------------------------------------------------------------

AccessContext CZELCEFView::accessContext(const CFileAccess &files) const
{
    const CZELConfiguration &config = m_handler.config();
    AccessContext context { config, files, m_handler.app().historyLog() };
    context.UrlFilterSuspended = m_handler.app().session().UrlFilterSuspended;
    return context;
}

void CZELCEFView::refreshAccessState()
{
    m_access.Engine = BrowserEngine::Chromium;
    m_access.HasBrowser = m_page != nullptr;
    m_access.FrameOrdinal = m_window ? m_window->frameOrdinal() : 0;
    m_access.CanGoBackFlag = m_page && m_page->history()->canGoBack();
}

NavigationVerdict CZELCEFView::checkNavigation(
    const QUrl &url, bool isMainFrame, bool leavesProgram)
{
    refreshAccessState();

    const CFileAccess files = m_handler.app().fileAccess(m_handler.app().historyLog());
    NavigationRequest request;
    request.Url = url.toString(QUrl::FullyEncoded).toStdString();
    request.IsMainFrame = isMainFrame;
    request.LeavesProgram = leavesProgram;
    const AccessDecision decision = CheckNavigation(accessContext(files), m_access, request);
    m_access = decision.View;
    if (isMainFrame && !decision.cancelled() && !leavesProgram) {
        applyPrintRule(request.Url);
        // A page the URL list denied and AllowBrowseOnDeny shows has not come through it.
        rememberAllowedAddress(url, decision.DecidedBy != AccessTest::CheckURLAccess);
    }
    if (isMainFrame && decision.cancelled())
        Q_EMIT mainFrameNavigationRefused();
    runAccessEffectsLater(*this, decision.Effects);
    return decision.Verdict;
}

bool CZELCEFView::checkPopupAddress(const QUrl &url)
{
    refreshAccessState();
    const CFileAccess files = m_handler.app().fileAccess(m_handler.app().historyLog());
    NavigationRequest request;
    request.Url = url.toString(QUrl::FullyEncoded).toStdString();
    // The address under test is the pop-up's; the page on show here stays this view's.
    const std::string shownAddress = m_access.NavigationAddress;
    const AccessDecision decision = CheckNavigation(accessContext(files), m_access, request);
    m_access = decision.View;
    m_access.NavigationAddress = shownAddress;
    runAccessEffectsLater(*this, popupEffects(decision.Effects));
    return !decision.cancelled();
}

void CZELCEFView::rememberAllowedAddress(const QUrl &url, bool listAllowed)
{
    // An address stands in the list of its latest decision only.
    const QString address = addressWithoutFragment(url);
    for (std::deque<QString> *list : { &m_allowedAddresses, &m_shownOnDenyAddresses }) {
        const auto known = std::find(list->begin(), list->end(), address);
        if (known != list->end())
            list->erase(known);
    }
    std::deque<QString> &list = listAllowed ? m_allowedAddresses : m_shownOnDenyAddresses;
    list.push_back(address);
    if (list.size() > kAllowedAddresses)
        list.pop_front();
}

void CZELCEFView::trackAllowedPage(const QUrl &url)
{
    const QString address = addressWithoutFragment(url);
    const auto listed = [&address](const std::deque<QString> &list) {
        return std::find(list.begin(), list.end(), address) != list.end();
    };
    if (listed(m_allowedAddresses))
        m_allowedOrigin = originOf(url);
    else if (listed(m_shownOnDenyAddresses) || originOf(url) != m_allowedOrigin)
        m_allowedOrigin.clear();
    // Otherwise a same-document change of an allowed page: it cannot leave the origin.
}

bool CZELCEFView::pageCommandsAllowed() const
{
    return m_page && !m_allowedOrigin.isEmpty() && originOf(m_page->url()) == m_allowedOrigin;
}

void CZELCEFView::applyPrintRule(const std::string &url)
{
    // The page's address is logged once it is shown; the rule itself must be in place before
    // its document exists.
    const CFileAccess files = m_handler.app().fileAccess(nullptr);
    AccessContext quiet = accessContext(files);
    quiet.History = nullptr;
    const PrintRule rule = DecidePrintRule(quiet, url);
    if (!m_pendingPrintRule)
        m_shownPrintScript = m_printScript;
    m_pendingPrintRule = PendingPrintRule { url };
    installPrintScript(rule.DisablePrint ? QString::fromStdString(rule.Script) : QString());
}

void CZELCEFView::installPrintScript(const QString &source)
{
    // Injected into every frame as it is created, before any script of the page runs.
    static const QString name = QStringLiteral("zel-print-rule");
    m_printScript = source;
    QWebEngineScriptCollection &scripts = m_page->scripts();
    for (const QWebEngineScript &old : scripts.find(name))
        scripts.remove(old);
    if (source.isEmpty())
        return;
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(source);
    scripts.insert(script);
}

void CZELCEFView::commitPrintRule()
{
    const std::string url = m_pendingPrintRule->Url;
    m_pendingPrintRule.reset();
    const CZELConfiguration &config = m_handler.config();
    if (config.Printer.CheckPrinterAccess && m_handler.app().historyLog())
        m_handler.app().historyLog()->WriteHistoryLine(config.Files.HistoryFile, url, "<pa>");
}

void CZELCEFView::dropPendingPrintRule(const QUrl &ended)
{
    // A navigation that never became a page (a download, a hand-over, "204 No Content"): the
    // page on show keeps its own rule and no line is written for the other one. The end of an
    // older load that a newer navigation replaced leaves the newer one's rule alone; but the
    // engine may report that end under the newer navigation's address just as it shows the
    // newer page, so the document on show decides (asked from a script world of the
    // program's own, which the page cannot reach).
    if (!m_pendingPrintRule || !m_page
        || ended.toString(QUrl::FullyEncoded).toStdString() != m_pendingPrintRule->Url)
        return;
    QPointer<CZELCEFView> self(this);
    const std::string pending = m_pendingPrintRule->Url;
    m_page->runJavaScript(QStringLiteral("location.href"), QWebEngineScript::ApplicationWorld,
        [self, pending](const QVariant &shown) {
            // An invalid answer: the page is going away.
            if (!shown.isValid() || !self || !self->m_page || !self->m_pendingPrintRule
                || self->m_pendingPrintRule->Url != pending)
                return;
            if (QUrl(shown.toString()).toString(QUrl::FullyEncoded).toStdString() == pending) {
                self->commitPrintRule();
                return;
            }
            self->m_pendingPrintRule.reset();
            self->installPrintScript(self->m_shownPrintScript);
        });
}

void CZELCEFView::onRenderProcessTerminated(
    QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    if (status == QWebEnginePage::NormalTerminationStatus)
        return;
    const CZELConfiguration &config = m_handler.config();
    const std::string address = m_currentAddress;
    if (const CHistoryLog *history = m_handler.app().historyLog())
        history->WriteHistoryLine(config.Files.HistoryFile,
            "The page's process ended (" + std::to_string(exitCode) + "): " + address, "<e>");
    // Reload once; when the reloaded page dies again at once, the home page instead, so that
    // a page that kills its renderer cannot leave the tab dead or looping.
    const bool again = m_rendererRestart.isValid() && m_rendererRestart.elapsed() < 10000;
    m_rendererRestart.start();
    QPointer<CZELCEFView> self(this);
    QTimer::singleShot(0, this, [self, again] {
        if (!self || !self->m_page)
            return;
        const CZELConfiguration &cfg = self->m_handler.config();
        if (!again && !self->m_currentAddress.empty()) {
            self->m_page->triggerAction(QWebEnginePage::Reload);
            return;
        }
        const std::string home
            = self->ViewHomePage.empty() ? cfg.Browser.HomePage : self->ViewHomePage;
        if (!home.empty())
            self->Navigate(home);
    });
}

void CZELCEFView::showCustomContextMenu(const QPoint &position)
{
    QWebEngineContextMenuRequest *request
        = m_browser ? m_browser->lastContextMenuRequest() : nullptr;
    if (!request)
        return;
    ContextMenuContext context;
    context.misspelled = !request->misspelledWord().isEmpty();
    for (const QString &suggestion : request->spellCheckerSuggestions())
        context.suggestions.push_back(suggestion.toStdString());
    context.canGoBack = m_page->history()->canGoBack();
    context.canGoForward = m_page->history()->canGoForward();
    const auto edit = request->editFlags();
    context.canCut = edit.testFlag(QWebEngineContextMenuRequest::CanCut);
    context.canCopy = edit.testFlag(QWebEngineContextMenuRequest::CanCopy);
    context.canPaste = edit.testFlag(QWebEngineContextMenuRequest::CanPaste);
    context.onLink = !request->linkUrl().isEmpty();
    const auto media = request->mediaType();
    context.onMedia = media == QWebEngineContextMenuRequest::MediaTypeImage
        || media == QWebEngineContextMenuRequest::MediaTypeAudio
        || media == QWebEngineContextMenuRequest::MediaTypeFile;
    context.selectedText = request->selectedText().toStdString();

    const std::vector<ContextMenuItem> items = customContextMenu(m_handler.config(), context);
    if (items.empty())
        return; // nothing to show
    m_menuLink = request->linkUrl();
    m_menuMedia = request->mediaUrl();
    m_menuSelection = request->selectedText();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const ContextMenuItem &item : items) {
        if (item.command == MenuSeparator) {
            menu->addSeparator();
            continue;
        }
        QString label = QString::fromStdString(item.label);
        if (item.command == MenuSearch) {
            // The selection is page text: its "&" is a character, not a mnemonic.
            const qsizetype configured
                = QString::fromStdString(m_handler.config().ContextMenu.Search).size();
            label = label.left(configured) + plainWidgetText(label.mid(configured));
        }
        QAction *action = menu->addAction(label);
        action->setEnabled(item.enabled);
        const int command = item.command;
        connect(
            action, &QAction::triggered, this, [this, command] { runContextMenuCommand(command); });
    }
    menu->popup(m_browser->mapToGlobal(position));
}

void CZELCEFView::runContextMenuCommand(int command)
{
    if (!m_page)
        return;
    if (command >= MenuSpellingFirst && command < MenuNoSuggestions) {
        QWebEngineContextMenuRequest *request = m_browser->lastContextMenuRequest();
        const QStringList suggestions
            = request ? request->spellCheckerSuggestions() : QStringList();
        const int index = command - MenuSpellingFirst;
        if (index < suggestions.size())
            m_page->replaceMisspelledWord(suggestions[index]);
        return;
    }
    switch (command) {
    case MenuBack:
        goBack();
        break;
    case MenuForward:
        goForward();
        break;
    case MenuReload:
        m_page->triggerAction(QWebEnginePage::Reload);
        break;
    case MenuCut:
        cut();
        break;
    case MenuCopy:
        copy();
        break;
    case MenuPaste:
        paste();
        break;
    case MenuPrint:
        onPrintRequested(false);
        break;
    case MenuViewSource:
        m_page->triggerAction(QWebEnginePage::ViewSource);
        break;
    case MenuSaveTarget:
        m_page->download(m_menuLink);
        break;
    case MenuSavePicture:
        m_page->download(m_menuMedia);
        break;
    case MenuSearch:
        m_page->load(QUrl::fromUserInput(QString::fromStdString(SearchAddress(
            m_handler.config().Browser.SearchProviderURL, m_menuSelection.toStdString()))));
        break;
    default:
        break;
    }
}

void CZELCEFView::showMessagePage(const std::string &source, const std::string &urlText)
{
    runHtmlMessageDialog(
        this, m_handler.config(), source, true, urlText, false, m_handler.app().dialogSession());
}

void CZELCEFView::openInOtherEngine(const std::string &url)
{
    if (m_tabHost)
        m_tabHost->openInIETab(QString::fromStdString(url));
}

void CZELCEFView::showPdf(const std::string &url, bool internalViewer)
{
    if (internalViewer)
        OpenViewerWindow(QString::fromStdString(url));
    else
        launchExternalPdfViewer(this, m_handler.config(), m_handler.app().session(),
            m_handler.app().historyLog(), url, true);
}

void CZELCEFView::openDownloadDialog(const std::string &url)
{
    // On the heap: the tab may go while the dialog is open, and the dialog with it.
    QPointer<COpenFileDlg> dialog
        = new COpenFileDlg(QString::fromStdString(m_handler.config().CachePath),
            m_handler.app().downloads() ? m_handler.app().downloads()->desktopOpener()
                                        : DesktopOpener(),
            this);
    dialog->DownloadUrl = QString::fromStdString(url);
    dialog->exec();
    delete dialog.data();
}

void CZELCEFView::saveCommand()
{
    if (m_page && !m_handler.config().Buttons.Save.empty() && !m_currentAddress.empty())
        m_page->download(QUrl(QString::fromStdString(m_currentAddress)));
}

DownloadDecision CZELCEFView::checkDownload(const DownloadRequest &request)
{
    m_access.Engine = BrowserEngine::Chromium;
    m_access.HasBrowser = m_page != nullptr;
    m_access.FrameOrdinal = m_window ? m_window->frameOrdinal() : 0;
    const CFileAccess files = m_handler.app().fileAccess(m_handler.app().historyLog());
    DownloadDecision decision
        = DecideDownload(accessContext(files), m_access, request, platform::documentsFolder());
    m_access = decision.View;
    runAccessEffectsLater(*this, decision.Effects);
    return decision;
}

void CZELCEFView::downloadStatusText(const QString &text)
{
    if (m_window)
        m_window->tabStatusText(this, text);
}

std::string CZELCEFView::downloadTabAddress() const
{
    if (!m_page)
        return {};
    // A tab opened for the download link has shown nothing: the engine's blank page.
    const QUrl url = m_page->url();
    return url.isEmpty() ? std::string("about:blank") : url.toString().toStdString();
}

void CZELCEFView::closeDeniedPage(bool stopLoadFirst)
{
    if (stopLoadFirst && m_page)
        stopLoad();
    if (m_tabHost)
        m_tabHost->closeDeniedView(this);
}

// --- engine events ---------------------------------------------------------------------------

void CZELCEFView::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        refreshLoadingState(true);
        onLoadStart();
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus:
    case QWebEngineLoadingInfo::LoadStoppedStatus: {
        // A load that succeeded is on show even when its end is reported before its address.
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && m_pendingPrintRule
            && info.url().toString(QUrl::FullyEncoded).toStdString() == m_pendingPrintRule->Url)
            commitPrintRule();
        dropPendingPrintRule(info.url());
        if (info.status() != QWebEngineLoadingInfo::LoadSucceededStatus)
            reportLoadError(info);
        // The engine reports HTTP errors in their own domain; a load that succeeded without
        // one is an ordinary page.
        int status = 0;
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
            status = info.errorCode();
        else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
            status = 200;
        refreshLoadingState(false);
        onLoadEnd(status, true);
        break;
    }
    }
}

void CZELCEFView::reportLoadError(const QWebEngineLoadingInfo &info)
{
    // An HTTP status (404, 500) is a page the server sent, not a failed load.
    const auto domain = info.errorDomain();
    if (domain == QWebEngineLoadingInfo::NoErrorDomain
        || domain == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        return;
    // The engine reports Chromium's network error codes, which are negative; should a release
    // hand them over without their sign, they are still the same codes.
    int64_t code = info.errorCode();
    if (code > 0)
        code = -code;
    if (code == 0)
        return;
    // The engine reports failed loads of the main frame only; a failed sub-frame shows the
    // engine's own error inside the frame.
    m_handler.onLoadError(this, code, info.errorString().toStdString(),
        info.url().toString(QUrl::FullyEncoded).toStdString(), true, m_loadStartedBy);
}

void CZELCEFView::onMainFrameNavigationRequest(bool isRedirect)
{
    if (isRedirect)
        return;
    m_loadStartedBy = m_pendingErrorAction;
    m_pendingErrorAction = LoadErrorAction::None;
}

bool CZELCEFView::acceptsErrorPageNavigation(bool isMainFrame) const
{
    return isMainFrame && m_loadStartedBy == LoadErrorAction::BuiltInPage;
}

void CZELCEFView::showLoadErrorAction(LoadErrorAction action, const std::string &address)
{
    // The engine is still inside its report of the failed load.
    QTimer::singleShot(0, this, [this, action, address] {
        if (!m_page)
            return;
        m_pendingErrorAction = action;
        switch (action) {
        case LoadErrorAction::None:
            m_pendingErrorAction = LoadErrorAction::None;
            break;
        case LoadErrorAction::Search:
            Navigate(address);
            break;
        case LoadErrorAction::ErrorPage:
            // A page of the administrator's in a file may read a query ("error.html?u=...").
            m_page->load(!address.empty() && address.front() == '/'
                    ? CHtmlDlg::sourceUrl(address)
                    : QUrl::fromUserInput(QString::fromStdString(address)));
            break;
        case LoadErrorAction::BuiltInPage:
            m_page->load(QUrl(QString::fromStdString(address)));
            break;
        }
    });
}

void CZELCEFView::onLoadStart()
{
    // Scripts still waiting for the page before were meant for that page only.
    if (m_pageScripts)
        m_pageScripts->cancel();
    if (m_typedCredentials)
        m_typedCredentials->LoadStarted = true;
    if (!m_access.HasLoadedFlag && m_page
        && std::abs(m_page->zoomFactor() - zoomFactorFor(m_zoomLevel)) > 1e-9)
        SetZoom(m_zoomLevel);
}

void CZELCEFView::onDocumentReady()
{
    m_access.HasLoadedFlag = true;
}

void CZELCEFView::onLoadEnd(int httpStatus, bool isMainFrame)
{
    if (isMainFrame) {
        if (httpStatus == 200 && m_page && m_handler.config().Security.CheckJavaScriptAccess)
            runJavaScriptListScript();
        m_access.HasLoadedFlag = true;
        // Credentials the load after the dialog did not ask for are not kept for later.
        if (m_typedCredentials && m_typedCredentials->LoadStarted)
            m_typedCredentials.reset();
        // The session timers start with the second load of a view, not its first.
        m_handler.app().notifyPageLoadEnded(m_loadsEnded++ > 0);
        startPageScripts();
        Q_EMIT mainFrameLoadEnded(httpStatus);
    }
}

std::optional<Credentials> CZELCEFView::takeCredentials(
    const std::string &host, const std::string &realm)
{
    if (!m_typedCredentials || m_typedCredentials->Host != host
        || m_typedCredentials->Realm != realm)
        return std::nullopt;
    std::optional<Credentials> typed = std::move(m_typedCredentials->Typed);
    m_typedCredentials.reset();
    return typed;
}

void CZELCEFView::askCredentials(const std::string &host, const std::string &realm)
{
    // Several requests of one page may ask at once; one dialog answers them all.
    if (m_askingCredentials)
        return;
    m_askingCredentials = true;
    QTimer::singleShot(0, this, [this, host, realm] {
        QPointer<CZELCEFView> self(this);
        std::optional<Credentials> typed = runAuthenticationDialog(
            this, m_handler.config(), host, realm, m_handler.app().dialogSession());
        if (!self)
            return;
        m_askingCredentials = false;
        if (!typed || !m_page)
            return;
        m_typedCredentials = TypedCredentials { host, realm, std::move(*typed) };
        m_page->triggerAction(QWebEnginePage::Reload);
    });
}

void CZELCEFView::startPageScripts()
{
    const std::vector<ScriptFile> &scripts = m_handler.config().PageScripts;
    if (scripts.empty() || !m_page)
        return;
    std::vector<PageScriptRun> runs
        = PageScriptsFor(scripts, m_page->url().toString(QUrl::FullyEncoded).toStdString());
    if (runs.empty())
        return;
    if (m_pageScripts)
        m_pageScripts->cancel();
    m_pageScripts = new PageScriptRunner(this, std::move(runs));
    m_pageScripts->start();
}

void CZELCEFView::runJavaScriptListScript()
{
    const CFileAccess files = m_handler.app().fileAccess(m_handler.app().historyLog());
    const std::string url = m_page->url().toString().toLower().toStdString();
    const std::optional<JavaScriptListRule> rule = DecideJavaScriptList(accessContext(files), url);
    if (!rule)
        return;
    if (rule->DebugBox) {
        QPointer<CZELCEFView> self(this);
        showOwnedMessageBox(this, rule->DebugBox->Text, rule->DebugBox->Caption);
        if (!self || !m_page)
            return;
    }
    if (rule->ScriptPath.empty())
        return;
    QFile file(QString::fromStdString(rule->ScriptPath));
    QString script;
    if (file.open(QIODevice::ReadOnly)) // an unreadable file runs an empty script
        script = QString::fromUtf8(file.readAll());
    m_page->runJavaScript(script);
}

void CZELCEFView::onTitleChange(const QString &title)
{
    m_title = title.toStdString();
    if (m_window)
        m_window->tabCaptionChanged(this);
    if (m_tabHost)
        m_tabHost->viewTitleChanged(this, title);
    if (m_handler.config().Browser.CheckAlwaysOnTop)
        checkOnTopList();
}

void CZELCEFView::checkOnTopList()
{
    const CFileAccess files = m_handler.app().fileAccess(m_handler.app().historyLog());
    const bool onTop = DecideOnTop(accessContext(files), m_title);
    if (m_window)
        m_window->setTopmost(onTop);
}

void CZELCEFView::onAddressChange(const QUrl &url)
{
    trackAllowedPage(url);
    // The engine puts a blank page in place of an address it refuses to load itself
    // (about:version, chrome: pages) without asking the access decision: the view loads the
    // page it showed again. (The engine ignores a Back issued on its stand-in.)
    if (url == QUrl(QStringLiteral("about:blank#blocked"))) {
        QPointer<CZELCEFView> self(this);
        const std::string previous = m_currentAddress;
        QTimer::singleShot(0, this, [self, previous] {
            if (!self || !self->m_page)
                return;
            if (!previous.empty())
                self->m_page->load(QUrl(QString::fromStdString(previous)));
            else
                self->GoHome();
        });
        return;
    }
    // The page the print rule was decided for is now the one on show.
    if (m_pendingPrintRule)
        commitPrintRule();
    m_currentAddress = url.toString().toStdString();
    refreshLoadingState();
    if (m_window)
        m_window->tabAddressChanged(this);
    update();
}

void CZELCEFView::onLoadingStateChange(int bits)
{
    m_loadingState = bits;
    m_access.CanGoBackFlag = (bits & 2) != 0;
    setCursor((bits & 1) ? Qt::BusyCursor : Qt::ArrowCursor);
    if (m_window)
        m_window->tabStateChanged(this);
}

void CZELCEFView::refreshLoadingState(std::optional<bool> loading)
{
    if (!m_page)
        return;
    int bits = 0;
    if (loading.value_or(m_page->isLoading()))
        bits |= 1;
    if (m_page->history()->canGoBack())
        bits |= 2;
    if (m_page->history()->canGoForward())
        bits |= 4;
    onLoadingStateChange(bits);
}

void CZELCEFView::onStatusMessage(const QString &text)
{
    if (m_window)
        m_window->tabStatusText(this, text);
}

void CZELCEFView::onFullscreenModeChange(bool)
{
    // Every notice toggles, whatever the flag says.
    if (m_window)
        m_window->toggleTheaterMode();
}

QWebEnginePage *CZELCEFView::tabPage() const
{
    return m_page;
}

const CZELConfiguration &CZELCEFView::tabConfig() const
{
    return m_handler.config();
}

void CZELCEFView::editCommand(int id)
{
    if (id == CommandId::Cut)
        cut();
    else if (id == CommandId::Copy)
        copy();
    else
        paste();
}

void CZELCEFView::zoomCommand(int id)
{
    if (id == CommandId::ZoomIn)
        ZoomIn();
    else if (id == CommandId::ZoomOut)
        ZoomOut();
    else
        ResetZoom();
}

bool CZELCEFView::engineCommand(int id)
{
    switch (id) {
    case CommandId::PrintPreview:
        PrintPreview();
        return true;
    case CommandId::CloseWindow:
        closeBrowserAndFrame();
        return true;
    // The other engine's commands, the window menu's Print (which serves IE tabs only) and
    // Undo: nothing in a Chromium tab.
    case CommandId::Properties:
    case CommandId::Compatibility:
    case CommandId::SystemPrint:
    case CommandId::Undo:
        return true;
    default:
        return false;
    }
}

// --- find ------------------------------------------------------------------------------------

void CZELCEFView::findCommand()
{
    if (!m_page || m_handler.config().Buttons.Find.empty())
        return;
    if (m_findDialog) {
        m_findDialog->raise();
        m_findDialog->activateWindow();
        return;
    }
    m_findDialog = new FindDialog(this);
    m_finder = PageFinder();
    connect(m_findDialog, &FindDialog::findNext, this, &CZELCEFView::onFindNext);
    connect(m_findDialog, &FindDialog::closed, this, &CZELCEFView::onFindDialogClosed);
    m_findDialog->show();
}

void CZELCEFView::onFindNext(const QString &text, bool down, bool matchCase)
{
    QPointer<CZELCEFView> self(this);
    m_finder.findNext(m_page, text, down, matchCase, [self](int matches) {
        if (self)
            Q_EMIT self->findTextFound(matches);
    });
}

void CZELCEFView::onFindDialogClosed()
{
    m_finder.stop(m_page);
    m_findDialog = nullptr;
}

// --- Qt plumbing -----------------------------------------------------------------------------

void CZELCEFView::watchKeys(QObject *object)
{
    object->removeEventFilter(this);
    object->installEventFilter(this);
}

bool CZELCEFView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Shift && !key->isAutoRepeat()) {
            if (event->type() == QEvent::KeyPress)
                m_popupSignal.shiftDown();
            else
                m_popupSignal.shiftUp();
        }
    }
    switch (event->type()) {
    case QEvent::ChildAdded:
        // The engine puts its input widget into the browser after the page starts.
        if (watched == m_browser)
            watchKeys(static_cast<QChildEvent *>(event)->child());
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        const int command = keyCommandOfEvent(
            key, KeySource::ChromiumPage, m_handler.config().Browser.MultithreadedMessageLoop);
        if (takePageKey(event, command, [this](int id) {
                if (m_window)
                    m_window->runCommand(id);
            }))
            return true;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CZELCEFView::paintEvent(QPaintEvent *)
{
    if (!m_currentAddress.empty())
        return; // the browser covers the view
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
}

} // namespace zel
