// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of its IE tabs: what an IE view reports, and the commands the window hands
// to an active IE view.
#include "frame/CMainFrame.h"

#include "bars/FrameBars.h"
#include "bars/FrameStatusBar.h"
#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "chromium/ClientHandler.h"
#include "chromium/FindDialog.h"
#include "config/Configuration.h"
#include "frame/PrintOperation.h"
#include "ie/CZELHtmlView.h"
#include "rules/CloseRules.h"
#include "rules/IeRules.h"
#include "tabs/CZELView.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QWebEnginePage>

#include <memory>

namespace zel {

CZELHtmlView *CMainFrame::activeHtmlView() const
{
    return m_tabHost ? m_tabHost->activeHtmlView() : nullptr;
}

void CMainFrame::htmlViewCaptionChanged(CZELHtmlView *view)
{
    if (view && view == activeHtmlView())
        showCaption(view->title(), view->currentAddress());
}

void CMainFrame::htmlViewAddressChanged(CZELHtmlView *view)
{
    if (view && view == activeHtmlView())
        showAddress(view->title(), view->currentAddress());
}

void CMainFrame::htmlViewStateChanged(CZELHtmlView *view)
{
    if (!view || view != activeHtmlView())
        return;
    refreshHtmlViewPanes(view);
    Q_EMIT commandStatesChanged();
}

void CMainFrame::refreshHtmlViewPanes(CZELHtmlView *view)
{
    if (!m_statusBar || !view)
        return;
    m_statusBar->setLoading(view->loading());
    m_statusBar->setSecureAddress(view->currentAddress());
    m_statusBar->setZoomPercent(view->ZoomPercent());
}

void CMainFrame::htmlViewStatusText(CZELHtmlView *view, const QString &text)
{
    if (m_statusBar && view == activeHtmlView())
        m_statusBar->setMessage(text);
}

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
    const int zoom = ieNewWindowZoomPercent(m_config, opener ? opener->ZoomPercent() : 100);
    // The page's sizes as its control reports them in the new view: zoomed with MaintainZoom.
    PopupFeatures asked = requested;
    if (asked.Width > 0)
        asked.Width = ieRequestedWindowSize(m_config, requested.Width, zoom);
    if (asked.Height > 0)
        asked.Height = ieRequestedWindowSize(m_config, requested.Height, zoom);
    QScreen *screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : QSize();
    CMainFrame *frame = openSecondFrame(
        placeSecondWindow(m_config, asked, screenSize.width(), screenSize.height()), true);
    CZELHtmlView *view = frame->activeHtmlView();
    if (!view) {
        frame->close();
        return nullptr;
    }
    view->ViewHomePage = m_config.Browser.HomePage;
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
        m_statusBar->setLoading(view->loading());
}

void CMainFrame::newIETabCommand()
{
    if (m_config.MenuItems.AppOpenIETab.empty() || !m_tabHost)
        return;
    const std::string &address = m_config.Browser.TabHomePage.empty()
        ? m_config.Browser.HomePage
        : m_config.Browser.TabHomePage;
    m_tabHost->openIETab(QString::fromStdString(address));
    focusAddressBox();
}

bool CMainFrame::htmlViewZoom(int command)
{
    CZELHtmlView *view = activeHtmlView();
    if (!view)
        return false;
    view->SetZoomPercent(ieZoomPercentAfter(command, view->ZoomPercent()));
    refreshHtmlViewPanes(view);
    return true;
}

void CMainFrame::htmlViewFind(CZELHtmlView *view)
{
    // One find dialog per IE view; a second command brings it forward.
    if (auto *open = view->findChild<FindDialog *>(QString(), Qt::FindDirectChildrenOnly)) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto *dialog = new FindDialog(view);
    QPointer<CZELHtmlView> target(view);
    auto finder = std::make_shared<PageFinder>();
    connect(dialog, &FindDialog::findNext, view,
        [target, finder](const QString &text, bool down, bool matchCase) {
            if (target)
                finder->findNext(target->control()->page(), text, down, matchCase);
        });
    connect(dialog, &FindDialog::closed, view, [target, finder] {
        if (target)
            finder->stop(target->control()->page());
    });
    dialog->show();
}

bool CMainFrame::htmlViewCommand(int id)
{
    if (id == CommandId::NewIETab) {
        newIETabCommand();
        return true;
    }
    CZELHtmlView *view = activeHtmlView();
    if (!view)
        return false;
    switch (id) {
    // A text field of the window with the focus (the address box) takes the clipboard
    // commands; otherwise the page does.
    case CommandId::Cut:
    case CommandId::Copy:
    case CommandId::Paste: {
        if (focusedEdit())
            return false;
        const IeControl::Command command = id == CommandId::Cut ? IeControl::Command::Cut
            : id == CommandId::Copy                             ? IeControl::Command::Copy
                                                                : IeControl::Command::Paste;
        view->control()->exec(command);
        return true;
    }
    case CommandId::Find:
        if (!m_config.Buttons.Find.empty())
            htmlViewFind(view);
        return true;
    case CommandId::ZoomNormal:
    case CommandId::ZoomPane:
    case CommandId::ZoomIn:
    case CommandId::ZoomOut:
        return htmlViewZoom(id);
    // The print operation, with the IE tab's own command for the request; the window menu's
    // Print serves IE tabs only.
    case CommandId::Print:
    case CommandId::SystemPrint:
        if (!m_config.Buttons.Print.empty())
            RunPrintOperation(*this, PrintCommandRequest(m_config, view->currentAddress()));
        return true;
    case CommandId::PrintPreview:
        if (!m_config.Buttons.PrintPreview.empty())
            RunPrintOperation(*this, PrintRequest { true, true, view->currentAddress() });
        return true;
    default:
        return view->OnCommand(id);
    }
}

} // namespace zel
