// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/AccessDecision.h"
#include "access/Downloads.h"
#include "chromium/ClientHandler.h"
#include "chromium/FindDialog.h"
#include "chromium/ViewHost.h"
#include "dialogs/CMessageDlg.h"
#include "dialogs/DownloadSite.h"
#include "rules/PopupPolicy.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>

#include <deque>
#include <optional>
#include <string>

class QWebEngineView;
class QWebEngineLoadingInfo;

namespace zel {

class PageScriptRunner;

// The window of one Chromium tab: hosts one engine view (the "browser") over its whole area,
// receives what the ClientHandler reports about it, runs the access decision before each of
// its navigations and carries the per-tab commands (history buttons, home, zoom, clipboard,
// scrolling, closing).
//
// A view exists before its browser: until OpenBrowser() every browser-dependent operation
// does nothing. UI thread only.
class CZELCEFView : public QWidget, public DownloadSite, public BrowserTab {
    Q_OBJECT
public:
    // tabHost and window are the objects above the view (either may be null in tests); they
    // outlive the view.
    CZELCEFView(ClientHandler &handler, ViewTabHost *tabHost, ViewWindow *window,
        QWidget *parent = nullptr);
    ~CZELCEFView() override;

    // OpenBrowser: creates the browser in this view and starts it at address (empty: none).
    void OpenBrowser(const QString &address);
    bool hasBrowser() const { return m_browser != nullptr; }
    QWebEngineView *browser() const { return m_browser; }
    CZELCEFPage *page() const { return m_page; }
    ViewTabHost *tabHost() const { return m_tabHost; }
    ViewWindow *windowHost() const { return m_window; }

    // --- operations -------------------------------------------------------------------------
    // --- the tab contract ------------------------------------------------------------------
    QWidget *tabWidget() override { return this; }
    QWebEnginePage *tabPage() const override;
    bool isIETab() const override { return false; }
    std::string title() const override { return m_title; }
    std::string currentAddress() const override { return m_currentAddress; }
    bool isLoading() const override { return (m_loadingState & 1) != 0; }
    const CZELConfiguration &tabConfig() const override;
    bool canGoBack() const override { return (m_loadingState & 2) != 0; }
    bool canGoForward() const override { return (m_loadingState & 4) != 0; }
    bool canStop() const override { return isLoading(); }
    void reloadPage() override { reloadIgnoringCache(); }
    void scrollPage(bool up) override { up ? scrollUp() : scrollDown(); }
    void editCommand(int id) override;
    void zoomCommand(int id) override;
    // A Chromium tab marks a site without content.
    std::string markSiteContent() const override { return {}; }
    // Print preview and Alt+F4; Properties, Compatibility, the window menu's Print (IE tabs
    // only) and Undo do nothing in a Chromium tab.
    bool engineCommand(int id) override;
    std::optional<CommandState> engineCommandState(int) const override { return std::nullopt; }

    // A text with a blank, or with neither "." nor "/", is a search: [Browser] SearchProviderURL
    // followed by the text as one encoded query value (TypedTextAddress). Anything else loads
    // as an address. The navigation then passes the
    // access decision like any other.
    void Navigate(const std::string &text) override;
    // Loads an address as it stands (no search), through the access decision.
    void LoadAddress(const QString &address);
    // [Browser] HomeButtonClose: closes the browser with close reason 3. Otherwise the view's
    // home page, else [Browser] HomePage.
    void GoHome() override;
    // Levels are the engine's logarithmic zoom levels (factor 1.2^level); no limits are put on
    // the level, the engine clamps the factor it applies. Shown as 100 + 25 x level percent.
    void SetZoom(double level);
    void ResetZoom() { SetZoom(0); }
    void ZoomIn() { SetZoom(m_zoomLevel + 0.5); }
    void ZoomOut() { SetZoom(m_zoomLevel - 0.5); }
    double zoomLevel() const { return m_zoomLevel; }
    int zoomPercent() const override { return static_cast<int>(m_zoomLevel * 25 + 100); }

    void goBack() override;
    void goForward() override;
    void stopLoad() override;
    void reloadIgnoringCache();
    void scrollUp();
    void scrollDown();
    void cut();
    void copy();
    void paste();

    // Closing a tab (Close Tab, WM_CLOSE of the view): asks the tab host.
    TabCloseResult requestClose() override;
    // Alt+F4 in a page: the browser is closed and then the frame is asked to close.
    void closeBrowserAndFrame();

    // OpenViewerWindow: a new captionless-bar window over the same area as this view's frame,
    // showing address (exempt from the next access check). false when address is empty.
    bool OpenViewerWindow(const QString &address);
    // The view of a viewer window opens its browser at address, exempt from the next access
    // check (what OpenViewerWindow does with the new window's view).
    void showViewerPage(const QString &address);

