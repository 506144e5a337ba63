// SPDX-License-Identifier: GPL-3.0-or-later
#include "chromium/ClientHandler.h"

#include "access/AccessDecision.h"
#include "access/HistoryLog.h"
#include "app/ui/HtmlMessageDialog.h"
#include "app/ui/MessagePresenter.h"
#include "chromium/ClientApp.h"
#include "chromium/CZELCEFView.h"
#include "config/Configuration.h"
#include "frame/CMainFrame.h"
#include "tabs/CZELView.h"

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

std::string lowered(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

void replaceAll(std::string &text, std::string_view what, std::string_view with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
        text.replace(at, what.size(), with);
        at += with.size();
    }
}

// Schemes the engine loads itself; any other scheme is handed to the desktop by the engine
// once the navigation is accepted.
bool engineHandlesScheme(const QString &scheme)
{
    static const std::array<const char *, 16> known{
            "http",       "https", "file",  "ftp",        "data", "blob",  "about", "javascript",
            "chrome",     "qrc",   "ws",    "wss",        "view-source", "filesystem",
            "chrome-extension", "devtools"};
    const QByteArray name = scheme.toLower().toLatin1();
    for (const char *k : known)
        if (name == k)
            return true;
    return QWebEngineUrlScheme::schemeByName(name).name() == name;
}

} // namespace

// --- pure decisions --------------------------------------------------------------------------

KeyCommand keyCommandFor(int key, Qt::KeyboardModifiers modifiers, bool multithreadedLoop)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    const bool shift = modifiers & Qt::ShiftModifier;

    if (key == Qt::Key_F5)
        return KeyCommand::ReloadIgnoreCache;
    if (key == Qt::Key_F11 && multithreadedLoop)
        return KeyCommand::TheaterMode;
    if (key == Qt::Key_Insert && ctrl && alt && shift && multithreadedLoop)
        return KeyCommand::Overrides;
    if (alt) {
        switch (key) {
        case Qt::Key_Backspace:
        case Qt::Key_Left:
            return KeyCommand::Back;
        case Qt::Key_Home:
            return KeyCommand::Home;
        case Qt::Key_Right:
            return KeyCommand::Forward;
        case Qt::Key_F4:
            return KeyCommand::CloseWindow;
        default:
            break;
        }
    }
    if (!ctrl || !multithreadedLoop)
        return KeyCommand::None;
    switch (key) {
    case Qt::Key_0:
        return KeyCommand::ZoomReset;
    case Qt::Key_Plus:
    case Qt::Key_Equal: // the key that carries "+" on most layouts
        return KeyCommand::ZoomIn;
    case Qt::Key_Minus:
        return KeyCommand::ZoomOut;
    case Qt::Key_D:
        return KeyCommand::FocusAddress;
    case Qt::Key_F:
        return KeyCommand::Find;
    case Qt::Key_I:
        return KeyCommand::NewIETab;
    case Qt::Key_N:
        return KeyCommand::NewWindow;
    case Qt::Key_L:
    case Qt::Key_O:
        return KeyCommand::Open;
    case Qt::Key_P:
        return KeyCommand::Print;
    case Qt::Key_S:
        return KeyCommand::Save;
    case Qt::Key_T:
        return KeyCommand::NewTab;
    case Qt::Key_F4:
        return KeyCommand::AlternateOverrides;
    default:
        return KeyCommand::None;
    }
}

std::string alertText(const std::string &origin, const std::string &message)
{
    std::string host = lowered(origin);
    if (!(host.starts_with("res://") || host.starts_with("javascript:") || host == "about:blank")) {
        if (const size_t scheme = host.find("://"); scheme != std::string::npos)
            host.erase(0, scheme + 3);
        host = host.substr(0, host.find('/'));
        host = host.substr(0, host.find(':'));
    }
    return "Message From: " + host + "\n\r\n\r\n\r" + message;
}

