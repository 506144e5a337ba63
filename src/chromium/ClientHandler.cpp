// SPDX-License-Identifier: GPL-3.0-or-later
#include "chromium/ClientHandler.h"

#include "access/AccessDecision.h"
#include "access/HistoryLog.h"
#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "chromium/PageCommandBridge.h"
#include "chromium/PermissionRequests.h"
#include "chromium/PopupRequest.h"
#include "chromium/ViewHost.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "dialogs/BlockedTone.h"
#include "dialogs/HtmlMessageDialog.h"
#include "dialogs/MessageBoxes.h"
#include "rules/LockdownGate.h"
#include "rules/PageTexts.h"

#include <QAuthenticator>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineUrlScheme>

#include <array>

namespace zel {

namespace {

// Schemes the engine loads itself; any other scheme is handed to the desktop by the engine
// once the navigation is accepted.
bool engineHandlesScheme(const QString &scheme)
{
    // Built-in schemes are matched by exact name against the lower-cased scheme. Any other scheme
    // counts as the engine's only when it was registered as a URL scheme. For example, "MAILTO"
    // becomes "mailto", is not in the list and is not registered, so the result is false.
    static const std::array<const char *, 16> known { "http", "https", "file", "ftp", "data",
        "blob", "about", "javascript", "chrome", "qrc", "ws", "wss", "view-source", "filesystem",
        "chrome-extension", "devtools" };
    const QByteArray name = scheme.toLower().toLatin1();
    for (const char *k : known)
        if (name == k)
            return true;
    // For an unregistered name, schemeByName returns a default scheme whose name is empty, so the
    // names differ exactly when nothing of that name was registered.
    return QWebEngineUrlScheme::schemeByName(name).name() == name;
}

} // namespace

// --- ClientHandler ---------------------------------------------------------------------------

ClientHandler::ClientHandler(ClientApp &app)
    : m_app(app)
{
}

const CZELConfiguration &ClientHandler::config() const
{
    return m_app.config();
}

CZELCEFPage *ClientHandler::createPage(CZELCEFView *view)
{
    return new CZELCEFPage(*this, view);
}

// A page with no view left is not held back. Otherwise the view decides. The third argument is
// true when the address will leave the engine for the desktop.
NavigationVerdict ClientHandler::onBeforeBrowse(
    CZELCEFView *view, const QUrl &url, bool isMainFrame)
{
    if (!view)
        return NavigationVerdict::Allow;
    return view->checkNavigation(url, isMainFrame, !engineHandlesScheme(url.scheme()));
}

void ClientHandler::onJavaScriptAlert(CZELCEFView *view, const QUrl &origin, const QString &message)
{
    // The alert belongs to the tab of the page that raised it and goes with that tab (or its
    // window).
    showOwnedMessageBox(
        view, alertText(origin.toString().toStdString(), message.toStdString()), "Alert");
}

// Non-overridable errors return without deferring, so the engine fails the load on its own.
// Overridable ones are deferred, and the person answers later from a zero-delay timer. That way
// the question box runs only after the certificateError signal has returned.
void ClientHandler::onCertificateError(const QWebEngineCertificateError &error)
{
    if (!error.isOverridable())
        return; // the engine refuses the load; there is nothing to ask
    // The copy keeps the deferred error alive inside the lambda, so the answer can still reach the
    // engine after this function has returned.
    QWebEngineCertificateError pending(error);
    pending.defer();
    const std::string text = certificateMessage(config(), error.url().toString().toStdString());
    QTimer::singleShot(0, this, [pending, text]() mutable {
        const platform::MessageResult answer = showOwnedMessageBox(nullptr, text,
            "The site's security certificate is not trusted:", platform::MessageButtons::YesNo);
        // Only an explicit Yes accepts the certificate; No, or a box closed any other way, rejects
        // it.
        if (answer == platform::MessageResult::Yes)
            pending.acceptCertificate();
        else
            pending.rejectCertificate();
    });
}

// Returns Show when uploads are allowed, and Refuse otherwise. When refusing, the configured
// message page, if there is one, is shown once this call has returned. The QPointer and the view
// as the timer's context keep the lambda from touching a view deleted in between.
ClientHandler::FileDialogAnswer ClientHandler::onFileDialog(CZELCEFView *view)
{
    const CZELConfiguration &cfg = config();
    if (decideFileDialog(cfg, FileDialogKind::Upload).allowed())
        return FileDialogAnswer::Show;
    if (!cfg.Files.DisableFileDialogFile.empty() && view) {
        // The engine waits in this call for the chosen files: the message comes after it.
        QPointer<CZELCEFView> target(view);
        QTimer::singleShot(0, view, [this, target] {
            if (target)
                runHtmlMessageDialog(target, config(), config().Files.DisableFileDialogFile, true,
                    {}, false, m_app.dialogSession());
        });
    }
    return FileDialogAnswer::Refuse;
}

void ClientHandler::onAuthentication(
    CZELCEFView *view, const QString &host, QAuthenticator *authenticator)
{
    // Each of the two answers is at most 1023 characters long, as the credential record holds.
    constexpr qsizetype kMaxLength = 1023;
    const std::string server = host.toStdString();
    const std::string realm = authenticator->realm().toStdString();
    if (view) {
        // Credentials the view yields for this server and realm answer the request at once; no
        // dialog is shown.
        if (std::optional<Credentials> typed = view->takeCredentials(server, realm)) {
            authenticator->setUser(QString::fromStdString(typed->UserName).left(kMaxLength));
            authenticator->setPassword(QString::fromStdString(typed->UserPass).left(kMaxLength));
            return;
        }
    }
    *authenticator = QAuthenticator(); // a null authenticator refuses the request
    if (view)
        view->askCredentials(server, realm);
}

// Returns the page the engine opens the new window in; null cancels the pop-up. The OpensInIE
// lambda holds a reference to the local access context, so it is only valid during
// decideChromiumPopup.
QWebEnginePage *ClientHandler::onBeforePopup(CZELCEFView *opener, const QUrl &target,
    PopupDisposition disposition, const PopupFeatures &requested)
{
    if (!opener)
        return nullptr;
    const CZELConfiguration &cfg = config();
    ViewWindow *window = opener->windowHost();
    PopupContext context;
    context.BlockUnrequested = m_app.session().unrequestedBlocked(cfg);
    // A view without a window reports no open second windows.
    context.OpenSecondWindows = window ? window->secondWindowCount() : 0;
    const CFileAccess files = m_app.fileAccess(m_app.historyLog());
    const AccessContext access { cfg, files, m_app.historyLog() };
    context.OpensInIE = [&access](const std::string &url) { return ShouldOpenInIE(access, url); };
    ChromiumPopupRequest request;
    request.Url = target.toString(QUrl::FullyEncoded).toStdString();
    request.Disposition = disposition;
    request.Signal = opener->popupSignal();
    const PopupDecision decision = decideChromiumPopup(cfg, context, request);
    // The decision may consume the opener's request signal, so one user gesture does not let later
    // pop-ups through as requested.
    if (decision.ClearRequested)
        opener->popupSignal().Requested = false;
    // When the decision asks for it, the opener's own access test on the target address comes
    // first and can cancel any route.
    if (decision.CheckAccess && !opener->checkPopupAddress(target))
        return nullptr;

    switch (decision.Route) {
    case PopupRoute::Refused:
        return nullptr;
    case PopupRoute::Blocked:
        onPopupBlocked(window);
        return nullptr;
    // ParentView and IETab both cancel the pop-up and act on the next turn of the event loop. The
    // QPointer drops the action if the opener is gone by then.
    case PopupRoute::ParentView: {
        // The opener loads it once the engine's request has been answered.
        QPointer<CZELCEFView> view(opener);
        QTimer::singleShot(0, opener, [view, target] {
            if (view)
                view->LoadAddress(target.toString());
        });
        return nullptr;
    }
    case PopupRoute::IETab: {
        // The pop-up is cancelled; the address opens in a new IE tab of the opener's window.
        QPointer<CZELCEFView> view(opener);
        QTimer::singleShot(0, opener, [view, target] {
            if (view && view->tabHost())
                view->tabHost()->openInIETab(target.toString());
        });
        return nullptr;
    }
    // Tab and SecondWindow hand back the page of the newly made view. When that view could not be
    // made, the result is null and the pop-up is cancelled.
    case PopupRoute::Tab: {
        if (!window) // a view without a window (tests): a tab beside it
            return opener->tabHost() ? opener->tabHost()->openPopup(opener) : nullptr;
        CZELCEFView *tab = window->openPopupTabInMainWindow();
        return tab ? tab->page() : nullptr;
    }
    case PopupRoute::SecondWindow: {
        CZELCEFView *view = window ? window->openSecondWindow(opener, requested) : nullptr;
        return view ? view->page() : nullptr;
    }
    }
    return nullptr;
}

// The tone plays only for a positive DisabledTone. The window's notice and the history line each
// need their own object, so either may be skipped alone.
void ClientHandler::onPopupBlocked(ViewWindow *window)
{
    const CZELConfiguration &cfg = config();
    if (cfg.SecondWindow.DisabledTone > 0)
        playBlockedTone(cfg.SecondWindow.DisabledTone, cfg.SecondWindow.DisableDuration);
    if (window)
        window->showPopupBlocked();
    if (const CHistoryLog *history = m_app.historyLog())
        history->WriteHistoryLine(
            cfg.Files.HistoryFile, kUnrequestedWindowText, kUnrequestedWindowTag);
}

// DecideLoadError alone chooses what happens. It can write a history line tagged "<e>", keep the
// error for takeBuiltInErrorPage, and ask the view to carry out an action with an address.
void ClientHandler::onLoadError(CZELCEFView *view, int64_t code, const std::string &text,
    const std::string &url, bool isMainFrame, LoadErrorAction startedBy)
{
    const CZELConfiguration &cfg = config();
    LoadErrorInfo error;
    error.Code = code;
    error.Url = url;
    error.Text = text;
    error.IsMainFrame = isMainFrame;
    error.HasBrowser = view && view->hasBrowser();
    error.StartedBy = startedBy;
    const LoadErrorDecision decision = DecideLoadError(cfg, error);
    if (decision.HistoryText) {
        if (const CHistoryLog *history = m_app.historyLog())
            history->WriteHistoryLine(cfg.Files.HistoryFile, *decision.HistoryText, "<e>");
    }
    if (decision.StoreLastError) {
        LastErrorCode = code;
        LastErrorUrl = url;
        LastErrorText = text;
    }
    if (view && decision.Action != LoadErrorAction::None)
        view->showLoadErrorAction(decision.Action, decision.Address);
}

// A page command runs only with EnableExternalJava, a live view, and both the view's allowance and
// the decision agreeing. It then runs on a later turn of the event loop, and only if the view
// still exists and a command host is set.
void ClientHandler::onPageCommand(
    CZELCEFView *view, const std::string &name, const std::vector<PageArgument> &arguments)
{
    const CZELConfiguration &cfg = config();
    if (!view || !cfg.Java.EnableExternalJava)
        return;
    const PageCommandDecision decision = decideChromiumPageCommand(cfg, name, arguments);
    if (!pageCommandRuns(view->pageCommandsAllowed(), decision))
        return;
    // The call arrives from the engine's channel; windows may close and dialogs run only once
    // it has returned.
    QPointer<CZELCEFView> target(view);
    QTimer::singleShot(0, view, [this, target, action = decision.Action] {
        if (target && m_app.pageCommands())
            m_app.pageCommands()->runPageCommand(target, action);
    });
}

// The stored error is cleared after use. A second call without a new error therefore builds the
// page from code 0 and empty texts.
std::string ClientHandler::takeBuiltInErrorPage()
{
    std::string page = BuiltInErrorPage(LastErrorCode, LastErrorUrl, LastErrorText);
    LastErrorCode = 0;
    LastErrorUrl.clear();
    LastErrorText.clear();
    return page;
}

// --- CZELCEFPage -----------------------------------------------------------------------------

CZELCEFPage::CZELCEFPage(ClientHandler &handler, CZELCEFView *view)
    : QWebEnginePage(handler.app().profile())
    , m_handler(handler)
    , m_view(view)
{
    // The page is adopted so that a renewed profile can tell when the last page of the old one is
    // gone.
    handler.app().adoptPage(this);
    installPageCommands(this, handler.config(),
        [this](const std::string &name, const std::vector<PageArgument> &arguments) {
            m_handler.onPageCommand(m_view, name, arguments);
        });
    connect(this, &QWebEnginePage::certificateError, &handler, &ClientHandler::onCertificateError);
    answerPermissionRequests(this, handler.config(), handler.app().mediaCaptureAnswers(),
        [this]() -> QWidget * { return m_view; });
    // Each engine callback that may run a dialog or call out holds a Question for its duration. A
    // release() during that time then only marks the page, instead of deleting it under the
    // running callback.
    connect(this, &QWebEnginePage::authenticationRequired, this,
        [this](const QUrl &url, QAuthenticator *authenticator) {
            const Question question(*this);
            m_handler.onAuthentication(m_view, url.host(), authenticator);
        });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
        [this](const QUrl &, QAuthenticator *authenticator, const QString &proxyHost) {
            const Question question(*this);
            m_handler.onAuthentication(m_view, proxyHost, authenticator);
        });
    connect(this, &QWebEnginePage::newWindowRequested, this,
        [this](QWebEngineNewWindowRequest &request) {
            const Question question(*this);
            const PopupDisposition disposition = popupDispositionOf(request);
            const PopupFeatures features = popupFeaturesOf(request);
            if (QWebEnginePage *target
                = m_handler.onBeforePopup(m_view, request.requestedUrl(), disposition, features))
                request.openIn(target);
        });
}

