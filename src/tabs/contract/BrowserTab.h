// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The tab contract: what the window, the commands, the home action, the page commands, the
// downloads, printing and the pop-ups ask of a tab, whichever engine shows its page. A Chromium
// tab (CZELCEFView) and an IE tab (CZELHtmlView) each implement it once; the differences between
// the two engines are rows of the tables behind it (the key table's places, the zoom steps) or
// the few overrides below.

#include "rules/Commands.h"

#include <QWidget>

#include <optional>
#include <string>

class QWebEnginePage;

namespace zel {

class CZELConfiguration;

// How a request to close a tab ended.
enum class TabCloseResult {
    Closed, // the tab (and with the last tab perhaps its window) goes
    Refused, // a rule or the user kept it
};

class BrowserTab {
public:
    virtual ~BrowserTab() = default;

    int TabIndex = -1; // the index its tab had when it last became active (the tab host's)
    std::string ViewHomePage; // this tab's home page (set by whoever opened it)

    // The widget the tab host shows for the tab.
    virtual QWidget *tabWidget() = 0;
    // The page of the tab (null before a Chromium tab has its browser).
    virtual QWebEnginePage *tabPage() const = 0;
    // An IE tab: the commands and rules of the other engine's tabs.
    virtual bool isIETab() const = 0;

    virtual std::string title() const = 0;
    virtual std::string currentAddress() const = 0;
    // Loading now (Stop is enabled, the status bar shows it).
    virtual bool isLoading() const = 0;
    // The zoom the status bar shows, in percent.
    virtual int zoomPercent() const = 0;

    // A typed text, a favorite, the open dialog's address, another program's address: the tab's
    // navigation (a Chromium tab turns a text that is no address into a search), then the
    // access decision like any other navigation.
    virtual void Navigate(const std::string &text) = 0;
    // Home: [Browser] HomeButtonClose closes, else the tab's home page, else [Browser] HomePage.
    virtual void GoHome() = 0;

    // A command of the tab (CommandId): true when the tab took it (also when it does nothing in
    // this engine, such as Properties in a Chromium tab); false when it is the window's. The
    // window asks the tab first (menus, buttons, keys and other programs alike). One switch for
    // both engines (TabCommands.cpp); what differs is in the steps below.
    bool runTabCommand(int id);
    // The state of a command the tab decides (Back, Forward, Stop, the engine's own commands);
    // nothing when the window decides it.
    std::optional<CommandState> tabCommandState(int id) const;

    // The configuration the tab runs under.
    virtual const CZELConfiguration &tabConfig() const = 0;

    // Close Tab: asks the tab host under the tab rules.
    virtual TabCloseResult requestClose() = 0;

    // The page on show came through the access decision (page commands run only then).
    virtual bool pageCommandsAllowed() const = 0;

    // --- the steps of the commands (runTabCommand) -------------------------------------------
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void stopLoad() = 0;
    // Refresh, F5: the page again, past the cache.
    virtual void reloadPage() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    // Stop is enabled (a Chromium tab: loading; an IE tab: a navigation under way).
    virtual bool canStop() const = 0;
    // Scroll Up / Scroll Down by the configured step.
    virtual void scrollPage(bool up) = 0;
    // Cut, Copy or Paste in the page.
    virtual void editCommand(int id) = 0;
    // Zoom In, Zoom Out, Zoom Normal and the zoom pane, by the engine's steps.
    virtual void zoomCommand(int id) = 0;
    // Find (only with a [Buttons] Find label): the tab's find dialog.
    virtual void findCommand() = 0;
    // Save (only with a [Buttons] Save label): the page on show downloaded.
    virtual void saveCommand() = 0;
    // What Mark Site sends as the page's content.
    virtual std::string markSiteContent() const = 0;
    // A command only one engine has (the other engine's commands do nothing there): true when
    // the tab took it.
    virtual bool engineCommand(int id) = 0;
    virtual std::optional<CommandState> engineCommandState(int id) const = 0;

    // --- what the effects of an access decision ask of the tab (runAccessEffects) ----------
    // The message page source (a [Files] page) over the tab, with the address text.
    virtual void showMessagePage(const std::string &source, const std::string &urlText) = 0;
    // The address belongs to the other engine's tabs: a tab of that engine opens it.
    virtual void openInOtherEngine(const std::string &url) = 0;
    // A PDF document: the engine's own viewer in a viewer window, or the external viewer.
    virtual void showPdf(const std::string &url, bool internalViewer) = 0;
    // A "!" line of the URL list: the download-and-open dialog on the address.
    virtual void openDownloadDialog(const std::string &url) = 0;
    // The tab was opened only for a page that was then denied: it goes (or its window).
    virtual void closeDeniedPage(bool stopLoad) = 0;
};

// The tab a widget of the tab host is; null for anything else.
inline BrowserTab *browserTabOf(QWidget *widget)
{
    return dynamic_cast<BrowserTab *>(widget);
}

} // namespace zel