std::string certificateMessage(const CZELConfiguration &config, const std::string &url)
{
    if (!config.Files.CertificateBadFile.empty()) {
        QFile file(QString::fromStdString(config.Files.CertificateBadFile));
        if (file.open(QIODevice::ReadOnly)) {
            std::string text = file.readAll().toStdString();
            replaceAll(text, "[URL]", url);
            return text;
        }
    }
    return "The site's security certificate is not trusted!\n\n You attempted to reach \"" + url
            + "\"but the server presented a certificate issued by an entity that is not trusted "
              "by your computer's operating system.This may mean that the server has generated "
              "its own security credentials, which Chrome cannot rely on for identity "
              "information, or an attacker may be trying to intercept your communications.\n\n"
              "You should not proceed, especially if you have never seen this warning before "
              "for this site.";
}

// --- ClientHandler ---------------------------------------------------------------------------

ClientHandler::ClientHandler(ClientApp &app) : m_app(app) {}

CZELConfiguration &ClientHandler::config() const
{
    return m_app.config();
}

CZELCEFPage *ClientHandler::createPage(CZELCEFView *view)
{
    return new CZELCEFPage(*this, view);
}

bool ClientHandler::onBeforeBrowse(CZELCEFView *view, const QUrl &url, bool isMainFrame)
{
    if (!view)
        return true;
    const CZELConfiguration &cfg = config();
    // The engine hands any scheme it does not load itself to the desktop once the navigation
    // is accepted. With the protocol list in force, only schemes it allows may leave.
    if (!engineHandlesScheme(url.scheme()) && cfg.Security.CheckProtocolAccess) {
        CFileAccess files(cfg, m_app.historyLog(), m_filterFunction);
        const std::string scheme = lowered(url.scheme().toStdString());
        if (files.CheckFilterList(ProtocolList, cfg.Files.ProtocolFilterFile, scheme)
            != FilterAllow) {
            const AccessContext context{cfg, files, m_app.historyLog()};
            const AccessDecision denial =
                    HandleDenial(context, view->accessState(), url.toString().toStdString(),
                                 AccessTest::CheckProtocolAccess);
            view->setDenyShown(denial.View.DenyShownFlag);
            QPointer<CZELCEFView> target(view);
            QTimer::singleShot(0, view, [this, target, effects = denial.Effects] {
                for (const AccessEffect &effect : effects) {
                    if (!target)
                        return;
                    if (const auto *box = std::get_if<DebugMessageBoxEffect>(&effect))
                        ui::showOwnedMessageBox(target, box->Text, box->Caption);
                    else if (const auto *dialog = std::get_if<MessageDialogEffect>(&effect))
                        ui::runHtmlMessageDialog(target, config(), dialog->Source, true,
                                                 dialog->UrlText);
                    else if (const auto *go = std::get_if<NavigateEffect>(&effect))
                        target->Navigate(go->Url);
                }
            });
            return false;
        }
    }
    return !view->checkNavigation(url, isMainFrame);
}

void ClientHandler::onJavaScriptAlert(CZELCEFView *, const QUrl &origin, const QString &message)
{
    ui::showOwnedMessageBox(CMainFrame::mainWindow(),
                            alertText(origin.toString().toStdString(), message.toStdString()),
                            "Alert");
}

void ClientHandler::onCertificateError(const QWebEngineCertificateError &error)
{
    if (!error.isOverridable())
        return; // the engine refuses the load; there is nothing to ask
    QWebEngineCertificateError pending(error);
    pending.defer();
    const std::string text = certificateMessage(config(), error.url().toString().toStdString());
    QTimer::singleShot(0, this, [pending, text]() mutable {
        const platform::MessageResult answer = ui::showOwnedMessageBox(
                nullptr, text, "The site's security certificate is not trusted:",
                platform::MessageButtons::YesNo);
        if (answer == platform::MessageResult::Yes)
            pending.acceptCertificate();
        else
            pending.rejectCertificate();
    });
}