// The last Question to end deletes a page already released. deleteLater is used so the deletion
// waits until control is back in the event loop.
CZELCEFPage::Question::~Question()
{
    if (--m_page.m_questions == 0 && m_page.m_released)
        m_page.deleteLater();
}

CZELCEFView *CZELCEFPage::view() const
{
    return m_view;
}

// The view is cut off first, so callbacks still running see no view. The page is deleted at once
// only when no Question is open.
void CZELCEFPage::release()
{
    m_view = nullptr;
    if (m_questions > 0) {
        m_released = true;
        return;
    }
    delete this;
}

// The view hears of each main-frame navigation, with whether it is a redirect, before any
// decision. Addresses of the error-page scheme skip the access test; without a view they are
// refused.
bool CZELCEFPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    const Question question(*this);
    if (m_view && isMainFrame)
        m_view->onMainFrameNavigationRequest(type == NavigationTypeRedirect);
    // The program's own error page passes no access test; it is loaded by the program only.
    if (url.scheme()
        == QLatin1String(kErrorPageScheme.data(), static_cast<qsizetype>(kErrorPageScheme.size())))
        return m_view && m_view->acceptsErrorPageNavigation(isMainFrame);
    return m_handler.onBeforeBrowse(m_view, url, isMainFrame) == NavigationVerdict::Allow;
}

