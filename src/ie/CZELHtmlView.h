// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/AccessDecision.h"
#include "access/Downloads.h"
#include "chromium/FindDialog.h"
#include "dialogs/DesktopOpen.h"
#include "dialogs/DownloadSite.h"
#include "dialogs/HtmlMessageDialog.h"
#include "ie/IeControl.h"
#include "rules/Commands.h"
#include "tabs/contract/BrowserTab.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zel {

class CFileAccess;
class CHistoryLog;
class IsbnHighlighter;
class CZELConfiguration;
class IeEngine;
class IeTabHost;
class IeWindow;
class PageCommandHost;
struct PageArgument;
struct IEPrintCommand;
struct SessionState;

// What an IE view uses of the session: the list checker (with the add-on filter function),
// the history log, the URL filter's suspension and the message dialogs' session. The tab host
// fills it in from the session's engine.
struct IeSession {
    std::function<CFileAccess(const HistorySink *history)> fileAccess;
    const CHistoryLog *history = nullptr;
    std::function<bool()> urlFilterSuspended;
    std::function<DialogSession()> dialogSession;
    // Pop-up blocking as the session has it now ([SecondWindow] DisableUnrequested, toggled by
    // command 32842); unset: off.
    std::function<bool()> unrequestedBlocked;
    // What carries out the commands the pages call through window.external (unset or null:
    // they do nothing), and the activity countdown GetActivity returns.
    std::function<PageCommandHost *()> pageCommands;
    std::function<int()> activityCountdown;
    // The session's changing state (close reason, the files deleted at its end); may be null.
    SessionState *state = nullptr;
    // Who opens the files of the download-and-open dialog (the desktop's handler when empty).
    std::function<DesktopOpener()> desktopOpener;
};

// The window of one IE tab: hosts one IeControl over its whole area, runs the access decision
// (the IE columns) from the control's before-navigate event, mirrors title, address, progress
// and command states into its window and tab, follows the page's requests to move, size and
// close its window, and carries the per-tab commands of IE tabs. UI thread only.
class CZELHtmlView : public QWidget, public DownloadSite, public BrowserTab {
    Q_OBJECT
public:
    // tabHost and window outlive the view (either may be null in tests).
    CZELHtmlView(IeEngine &engine, IeSession session, IeTabHost *tabHost, IeWindow *window,
        QWidget *parent = nullptr);
    ~CZELHtmlView() override;

    IeControl *control() const { return m_control; }

    // --- operations -------------------------------------------------------------------------
    // --- the tab contract ------------------------------------------------------------------
    QWidget *tabWidget() override { return this; }
    QWebEnginePage *tabPage() const override;
    bool isIETab() const override { return true; }
    bool isLoading() const override { return m_control->busy(); }
    int zoomPercent() const override { return m_zoomPercent; }
    // The control's Navigate2 with the address as it stands; the navigation then passes the
    // access decision like any other.
    void Navigate(const std::string &address) override;
    // Home (41003): [Browser] HomeButtonClose closes the window; otherwise, with [Buttons] Home
    // set, the view's home page, else [Browser] HomePage, else the control's own start page.
    void GoHome() override;
    TabCloseResult requestClose() override;
    // The steps of the tab's commands: the control's own history, stop and refresh, scrolling
    // by the configured script, its clipboard commands, the optical zoom in the IE tabs' steps.
    const CZELConfiguration &tabConfig() const override { return m_config; }
    void goBack() override;
    void goForward() override;
    void stopLoad() override;
    void reloadPage() override;
    bool canGoBack() const override { return m_access.CanGoBackFlag; }
    bool canGoForward() const override { return m_canGoForward; }
    bool canStop() const override { return m_access.NavigatingFlag; }
    void scrollPage(bool up) override;
    void editCommand(int id) override;
    void zoomCommand(int id) override;
    // Find (57636): the view's modeless find dialog (one per view; a second command brings the
    // open one forward).
    void findCommand() override;
    void saveCommand() override;
    // The page's selection, cut to the companion's limit.
    std::string markSiteContent() const override;
    // New Window (a window of the page's own address); Properties stays disabled.
    bool engineCommand(int id) override;
    std::optional<CommandState> engineCommandState(int id) const override;

    // The zoom in percent, applied with the control's optical zoom.
    void SetZoomPercent(int percent);