bool ClientHandler::onFileDialog(CZELCEFView *view)
{
    const CZELConfiguration &cfg = config();
    if (!cfg.Security.DisableFileOpen)
        return false;
    if (!cfg.Files.DisableFileDialogFile.empty() && view) {
        // The engine waits in this call for the chosen files: the message comes after it.
        QPointer<CZELCEFView> target(view);
        QTimer::singleShot(0, view, [this, target] {
            if (target)
                ui::runHtmlMessageDialog(target, config(), config().Files.DisableFileDialogFile,
                                         true, {});
        });
    }
    return true;
}

void ClientHandler::onFeaturePermission(QWebEnginePage *page, const QUrl &origin,
                                        QWebEnginePage::Feature feature)
{
    // Media requests are granted as asked; the engine's other prompts are not offered.
    switch (feature) {
    case QWebEnginePage::MediaAudioCapture:
    case QWebEnginePage::MediaVideoCapture:
    case QWebEnginePage::MediaAudioVideoCapture:
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
        page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionGrantedByUser);
        return;
    case QWebEnginePage::Notifications:
    case QWebEnginePage::Geolocation:
    case QWebEnginePage::MouseLock:
        page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
        return;
    }
}

QWebEnginePage *ClientHandler::onBeforePopup(CZELCEFView *, const QUrl &)
{
    // Pop-ups become tabs of the main window; its tab host refuses them with DisableNewTab.
    CMainFrame *main = CMainFrame::mainWindow();
    if (!main)
        return nullptr;
    CZELCEFView *view = main->tabHost()->openPopupTab();
    return view ? view->page() : nullptr;
}

bool ClientHandler::onPreKeyEvent(CZELCEFView *view, QKeyEvent *event)
{
    const CZELConfiguration &cfg = config();
    const KeyCommand command =
            keyCommandFor(event->key(), event->modifiers(), cfg.Browser.MultithreadedMessageLoop);
    if (command == KeyCommand::None)
        return false;
    if (command != KeyCommand::AlternateOverrides || cfg.Security.EnableAlternateOverrideKeys)
        view->onKeyCommand(command);
    return true;
}

void ClientHandler::onLoadError(CZELCEFView *view, int64_t code, const std::string &text,
                                const std::string &url, bool isMainFrame,
                                LoadErrorAction startedBy)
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
    : QWebEnginePage(handler.app().profile()), m_handler(handler), m_view(view)
{
    connect(this, &QWebEnginePage::certificateError, &handler,
            &ClientHandler::onCertificateError);
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, Feature feature) {
                m_handler.onFeaturePermission(this, origin, feature);
            });
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest &request) {
                if (QWebEnginePage *target =
                            m_handler.onBeforePopup(m_view, request.requestedUrl()))
                    request.openIn(target);
            });
}

bool CZELCEFPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (m_view && isMainFrame)
        m_view->onMainFrameNavigationRequest(type == NavigationTypeRedirect);
    // The program's own error page passes no access test; it is loaded by the program only.
    if (url.scheme() == QLatin1String(kErrorPageScheme.data(),
                                      static_cast<qsizetype>(kErrorPageScheme.size())))
        return m_view && m_view->acceptsErrorPageNavigation(isMainFrame);
    return m_handler.onBeforeBrowse(m_view, url, isMainFrame);
}

QWebEnginePage *CZELCEFPage::createWindow(WebWindowType)
{
    // Reached only when the pop-up request above was refused.
    return nullptr;
}

void CZELCEFPage::javaScriptAlert(const QUrl &securityOrigin, const QString &message)
{
    m_handler.onJavaScriptAlert(m_view, securityOrigin, message);
}

void CZELCEFPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int,
                                           const QString &sourceID)
{
    // A page's console output is not the program's log; only the ready notice of the
    // program's own script is taken.
    if (m_view && sourceID == QLatin1String("userscript:") + QLatin1String(ClientHandler::kDocumentReadyScript))
        m_view->onDocumentReady();
}

QStringList CZELCEFPage::chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                                     const QStringList &acceptedMimeTypes)
{
    if (m_handler.onFileDialog(m_view))
        return {};
    return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
}

} // namespace zel