// Returning null makes the engine open no window of its own.
QWebEnginePage *CZELCEFPage::createWindow(WebWindowType)
{
    // Reached only when the pop-up request above was refused.
    return nullptr;
}

void CZELCEFPage::javaScriptAlert(const QUrl &securityOrigin, const QString &message)
{
    const Question question(*this);
    m_handler.onJavaScriptAlert(m_view, securityOrigin, message);
}

void CZELCEFPage::javaScriptConsoleMessage(
    JavaScriptConsoleMessageLevel, const QString &message, int, const QString &sourceID)
{
    // A page's console output is not the program's log; only the ready notice of the
    // program's own script is taken, recognised by its secret text.
    const Question question(*this);
    // Both the per-run token and the script's source name must match, so console lines a page
    // writes cannot pass as the ready notice.
    if (m_view && message == m_handler.app().documentReadyToken()
        && sourceID
            == QLatin1String("userscript:") + QLatin1String(ClientHandler::kDocumentReadyScript))
        m_view->onDocumentReady();
}

QStringList CZELCEFPage::chooseFiles(
    FileSelectionMode mode, const QStringList &oldFiles, const QStringList &acceptedMimeTypes)
{
    const Question question(*this);
    // A refusal returns an empty list, which the engine treats as no file chosen.
    if (m_handler.onFileDialog(m_view) == ClientHandler::FileDialogAnswer::Refuse)
        return {};
    return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
}

} // namespace zel
