// SPDX-License-Identifier: GPL-3.0-or-later
#include "ie/IeControl.h"

#include "chromium/PopupRequest.h"
#include "ie/IeEngine.h"
#include "rules/LockdownGate.h"

#include <QVBoxLayout>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>

namespace zel {

// The page of one control: hands the engine's synchronous questions to the control.
class IeControlPage : public QWebEnginePage {
public:
    // The page is a QObject child of the control; the control's destructor deletes it itself, so
    // the reference kept here never outlives the control.
    IeControlPage(QWebEngineProfile *profile, IeControl &control)
        : QWebEnginePage(profile, &control)
        , m_control(control)
    {
    }

protected:
    // Every frame's navigation is put to the control synchronously, whatever its type; false from
    // the control stops that navigation.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        return m_control.onNavigationRequest(url, isMainFrame);
    }

    QWebEnginePage *createWindow(WebWindowType) override
    {
        // Reached only when the new-window event cancelled the request.
        return nullptr;
    }

    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
        const QStringList &acceptedMimeTypes) override
    {
        // A page's file input opens a file dialog only where the lockdown gate allows one.
        if (!decideFileDialog(m_control.m_engine.config(), FileDialogKind::Upload).allowed()) {
            // Emitted while the engine still waits for this answer, so receivers must not open
            // modal loops here.
            Q_EMIT m_control.fileDialogRefused();
            // An empty list tells the engine that no file was chosen.
            return {};
        }
        return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
    }

private:
    IeControl &m_control;
};

IeControl::IeControl(IeEngine &engine, QWidget *parent)
    : QWidget(parent)
    , m_engine(engine)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The page is announced to the engine before any load, so that a renewed profile stays until
    // this page has gone.
    m_page = new IeControlPage(engine.profile(), *this);
    engine.adoptPage(m_page);
    m_browser = new QWebEngineView(this);
    m_browser->setPage(m_page);
    layout->addWidget(m_browser);
    // Focus given to the control goes on to the view.
    setFocusProxy(m_browser);

    connect(m_page, &QWebEnginePage::loadingChanged, this, &IeControl::onLoadingChanged);
    connect(m_page, &QWebEnginePage::newWindowRequested, this, &IeControl::onNewWindowRequested);
    // The engine's percent maps onto a fixed maximum of 100.
    connect(m_page, &QWebEnginePage::loadProgress, this,
        [this](int percent) { Q_EMIT progressChange(percent, 100); });
    connect(m_page, &QWebEnginePage::titleChanged, this, &IeControl::titleChange);
    connect(m_page, &QWebEnginePage::linkHovered, this, &IeControl::statusTextChange);
    // The back and forward states are refreshed before navigateComplete, so its handlers read the
    // current canGoBack and canGoForward.
    connect(m_page, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        refreshCommandStates();
        Q_EMIT navigateComplete(url);
    });
    // The flag tells receivers whether this control was opened for a page's new-window request.
    connect(m_page, &QWebEnginePage::windowCloseRequested, this,
        [this] { Q_EMIT windowClosing(m_childWindow); });
    connect(m_page, &QWebEnginePage::geometryChangeRequested, this,
        &IeControl::onGeometryChangeRequested);
    connect(m_page, &QWebEnginePage::fullScreenRequested, this,
        [this](QWebEngineFullScreenRequest request) {
            // Full-screen requests are always accepted; the receiver of fullScreenChange decides
            // how the window shows it.
            request.accept();
            Q_EMIT fullScreenChange(request.toggleOn());
        });
}

IeControl::~IeControl()
{
    // The page must go before the view that shows it.
    m_browser->setPage(nullptr);
    delete m_page;
    m_page = nullptr;
}

QWebEnginePage *IeControl::page() const
{
    return m_page;
}

// --- operations ------------------------------------------------------------------------------

void IeControl::Navigate2(const QUrl &url)
{
    m_page->load(url);
}

void IeControl::GoBack()
{
    m_page->triggerAction(QWebEnginePage::Back);
}

void IeControl::GoForward()
{
    m_page->triggerAction(QWebEnginePage::Forward);
}

void IeControl::GoHome()
{
    // There is no system start page here: a blank page.
    m_page->load(QUrl(QStringLiteral("about:blank")));
}

void IeControl::Stop()
{
    m_page->triggerAction(QWebEnginePage::Stop);
}

void IeControl::Refresh()
{
    m_page->triggerAction(QWebEnginePage::Reload);
}

