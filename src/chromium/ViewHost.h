// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a Chromium view asks of the objects above it. The view's folder declares these so that a
// view needs nothing of the tab host or the frame: the tab host implements ViewTabHost, the
// frame ViewWindow, and each hands itself to the views it holds.

#include "tabs/contract/BrowserTab.h"
#include "tabs/contract/TabWindow.h"

class QString;
class QWebEnginePage;

namespace zel {

class CZELCEFView;
struct PopupFeatures;

// The tab host holding a view.
class ViewTabHost {
public:
    virtual ~ViewTabHost() = default;
    // The view's page title changed: its tab label follows.
    virtual void viewTitleChanged(CZELCEFView *view, const QString &title) = 0;
    // Closing the view's tab (Close Tab, the page's window.close()) under the tab rules.
    virtual TabCloseResult closeViewTab(CZELCEFView *view) = 0;
    // The view was opened only for a page that was then denied: with other tabs in the window
    // only this tab goes, otherwise the window.
    virtual void closeDeniedView(CZELCEFView *view) = 0;
    // A page of opener asks for a new window or tab: the page that receives it, or null when
    // it is refused.
    virtual QWebEnginePage *openPopup(CZELCEFView *opener) = 0;
    // An address the open-in-IE list gives to the other engine: a new IE tab at it.
    virtual void openInIETab(const QString &address) = 0;
};

// The window a view is shown in: the tab contract's window and what only Chromium tabs ask.
class ViewWindow : public virtual TabWindow {
public:
    virtual void toggleTheaterMode() = 0;
    virtual void newTabCommand() = 0;
    // A viewer window over this window's area; its view, without a page, or null.
    virtual CZELCEFView *openViewerWindow() = 0;
    // --- pop-ups (the routes of the pop-up policy) ----------------------------------------------
    // A second window for a request of opener (null when it has none), shaped by the
    // [SecondWindow] keys and the geometry the page asked for: its view, whose browser exists
    // without a page, or null when the window cannot be made.
    virtual CZELCEFView *openSecondWindow(CZELCEFView *opener, const PopupFeatures &requested) = 0;
    // An empty tab of the session's main window to receive a pop-up; null when the tab rules
    // refuse it.
    virtual CZELCEFView *openPopupTabInMainWindow() = 0;
    // A window of a page was blocked: the status bar's pop-up icon.
    virtual void showPopupBlocked() = 0;
    // The administrator overrides (Ctrl+Alt+Shift+Insert, or Ctrl+F4 where allowed): the
    // keyword dialog, after the current event.
    virtual void overrideCommand() = 0;
};

} // namespace zel
