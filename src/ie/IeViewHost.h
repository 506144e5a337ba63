// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What an IE view asks of the objects above it. Declared here, as the Chromium views declare
// theirs, so that an IE view needs nothing of the tab host or the frame: the tab host
// implements IeTabHost, the frame IeWindow, and each hands itself to the IE views it holds.

#include "tabs/contract/TabWindow.h"

class QString;

namespace zel {

class CZELHtmlView;
class IeControl;
struct PopupFeatures;

class IeTabHost {
public:
    virtual ~IeTabHost() = default;
    // The page of view completed: its tab label becomes title.
    virtual void htmlViewTitleChanged(CZELHtmlView *view, const QString &title) = 0;
    // Closing view's tab under the tab rules; false when the close was refused.
    virtual bool closeHtmlViewTab(CZELHtmlView *view) = 0;
    // Close Tab in an IE view: the tab host closes the view of tab `index` (false: no such tab).
    virtual bool closeTabAt(int index) = 0;
    // The view was opened only for a page that was then denied: with other tabs in the window
    // only this tab goes, otherwise the window.
    virtual void closeDeniedHtmlView(CZELHtmlView *view) = 0;
    // A new Chromium tab at address (refused with [Browser] DisableNewTab).
    virtual void openChromiumTabAt(const QString &address) = 0;
    // A new IE tab at address (empty: a blank IE tab).
    virtual void openIETabAt(const QString &address) = 0;
    // A page's new-window request the pop-up rules made a tab: a new IE tab at address, unless
    // the window already has [Browser] MaxTabsPerWindow tabs (0: no limit).
    virtual void openIEPopupTab(const QString &address) = 0;
    // A document of view completed; loadedBefore: one had completed in it before.
    virtual void htmlViewLoadEnded(CZELHtmlView *view, bool loadedBefore) = 0;
};

// The window an IE view is shown in: the tab contract's window and what only IE tabs ask.
class IeWindow : public virtual TabWindow {
public:
    // -1..100 for the progress pane (-1 or 100: the bar goes).
    virtual void htmlViewProgress(CZELHtmlView *view, int percent) = 0;
    // Gives the address box's edit field the focus, when the window has one.
    virtual void focusAddressField() = 0;
    // A page's window.moveTo / resizeTo (sizes: of the page area); negative values do nothing.
    virtual void setWindowLeft(int left) = 0;
    virtual void setWindowTop(int top) = 0;
    virtual void setContentWidth(int width) = 0;
    virtual void setContentHeight(int height) = 0;
    // The page asks for full screen (true) or leaves it.
    virtual void setFullScreen(bool fullScreen) = 0;
    // --- pop-ups (the routes of the pop-up policy) ----------------------------------------------
    // A second window holding an IE view for a request of opener, shaped by the [SecondWindow]
    // keys and the geometry the page asked for (sizes as the page's control reports them, so
    // with MaintainZoom in the new view's zoom), its zoom ieNewWindowZoomPercent of the
    // opener's: the new view, without a page, or null when the window cannot be made.
    virtual CZELHtmlView *openIESecondWindow(CZELHtmlView *opener, const PopupFeatures &requested)
        = 0;
    // An unrequested window was blocked: the beep, the status bar's pop-up icon, the "<ur>" line.
    virtual void onPopupBlocked() = 0;
    // A viewer window (no bars, on top, over this window) showing address: the print preview's
    // PDF file. False when none was opened.
    virtual bool showInViewerWindow(const QString &address) = 0;
    // An ISBN highlighting run of view is under way (busy) or over: pane 0's icon says so.
    virtual void htmlViewHighlighting(CZELHtmlView *view, bool busy) = 0;
};

} // namespace zel