    // --- downloads ------------------------------------------------------------------------------
    // The decision about a download of this view's page (DecideDownload with this view's
    // flags, which it updates); the effects of its access check run after the engine's report.
    DownloadDecision checkDownload(const DownloadRequest &request) override;
    // DownloadSite: the rest of what the download handler asks of the tab.
    QWidget *downloadWidget() override { return this; }
    void downloadStatusText(const QString &text) override;
    void showDownloadInViewer(const QString &address) override { OpenViewerWindow(address); }
    void loadDownloadInTab(const QString &address) override { LoadAddress(address); }
    std::string downloadTabAddress() const override;
    void closeDownloadTab() override { requestClose(); }
    // Save (57603), with [Buttons] Save not empty: the page on show is downloaded, through the
    // same decision as every download.
    void saveCommand() override;

    // --- pop-ups -------------------------------------------------------------------------------
    // The requested signal: set while Shift is down in this view's page; the pop-up policy
    // clears the requested flag when a request uses it.
    PopupRequestSignal &popupSignal() { return m_popupSignal; }
    // The access decision for the address of a pop-up this view's page asks for, with this
    // view's flags; its messages and redirects run in this view after the engine's callback.
    // The view itself is never closed for a pop-up's denial, and the address does not count
    // as this view's own page. true when the pop-up may go on.
    bool checkPopupAddress(const QUrl &url);

    // --- engine events (from the ClientHandler) -----------------------------------------------
    // The access decision for a navigation the engine asks about; leavesProgram: the engine
    // hands the address to the desktop. Effects run after the engine's callback has returned,
    // in order.
    NavigationVerdict checkNavigation(const QUrl &url, bool isMainFrame, bool leavesProgram);
    void onLoadStart();
    // The main document is ready: the view has shown a page.
    void onDocumentReady();
    void onLoadEnd(int httpStatus, bool isMainFrame);
    void onTitleChange(const QString &title);
    void onAddressChange(const QUrl &url);
    void onLoadingStateChange(int bits);
    void onStatusMessage(const QString &text);
    void onFullscreenModeChange(bool fullscreen);

    // --- authentication -----------------------------------------------------------------------
    // The credentials typed for host and realm since the last question, handed out once; they
    // are forgotten at the end of the load that follows the dialog in any case.
    std::optional<Credentials> takeCredentials(const std::string &host, const std::string &realm);
    // Right after the engine's question: the log-in dialog (runAuthenticationDialog) for host
    // and realm, one at a time. OK keeps what was typed and loads the page again; Cancel leaves
    // the server's refusal on show.
    void askCredentials(const std::string &host, const std::string &realm);

    // --- load errors --------------------------------------------------------------------------
    // The engine asks about a main-frame navigation (before the access decision); isRedirect:
    // a server redirect of the load under way, which stays that load.
    void onMainFrameNavigationRequest(bool isRedirect);
    // Whether a navigation to the program's error scheme may go ahead: only the main-frame load
    // of the built-in page that this view itself started.
    bool acceptsErrorPageNavigation(bool isMainFrame) const;
    // Carries out what the load-error sequence decided, right after the engine's callback.
    void showLoadErrorAction(LoadErrorAction action, const std::string &address);

    // --- find ---------------------------------------------------------------------------------
    // Find (57636), with [Buttons] Find not empty: the view's modeless find dialog (one per
    // view; a second command brings the open one forward).
    void findCommand() override;
    FindDialog *findDialog() const { return m_findDialog; }
    bool FindNextFlag() const { return m_finder.searching(); }

    // --- printing (CZELCEFViewPrint.cpp) -----------------------------------------------------
    // The engine's print of the page on show: the print dialog, in which the person picks the
    // printer (no printing to a file when a printer list is configured), then the page printed
    // on the printer chosen. The dialog belongs to the view's window; a view that goes away
    // while it is open prints nothing. false without a browser or while this view is printing.
    bool PrintPage();
    // Print preview (57609): the page rendered to PreviewFilePath (replacing the last preview),
    // then shown in a viewer window; when that fails, "This page is not available for Print
    // Preview" unless the session is closing. false without a browser.
    bool PrintPreview();
    // A print dialog of this view is open or its page is being printed.
    bool printing() const { return !m_printJob.isNull(); }

