// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of its IE tabs: what an IE view reports, and the commands the window hands
// to an active IE view.
#include "frame/CMainFrame.h"

#include "bars/FrameBars.h"
#include "bars/FrameStatusBar.h"
#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "chromium/ClientHandler.h"
#include "config/Configuration.h"
#include "frame/PrintOperation.h"
#include "ie/CZELHtmlView.h"
#include "rules/CloseRules.h"
#include "rules/IeRules.h"
#include "rules/LockdownGate.h"
#include "tabs/CZELView.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QWebEnginePage>

namespace zel {

// Null when the window has no tab host, so any view a caller compares with it then counts as
// inactive.
CZELHtmlView *CMainFrame::activeHtmlView() const
{
    return m_tabHost ? m_tabHost->activeHtmlView() : nullptr;
}

// Only the active tab's view drives the bar, and a negative percent becomes 100: the -1 a view
// reports on a completed document ends the display.
void CMainFrame::htmlViewProgress(CZELHtmlView *view, int percent)
{
    // Outside 1..99 the bar goes.
    if (m_statusBar && view == activeHtmlView())
        m_statusBar->setProgress(percent < 0 ? 100 : percent);
}

void CMainFrame::setFullScreen(bool fullScreen)
{
    if (fullScreen)
        showFullScreen();
    else
        showNormal();
}

CZELHtmlView *CMainFrame::openIESecondWindow(CZELHtmlView *opener, const PopupFeatures &requested)
{
    // The new window's zoom is derived from the opener's percent, or from 100 when there is no
    // opener.
    const int zoom = ieNewWindowZoomPercent(m_config, opener ? opener->zoomPercent() : 100);
    // The page's sizes as its control reports them in the new view: zoomed with MaintainZoom.
    PopupFeatures asked = requested;
    // Zero or less means the page asked for no size on that axis; only a positive size is rescaled
    // with the zoom, and the other stays as requested.
    if (asked.Width > 0)
        asked.Width = ieRequestedWindowSize(m_config, requested.Width, zoom);
    if (asked.Height > 0)
        asked.Height = ieRequestedWindowSize(m_config, requested.Height, zoom);
    QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen the size is an invalid QSize, width and height -1, which
    // placeSecondWindow receives as it is.
    const QSize screenSize = screen ? screen->geometry().size() : QSize();
    CMainFrame *frame = openSecondFrame(
        placeSecondWindow(m_config, asked, screenSize.width(), screenSize.height()), true);
    CZELHtmlView *view = frame->activeHtmlView();
    // A new frame without an IE view is closed again and the caller gets null, so the page's
    // new-window request is left without a target.
    if (!view) {
        frame->close();
        return nullptr;
    }
    view->ViewHomePage = m_config.Browser.HomePage;
    // SetZoomPercent also stores the percent that the view reapplies on its first completed
    // document.
    view->SetZoomPercent(zoom);
    frame->refreshStatusPanes();
    return view;
}

void CMainFrame::onPopupBlocked()
{
    if (ClientHandler *handler = m_app.handler())
        handler->onPopupBlocked(this);
}

bool CMainFrame::showInViewerWindow(const QString &address)
{
    CZELCEFView *viewer = openViewerWindow();
    if (!viewer)
        return false;
    viewer->showViewerPage(address);
    return true;
}

void CMainFrame::htmlViewHighlighting(CZELHtmlView *view, bool busy)
{
    if (!m_statusBar || view != activeHtmlView())
        return;
    if (busy)
        m_statusBar->setHighlighting();
    else
        m_statusBar->setLoading(view->isLoading());
}

void CMainFrame::newIETabCommand()
{
    if (!m_tabHost)
        return;
    // The open rules see the current tab count, so a limit on tabs can refuse the command before
    // anything opens.
    OpenRequest request { OpenKind::NewIETabCommand, m_tabHost->tabCount() };
    if (!decideOpen(m_config, request).allowed())
        return;
    // An empty tab home page falls back to the window's home page.
    const std::string &address = m_config.Browser.TabHomePage.empty()
        ? m_config.Browser.HomePage
        : m_config.Browser.TabHomePage;
    m_tabHost->openIETab(QString::fromStdString(address));
    focusAddressBox();
}

} // namespace zel
