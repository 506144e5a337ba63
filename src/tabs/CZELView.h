// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chromium/ViewHost.h"
#include "ie/IeViewHost.h"
#include "rules/TabRules.h"

#include <QTabBar>
#include <QTabWidget>

#include <vector>

namespace zel {

class ClientApp;
class CZELCEFView;
class CZELConfiguration;
class CZELHtmlView;
class IeEngine;
class IeWindow;

// The tab strip: paints each tab in its entry of the custom colour list, in turn.
class CZELTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit CZELTabBar(QWidget *parent = nullptr);
    void setColors(std::vector<TabColor> colors);
    // The colour tab i is painted with (the colours repeat); invalid when none are set.
    QColor tabColor(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<TabColor> m_colors;
};

// The tab host of a frame: one tab per browser view, a Chromium view (CZELCEFView) or an IE view
// (CZELHtmlView). Opens, labels, selects and closes tabs
// for the views, the frame and start-up, with the tab rules of the [Browser] keys. Views find
// their own tab by identity (indexOfView), so requests about a view always reach its tab, even
// after earlier tabs have been closed.
//
// window is the frame the tab host is shown in (it outlives the tab host; null in tests that
// need no window); the views of the tabs report to it too.
class CZELView : public QTabWidget, public ViewTabHost, public IeTabHost {
    Q_OBJECT
public:
    CZELView(ClientApp &app, ViewWindow *window, QWidget *parent = nullptr);

    // The IE views report to ieWindow (the frame; null in tests that need none). Set before
    // initialize().
    void setIeWindow(IeWindow *window) { m_ieWindow = window; }
    // The first view is an IE view whatever start-up chose (a second window an IE page asked
    // for). Set before initialize().
    void setFirstViewInIE(bool ie) { m_firstViewInIE = ie; }
    // The engine of the session's IE tabs, made with the first of them.
    static IeEngine &ieEngine(ClientApp &app);

    ViewWindow *windowHost() const { return m_window; }
    CZELTabBar *zelTabBar() const { return m_tabBar; }

    // The appearance settings, the forced labels, then the first view, without a page: start-up
    // or the opener loads it. With the session's OpenFirstViewInIE the main window's first view
    // is an IE view (and the Chromium view returned is null).
    CZELCEFView *initialize();

    // Requests (each returns what its sender gets):
    // Close tab `index` under the tab rules (DisableTabClose, or the exit rules of the main
    // window for its last tab).
    TabCloseResult closeTab(int index);
    void setTabLabel(int index, const QString &title);
    // A Chromium tab for address (its home page left at the view's default).
    CZELCEFView *openTab(const QString &address);
    // A tab for address with the engine start-up chose for the first view (OpenFirstViewInIE);
    // an IE tab's address becomes its home page. The new view.
    QWidget *openHomeTab(const QString &address);
    // An IE tab; a non-empty address is loaded and its home page is the address with
    // [SecondWindow] NewPageAsHome, else [Browser] HomePage. An empty address leaves a blank tab
    // without a home page.
    CZELHtmlView *openIETab(const QString &address);
    int tabCount() const { return count(); }
    void selectTab(int index);
    // Closes the view of tab `index` as its own close would; Refused when there is no such tab.
    TabCloseResult closeTabView(int index);
    // A Chromium tab at address; null when [Browser] DisableNewTab refuses it. Its home page is
    // the address with [SecondWindow] NewPageAsHome, else [Browser] HomePage.
    CZELCEFView *openChromiumTab(const QString &address);
    // An empty Chromium tab to receive a pop-up; null when DisableNewTab refuses it or the
    // window already has [Browser] MaxTabsPerWindow tabs (0: no limit).
    CZELCEFView *openPopupTab();

    // The active tab and the tab at index, whichever engine shows it (null without one).
    BrowserTab *activeTab() const;
    BrowserTab *tabAt(int index) const;
    // The active view and the view of a tab when it is a Chromium view (null for IE views).
    CZELCEFView *activeView() const;
    CZELCEFView *viewAt(int index) const;
    // The same for IE views.
    CZELHtmlView *activeHtmlView() const;
    CZELHtmlView *htmlViewAt(int index) const;
    int indexOfView(const QWidget *view) const;
    // Removes the tab of view and destroys the view (the frame stays, even when empty).
    void removeView(QWidget *view);

    // ViewTabHost
    void viewTitleChanged(CZELCEFView *view, const QString &title) override;
    TabCloseResult closeViewTab(CZELCEFView *view) override;
    void closeDeniedView(CZELCEFView *view) override;
    QWebEnginePage *openPopup(CZELCEFView *opener) override;
    void openInIETab(const QString &address) override;

    // IeTabHost
    void htmlViewTitleChanged(CZELHtmlView *view, const QString &title) override;
    bool closeHtmlViewTab(CZELHtmlView *view) override;
    bool closeTabAt(int index) override;
    void closeDeniedHtmlView(CZELHtmlView *view) override;
    void openChromiumTabAt(const QString &address) override;
    void openIETabAt(const QString &address) override;
    void openIEPopupTab(const QString &address) override;
    void htmlViewLoadEnded(CZELHtmlView *view, bool loadedBefore) override;

Q_SIGNALS:
    // The active tab changed to index.
    void activeTabChanged(int index);

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    CZELCEFView *addView();
    CZELHtmlView *addHtmlView();
    void closeDeniedWidget(QWidget *view);
    void showCloseButtonOnActiveTab();
    void refreshSingleTabHiding();

    ClientApp &m_app;
    const CZELConfiguration &m_config;
    ViewWindow *m_window;
    IeWindow *m_ieWindow = nullptr;
    bool m_firstViewInIE = false;
    CZELTabBar *m_tabBar;
    std::vector<std::string> m_forcedLabels;
};

} // namespace zel
