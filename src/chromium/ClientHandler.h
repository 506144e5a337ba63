// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/AccessDecision.h"
#include "access/FilterList.h"
#include "access/LoadError.h"
#include "rules/KeyTable.h"
#include "rules/PageCommands.h"
#include "rules/PopupPolicy.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEnginePage>

#include <string>

class QAuthenticator;
class QKeyEvent;
class QWebEngineCertificateError;

namespace zel {

class ClientApp;
class CZELConfiguration;
class CZELCEFView;
class ViewWindow;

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
    const CZELConfiguration &config() const;

    // The "ZELFilterFunction" of the add-on filter library, consulted first by every list
    // check once start-up has loaded it.
    FilterFunctionPtr filterFunction() const { return m_filterFunction; }
    void setFilterFunction(FilterFunctionPtr function) { m_filterFunction = function; }

    // A page for view, reporting here.
    CZELCEFPage *createPage(CZELCEFView *view);

    // --- callbacks of the pages ---------------------------------------------------------------
    // The access decision for a navigation of view.
    NavigationVerdict onBeforeBrowse(CZELCEFView *view, const QUrl &url, bool isMainFrame);
    void onJavaScriptAlert(CZELCEFView *view, const QUrl &origin, const QString &message);
    void onCertificateError(const QWebEngineCertificateError &error);
    enum class FileDialogAnswer { Show, Refuse };
    // [Security] DisableFileOpen refuses the engine's file dialog (and shows [Files]
    // DisableFileDialogFile after the engine's callback).
    FileDialogAnswer onFileDialog(CZELCEFView *view);
    // The server of a page of view, or a proxy, asks for a user name and password. The engine
    // wants the answer before its question returns, and loads no page while it waits, so the
    // log-in dialog cannot be shown inside it: the credentials the view holds for this host and
    // realm answer it (once), else the request is refused at once (the server's refusal is
    // shown) and the view asks with the log-in dialog right after; OK there loads the page
    // again, and this question then finds the typed credentials.
    void onAuthentication(CZELCEFView *view, const QString &host, QAuthenticator *authenticator);
    // A page of opener asks for a new window or tab (decideChromiumPopup): the page that
    // receives it (a tab of the main window or a second window's view), or null when it is
    // refused, blocked or loaded in the opener (after this call).
    QWebEnginePage *onBeforePopup(CZELCEFView *opener, const QUrl &target,
        PopupDisposition disposition, const PopupFeatures &requested);
    // An unrequested window was blocked: the beep ([SecondWindow] DisabledTone and
    // DisableDuration), the status icon of window (may be null) and the "<ur>" line.
    void onPopupBlocked(ViewWindow *window);
    // A page of view called the published function `name` (only the top frame and frames of
    // its origin can). Nothing happens while [Java] EnableExternalJava is FALSE, when the page
    // on show did not come through the access decision, or when no command has the name; a
    // file outside the configured folders is refused with a line on stderr. A command runs
    // through the session's PageCommandHost after this call has returned.
    void onPageCommand(
        CZELCEFView *view, const std::string &name, const std::vector<PageArgument> &arguments);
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
//
// A question may open a nested event loop (an alert box), in which the view, and with it the
// page, may be asked to go. A page is therefore never deleted while one of its questions is
// under way: release() detaches it from its view, and it deletes itself once the question
// has returned.
class CZELCEFPage : public QWebEnginePage {
    Q_OBJECT
public:
    CZELCEFPage(ClientHandler &handler, CZELCEFView *view);

    CZELCEFView *view() const;
    // The view is going: the page is deleted now, or after the question under way.
    void release();

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &message) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
        int lineNumber, const QString &sourceID) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
        const QStringList &acceptedMimeTypes) override;

private:
    // Counts the questions under way for the whole of one engine callback.
    class Question {
    public:
        explicit Question(CZELCEFPage &page)
            : m_page(page)
        {
            ++m_page.m_questions;
        }
        ~Question();
        Question(const Question &) = delete;
        Question &operator=(const Question &) = delete;

    private:
        CZELCEFPage &m_page;
    };

    ClientHandler &m_handler;
    QPointer<CZELCEFView> m_view;
    int m_questions = 0;
    bool m_released = false;
};

} // namespace zel
