// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a tab of either engine tells or asks the window it is shown in. The window follows the
// active tab only: a report of another tab changes nothing on show.

class QString;

namespace zel {

class BrowserTab;

class TabWindow {
public:
    virtual ~TabWindow() = default;
    // 0 for the main window, 1.. for the windows opened after it.
    virtual int frameOrdinal() const = 0;
    // The tab's page title changed (the caption follows).
    virtual void tabCaptionChanged(BrowserTab *tab) = 0;
    // The tab's address changed (the address box and the caption follow).
    virtual void tabAddressChanged(BrowserTab *tab) = 0;
    // The tab started or stopped loading, its history or zoom changed (Back, Forward, Stop, the
    // status panes follow).
    virtual void tabStateChanged(BrowserTab *tab) = 0;
    // The page's status text (the address under the mouse, a download's); empty for none.
    virtual void tabStatusText(BrowserTab *tab, const QString &text) = 0;
    // [Browser] CheckAlwaysOnTop: the on-top list's answer for the active page's title.
    virtual void setTopmost(bool topmost) = 0;
    // Asks this window to close, after the current event (the close rules still apply).
    virtual void closeWindow() = 0;
    // CloseBrowser: records the close reason and asks the main window to close.
    virtual void closeBrowser(int reason) = 0;
    // A numbered command of the window (CommandId) that a key of the tab stands for: it runs as
    // if chosen from a menu.
    virtual void runCommand(int id) = 0;
    // Second windows of the session open now.
    virtual int secondWindowCount() const = 0;
};

} // namespace zel
