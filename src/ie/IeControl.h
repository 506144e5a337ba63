// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rules/PopupPolicy.h"

#include <QPointer>
#include <QRect>
#include <QUrl>
#include <QWidget>

class QWebEnginePage;
class QWebEngineView;
class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;

namespace zel {

class IeControl;
class IeControlPage;
class IeEngine;

// The before-navigate event: the handler sets Cancel to stop the navigation. It comes for
// every frame's navigation; MainFrame tells which (the view checks them all alike).
struct IeBeforeNavigate {
    QUrl Url;
    bool MainFrame = true;
    bool Cancel = false;
};

// The new-window event: the address, the control's flags (ieNewWindowFlags of the engine's
// disposition) and the geometry the page asked for. The handler hands the control that
// receives the new window in Target, or leaves it null to cancel the request.
struct IeNewWindow {
    QUrl Url;
    uint32_t Flags = 0;
    PopupFeatures Requested;
    IeControl *Target = nullptr;
};

// The browser control of an IE tab: a small facade with the shape the IE view was written
// against (navigate, history, stop, refresh, optical zoom, a few commands; the control's
// events as signals), on a Qt WebEngine page of the IE engine's profile.
//
// Events are emitted on the UI thread from inside the engine's callbacks: beforeNavigate and
// newWindow must be answered at once (connect them directly) and must not change the page or
// open modal loops; the others may be connected as the receiver likes.
class IeControl : public QWidget {
    Q_OBJECT
public:
    // The command numbers of commandStateChange.
    static constexpr int CommandNavigateForward = 1;
    static constexpr int CommandNavigateBack = 2;

    // The commands exec runs.
    enum class Command {
        Cut,
        Copy,
        Paste,
        SelectAll,
        Print, // the engine's print request (the page's own window.print)
    };

    explicit IeControl(IeEngine &engine, QWidget *parent = nullptr);
    ~IeControl() override;

    IeEngine &engine() const { return m_engine; }
    QWebEnginePage *page() const;
    QWebEngineView *browser() const { return m_browser; }

    // --- operations -------------------------------------------------------------------------
    // Navigate2: loads url; the navigation raises beforeNavigate like any other.
    void Navigate2(const QUrl &url);
    void GoBack();
    void GoForward();
    // The control's own start page (the view decides about the configured home pages).
    void GoHome();
    void Stop();
    void Refresh();
    // Optical zoom in percent (the engine applies 25 to 500).
    void setOpticalZoom(int percent);
    int opticalZoom() const { return m_zoomPercent; }
    void exec(Command command);
    // Runs script in the page's main world, without a result.
    void runScript(const QString &script);
    // The selected text of the document (empty without a selection).
    QString selectedText() const;

    QUrl locationUrl() const;
    QString locationName() const;
    bool busy() const { return m_busy; }
    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }
    // Opened for a new-window request of a page (window.closing is then the window's).
    bool isChildWindow() const { return m_childWindow; }
    void setChildWindow(bool child) { m_childWindow = child; }

Q_SIGNALS:
    void beforeNavigate(zel::IeBeforeNavigate *event);
    void newWindow(zel::IeNewWindow *event);
    void navigateComplete(const QUrl &url);
    void documentComplete(const QUrl &url);
    void titleChange(const QString &text);
    void statusTextChange(const QString &text);
    void commandStateChange(int command, bool enabled);
    // progress of maximum; -1 when the load has ended.
    void progressChange(int progress, int maximum);
    void downloadBegin();
    void downloadComplete();
    void windowClosing(bool isChildWindow);
    void windowSetLeft(int left);
    void windowSetTop(int top);
    void windowSetWidth(int width);
    void windowSetHeight(int height);
    void fullScreenChange(bool fullScreen);
    // A page's file input asked for a file dialog and the lockdown gate refused it (emitted
    // inside the engine's question).
    void fileDialogRefused();

private:
    friend class IeControlPage;
    bool onNavigationRequest(const QUrl &url, bool isMainFrame);
    void onNewWindowRequested(QWebEngineNewWindowRequest &request);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void onGeometryChangeRequested(const QRect &geometry);
    void refreshCommandStates();

    IeEngine &m_engine;
    QWebEngineView *m_browser = nullptr;
    IeControlPage *m_page = nullptr;
    int m_zoomPercent = 100;
    bool m_busy = false;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    bool m_commandStatesSent = false;
    bool m_childWindow = false;
    // The last main-frame navigation was cancelled: the engine may still report the end of that
    // load, which completes no document.
    bool m_lastMainCancelled = false;
};

} // namespace zel