    // --- state --------------------------------------------------------------------------------
    const AccessViewState &accessState() const { return m_access; }
    bool HasLoadedFlag() const { return m_access.HasLoadedFlag; }
    int loadingState() const { return m_loadingState; }
    void setSkipNextCheck(bool skip) { m_access.SkipNextCheckFlag = skip; }
    // Whether the page on show came through the access decision: its address was allowed for
    // the main frame, or it is a same-document change (a fragment, history.pushState) of such
    // a page, which stays in its origin. Page commands run only then.
    bool pageCommandsAllowed() const override;

Q_SIGNALS:
    // A main-frame load has ended (after the view has handled it).
    void mainFrameLoadEnded(int httpStatus);
    // The access decision cancelled a main-frame navigation (emitted inside the engine's
    // question, before the decision's effects run: connect queued).
    void mainFrameNavigationRefused();
    // The result of a Find Next: how many matches the page has for the text.
    void findTextFound(int matches);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // What the effects ask of a Chromium tab (BrowserTab).
    void showMessagePage(const std::string &source, const std::string &urlText) override;
    void openInOtherEngine(const std::string &url) override;
    void showPdf(const std::string &url, bool internalViewer) override;
    // The modal download-and-open dialog on url (a "!" line of the URL list).
    void openDownloadDialog(const std::string &url) override;
    void closeDeniedPage(bool stopLoad) override;
    AccessContext accessContext(const CFileAccess &files) const;
    void watchKeys(QObject *object);
    void applyZoomToEngine();
    // Bit 0 from `loading` when the engine reported it with the event, else asked.
    void refreshLoadingState(std::optional<bool> loading = std::nullopt);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void reportLoadError(const QWebEngineLoadingInfo &info);
    void runJavaScriptListScript();
    // The page scripts for the page that has loaded, in the background (PageScriptRunner).
    void startPageScripts();
    // The parts of the access state that follow the view (engine, browser, window, history).
    void refreshAccessState();
    // Before a main-frame page loads: whether its scripts may print (the printer list and
    // [Printer] DisableJavaScriptPrint); a page that may not gets window.print replaced.
    void applyPrintRule(const std::string &url);
    void installPrintScript(const QString &source);
    // The page the rule was decided for is shown: its "<pa>" line.
    void commitPrintRule();
    void dropPendingPrintRule(const QUrl &ended);
    void onRenderProcessTerminated(
        QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
    // Printing the page's script asks for (window.print) and the context menu's Print: the
    // engine's own print, without the print operation's notices and history line. A script may
    // not print from a page its print rule keeps from printing (a page can reach an untouched
    // print function through a frame of its own making); the menu may not print a page the
    // printer list refuses.
    void connectPrinting();
    void onPrintRequested(bool byScript);
    void onPreviewWritten(const QString &filePath, bool success);
    void showCustomContextMenu(const QPoint &position);
    void runContextMenuCommand(int command);
    void checkOnTopList();
    // The main-frame addresses the access decision let pass (listAllowed false: the URL list
    // denied it and [Security] AllowBrowseOnDeny let it go on), and the page on show.
    void rememberAllowedAddress(const QUrl &url, bool listAllowed);
    void trackAllowedPage(const QUrl &url);
    // Loads url in the page; an address the engine would only show the inside of is decided
    // as a whole first (EngineUnwrapsAddress).
    void loadChecked(const QUrl &url);
    void onFindNext(const QString &text, bool down, bool matchCase);
    void onFindDialogClosed();

    ClientHandler &m_handler;
    ViewTabHost *m_tabHost;
    ViewWindow *m_window;
    QWebEngineView *m_browser = nullptr;
    CZELCEFPage *m_page = nullptr;

    double m_zoomLevel = 0;
    // Main-frame loads that have ended in this view.
    int m_loadsEnded = 0;
    std::string m_title;
    std::string m_currentAddress;
    int m_loadingState = 0;
    AccessViewState m_access;
    PopupRequestSignal m_popupSignal;
    // What the open context menu was asked for.
    QUrl m_menuLink;
    QUrl m_menuMedia;
    QString m_menuSelection;
    // The load-error action about to be loaded, and the one that started the current load.
    LoadErrorAction m_pendingErrorAction = LoadErrorAction::None;
    LoadErrorAction m_loadStartedBy = LoadErrorAction::None;
    QPointer<FindDialog> m_findDialog;
    QPointer<PageScriptRunner> m_pageScripts; // the scripts of the page on show
    // Credentials typed into the log-in dialog, until the engine asks for them or the load
    // after the dialog ends.
    struct TypedCredentials {
        std::string Host;
        std::string Realm;
        Credentials Typed;
        bool LoadStarted = false;
    };
    std::optional<TypedCredentials> m_typedCredentials;
    bool m_askingCredentials = false;
    // The print rule of the page on show, and the one decided for a navigation not shown yet.
    struct PendingPrintRule {
        std::string Url;
    };
    QString m_printScript;
    QString m_shownPrintScript;
    std::optional<PendingPrintRule> m_pendingPrintRule;
    QPointer<QObject> m_printJob; // the print dialog's printer until the page is printed
    QString m_previewFile; // the preview being written
    QElapsedTimer m_rendererRestart; // when the page's process last ended abnormally
    // Recent main-frame addresses (without fragment) the access decision let pass, and the
    // origin of the page on show when it was one of them (empty otherwise).
    std::deque<QString> m_allowedAddresses;
    // Recent main-frame addresses the URL list denied and the person was let see anyway.
    std::deque<QString> m_shownOnDenyAddresses;
    QString m_allowedOrigin;
    PageFinder m_finder;
};

} // namespace zel