    // --- state ----------------------------------------------------------------------------------
    bool HasLoadedFlag() const { return m_access.HasLoadedFlag; }
    bool CanGoBackFlag() const { return m_access.CanGoBackFlag; }
    bool CanGoForwardFlag() const { return m_canGoForward; }
    bool NavigatingFlag() const { return m_access.NavigatingFlag; }
    bool RequestedFlag = false; // Shift is down (a new-window request may use it)
    bool ShiftHeldFlag = false;
    bool NoScrollBars() const { return m_noScrollBars; }
    const std::string &NavigationAddress() const { return m_access.NavigationAddress; }
    const AccessViewState &accessState() const { return m_access; }
    std::string title() const override;
    std::string currentAddress() const override;
    // The page on show may call the commands of window.external: it is of the origin of the
    // last main-frame address the access decision let through.
    bool pageCommandsAllowed() const override;

    // --- printing (CZELHtmlViewPrint.cpp) ---------------------------------------------------
    // The WebBrowser command the print operation chose (ChooseIEPrintCommand): print with the
    // print dialog (printing into a file not offered while a printer list is configured), print
    // on the default printer without asking, or the preview: the page rendered into preview.pdf
    // in CachePath and shown in a viewer window ("This page is not available for Print
    // Preview" when that fails, unless the session has a close reason). False when nothing was
    // started: a print of this tab under way, no default printer, a preview already being
    // written.
    bool ExecPrintCommand(const IEPrintCommand &command);
    bool printing() const { return !m_printJob.isNull(); }

    // --- downloads (CZELHtmlViewDownloads.cpp): DownloadSite --------------------------------
    QWidget *downloadWidget() override { return this; }
    // DecideDownload with the IE columns; the effects of its access check run afterwards.
    DownloadDecision checkDownload(const DownloadRequest &request) override;
    void downloadStatusText(const QString &text) override;
    void showDownloadInViewer(const QString &address) override;
    void loadDownloadInTab(const QString &address) override;
    std::string downloadTabAddress() const override;
    void closeDownloadTab() override;

    // The hook for whatever marks up a completed document (run after each completion that
    // set HasLoadedFlag, with the view); none by default.
    std::function<void(CZELHtmlView *)> documentCompleteHook;

Q_SIGNALS:
    // A document completed in the view (after the view has handled it).
    void documentCompleted(const QUrl &url);
    // The access decision cancelled a main-frame navigation (emitted inside the engine's
    // question: connect queued).
    void mainFrameNavigationRefused();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onBeforeNavigate(IeBeforeNavigate *event);
    // The pop-up rules (decideIENewWindow) for a page's new-window request.
    void onNewWindow(IeNewWindow *event);
    // The access decision for a pop-up's address, its effects in this view (whose page stays
    // on show): whether the pop-up may open.
    bool checkPopupAddress(const std::string &url);
    void openIESecondWindow(IeNewWindow *event);
    // window.external: the published methods ([Java] EnableExternalJava and a name set) and a
    // call of one of them (decideIEPageCommand, carried out after the call).
    void installExternal();
    void onPageCommand(const std::string &name, const std::vector<PageArgument> &arguments);
    void onDocumentComplete(const QUrl &url);
    void onTitleChange(const QString &title);
    void onCommandStateChange(int command, bool enabled);
    void onProgressChange(int progress, int maximum);
    void onWindowSize(int value, bool width);
    // What the effects ask of an IE tab (BrowserTab).
    void showMessagePage(const std::string &source, const std::string &urlText) override;
    void openInOtherEngine(const std::string &url) override;
    void showPdf(const std::string &url, bool internalViewer) override;
    void openDownloadDialog(const std::string &url) override { openFileDialog(url); }
    void closeDeniedPage(bool stopLoad) override;
    AccessContext accessContext(const CFileAccess &files) const;
    void watchKeys(QObject *object);
    // The custom context menu (ieContextMenu) at position of the browser.
    void showContextMenu(const QPoint &position);
    bool contextCommandEnabled(int command, const QUrl &link, const QUrl &media) const;
    void runContextCommand(int command, const QUrl &link, const QUrl &media);
    void onPreviewWritten(const QString &filePath, bool success);
    void openFileDialog(const std::string &url);
    void showPdfInViewer(const std::string &url);

    IeEngine &m_engine;
    const CZELConfiguration &m_config;
    IeSession m_session;
    IeTabHost *m_tabHost;
    IeWindow *m_window;
    IeControl *m_control = nullptr;
    IsbnHighlighter *m_isbnHighlighter = nullptr; // made at the first document that needs it
    AccessViewState m_access;
    bool m_canGoForward = false;
    int m_zoomPercent = 100;
    bool m_noScrollBars = false;
    QString m_allowedOrigin; // of the last main-frame address the access decision let through
    QPointer<QObject> m_printJob; // the printer of a print until the page is printed
    QString m_previewFile; // the preview being written
    QPointer<FindDialog> m_findDialog;
    PageFinder m_finder;
};

} // namespace zel