void IeControl::setOpticalZoom(int percent)
{
    m_zoomPercent = percent;
    // The stored percent is not clamped, only the factor: 300 gives 3.0, while 10 gives 0.1,
    // raised to 0.25, and opticalZoom still returns 10.
    m_page->setZoomFactor(std::clamp(percent / 100.0, 0.25, 5.0));
}

void IeControl::exec(Command command)
{
    switch (command) {
    case Command::Cut:
        m_page->triggerAction(QWebEnginePage::Cut);
        break;
    case Command::Copy:
        m_page->triggerAction(QWebEnginePage::Copy);
        break;
    case Command::Paste:
        m_page->triggerAction(QWebEnginePage::Paste);
        break;
    case Command::SelectAll:
        m_page->triggerAction(QWebEnginePage::SelectAll);
        break;
    case Command::Print:
        // The page's own window.print, so printing goes through the engine's print request like a
        // page script would.
        m_page->runJavaScript(QStringLiteral("window.print();"));
        break;
    }
}

void IeControl::runScript(const QString &script)
{
    m_page->runJavaScript(script);
}

QString IeControl::selectedText() const
{
    return m_page->selectedText();
}

QUrl IeControl::locationUrl() const
{
    return m_page->url();
}

QString IeControl::locationName() const
{
    return m_page->title();
}

// --- engine callbacks ------------------------------------------------------------------------

bool IeControl::onNavigationRequest(const QUrl &url, bool isMainFrame)
{
    // Cancel starts false; directly connected handlers set it during the emit, so it is read right
    // after.
    IeBeforeNavigate event { url, isMainFrame, false };
    Q_EMIT beforeNavigate(&event);
    // Only main-frame answers are remembered; a refused sub-frame navigation leaves the flag as it
    // was.
    if (isMainFrame)
        m_lastMainCancelled = event.Cancel;
    return !event.Cancel;
}

void IeControl::onNewWindowRequested(QWebEngineNewWindowRequest &request)
{
    IeNewWindow event;
    event.Url = request.requestedUrl();
    // The flags combine the engine's disposition with whether a user gesture started the request.
    event.Flags = ieNewWindowFlags(popupDispositionOf(request), request.isUserInitiated());
    event.Requested = popupFeaturesOf(request);
    Q_EMIT newWindow(&event);
    // No Target: the request is not opened in any page and the handler has cancelled it.
    if (!event.Target)
        return;
    // Marked before the page is handed over, so the new control's windowClosing already reports it
    // as a child window.
    event.Target->setChildWindow(true);
    request.openIn(event.Target->page());
}

void IeControl::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        // Busy lasts from the start of a load until any of the three end statuses.
        m_busy = true;
        Q_EMIT downloadBegin();
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus:
    case QWebEngineLoadingInfo::LoadStoppedStatus: {
        m_busy = false;
        refreshCommandStates();
        // A progress of -1 tells receivers the load has ended.
        Q_EMIT progressChange(-1, 100);
        Q_EMIT downloadComplete();
        // A navigation the view cancelled leaves the page on show as it was: no document
        // completed.
        const bool cancelled
            = info.status() != QWebEngineLoadingInfo::LoadSucceededStatus && m_lastMainCancelled;
        if (!cancelled)
            Q_EMIT documentComplete(info.url());
        break;
    }
    }
}

void IeControl::onGeometryChangeRequested(const QRect &geometry)
{
    // The engine gives the whole rectangle for a move and for a resize; the control's events
    // are one per value that changes.
    const QWidget *window = this->window();
    // Position is compared with the top-level window, size with this control's page area; a
    // resizeTo that keeps x and y emits only the width and height events.
    if (geometry.x() != window->x())
        Q_EMIT windowSetLeft(geometry.x());
    if (geometry.y() != window->y())
        Q_EMIT windowSetTop(geometry.y());
    if (geometry.width() != width())
        Q_EMIT windowSetWidth(geometry.width());
    if (geometry.height() != height())
        Q_EMIT windowSetHeight(geometry.height());
}

void IeControl::refreshCommandStates()
{
    const bool back = m_page->history()->canGoBack();
    const bool forward = m_page->history()->canGoForward();
    // The first call emits both states unconditionally so receivers start from known values; later
    // calls emit only what changed, forward before back.
    const bool first = !m_commandStatesSent;
    m_commandStatesSent = true;
    if (first || forward != m_canGoForward) {
        m_canGoForward = forward;
        Q_EMIT commandStateChange(CommandNavigateForward, forward);
    }
    if (first || back != m_canGoBack) {
        m_canGoBack = back;
        Q_EMIT commandStateChange(CommandNavigateBack, back);
    }
}

} // namespace zel
