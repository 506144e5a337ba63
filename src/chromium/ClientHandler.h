// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/FilterList.h"
#include "access/LoadError.h"

#include <QObject>
#include <QString>
#include <QWebEnginePage>

#include <string>

class QKeyEvent;
class QWebEngineCertificateError;

namespace zel {

class ClientApp;
class CZELConfiguration;
class CZELCEFView;

// What a key typed into a page does before the page sees it (the handler's key table).
enum class KeyCommand {
    None,          // not ours: the page gets the key
    ReloadIgnoreCache,
    TheaterMode,   // F11
    Overrides,     // Ctrl+Alt+Shift+Insert
    AlternateOverrides, // Ctrl+F4, only with [Security] EnableAlternateOverrideKeys
    Back,
    Forward,
    Home,
    CloseWindow,   // Alt+F4
    ZoomReset,
    ZoomIn,
    ZoomOut,
    FocusAddress,  // Ctrl+D
    Find,          // Ctrl+F
    NewIETab,      // Ctrl+I
    NewWindow,     // Ctrl+N
    Open,          // Ctrl+L, Ctrl+O
    Print,         // Ctrl+P
    Save,          // Ctrl+S
    NewTab,        // Ctrl+T
};

// The key table. F5, Alt+Left/Backspace, Alt+Right, Alt+Home and Alt+F4 always act; F11,
// Ctrl+Alt+Shift+Insert and the Ctrl keys only with [Browser] MultithreadedMessageLoop (in the
// other mode the frame's own shortcuts see them).
KeyCommand keyCommandFor(int key, Qt::KeyboardModifiers modifiers, bool multithreadedLoop);

// "Message From: <host>\n\r\n\r\n\r<message>": the alert text. The origin is lowered; "res://"
// and "javascript:" addresses and "about:blank" stay whole, otherwise everything up to "://",
// then from the first "/" and from the first ":" is cut away.
std::string alertText(const std::string &origin, const std::string &message);

// The text of the certificate question: [Files] CertificateBadFile with every "[URL]" replaced
// by the address when that file can be read, else the built-in text.
std::string certificateMessage(const CZELConfiguration &config, const std::string &url);

class CZELCEFPage;

// The engine client shared by every Chromium tab of the process. Each tab's page reports its
// engine callbacks here; what concerns one tab goes on to that tab's CZELCEFView as a typed
// call, the rest (alerts, certificate questions, file dialogs, permissions, keys) is decided
// here. Keeps no per-tab state. UI thread only.
class ClientHandler : public QObject {
    Q_OBJECT
public:
    explicit ClientHandler(ClientApp &app);

    // The profile's script that reports each main document as ready (parsed and shown); its
    // console line arrives with this name as the source.
    static constexpr const char *kDocumentReadyScript = "zel-document-ready";

    ClientApp &app() const { return m_app; }
    CZELConfiguration &config() const;

    // The "ZELFilterFunction" of the add-on filter library, consulted first by every list
    // check once start-up has loaded it.
    FilterFunctionPtr filterFunction() const { return m_filterFunction; }
    void setFilterFunction(FilterFunctionPtr function) { m_filterFunction = function; }

    // A page for view, reporting here.
    CZELCEFPage *createPage(CZELCEFView *view);

    // --- callbacks of the pages ---------------------------------------------------------------
    bool onBeforeBrowse(CZELCEFView *view, const QUrl &url, bool isMainFrame);
    void onJavaScriptAlert(CZELCEFView *view, const QUrl &origin, const QString &message);
    void onCertificateError(const QWebEngineCertificateError &error);
    // true: the file dialog is refused ([Security] DisableFileOpen).
    bool onFileDialog(CZELCEFView *view);
    void onFeaturePermission(QWebEnginePage *page, const QUrl &origin,
                             QWebEnginePage::Feature feature);
    // A page asks for a new window or tab: the page that receives it, or null to refuse.
    QWebEnginePage *onBeforePopup(CZELCEFView *opener, const QUrl &target);
    // true: the key is handled and the page does not see it.
    bool onPreKeyEvent(CZELCEFView *view, QKeyEvent *event);
    // A load of view failed with a Chromium network error code: the "<e>" line, the last
    // error, and what the view shows instead (DecideLoadError), carried out by the view.
    // startedBy: the error handling that started the failed load (None for any other load).
    void onLoadError(CZELCEFView *view, int64_t code, const std::string &text,
                     const std::string &url, bool isMainFrame, LoadErrorAction startedBy);

    // --- the last load error, process-wide: any tab's error replaces it --------------------
    int64_t LastErrorCode = 0;
    std::string LastErrorUrl;
    std::string LastErrorText;
    // The built-in page for the last error, which is then forgotten.
    std::string takeBuiltInErrorPage();

private:
    ClientApp &m_app;
    FilterFunctionPtr m_filterFunction = nullptr;
};

// One tab's engine page: the engine's synchronous questions and its signals, all handed to the
// ClientHandler with the tab's view.
class CZELCEFPage : public QWebEnginePage {
    Q_OBJECT
public:
    CZELCEFPage(ClientHandler &handler, CZELCEFView *view);

    CZELCEFView *view() const { return m_view; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &message) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceID) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;

private:
    ClientHandler &m_handler;
    CZELCEFView *m_view;
};

} // namespace zel
