// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chromium/ViewHost.h"
#include "rules/TabRules.h"

#include <QTabBar>
#include <QTabWidget>

#include <vector>

namespace zel {

class ClientApp;
class CZELCEFView;
class CZELConfiguration;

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

// The tab host of a frame: one tab per browser view. Opens, labels, selects and closes tabs
// for the views, the frame and start-up, with the tab rules of the [Browser] keys. Views find
// their own tab by identity (indexOfView), so requests about a view always reach its tab, even
// after earlier tabs have been closed.
//
// window is the frame the tab host is shown in (it outlives the tab host; null in tests that
// need no window); the views of the tabs report to it too.
class CZELView : public QTabWidget, public ViewTabHost {
    Q_OBJECT
public:
    CZELView(ClientApp &app, ViewWindow *window, QWidget *parent = nullptr);

    ViewWindow *windowHost() const { return m_window; }
    CZELTabBar *zelTabBar() const { return m_tabBar; }

    // The appearance settings, the forced labels, then the first (Chromium) view, without a
    // page: start-up or the opener loads it.
    CZELCEFView *initialize();

    // Requests (each returns what its sender gets):
    // Close tab `index` under the tab rules (DisableTabClose, or the exit rules of the main
    // window for its last tab).
    TabCloseResult closeTab(int index);
    void setTabLabel(int index, const QString &title);
    // A tab for address with the engine start-up chose (Chromium; IE tabs do not exist yet).
    CZELCEFView *openTab(const QString &address);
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

    CZELCEFView *activeView() const;
    CZELCEFView *viewAt(int index) const;
    int indexOfView(const CZELCEFView *view) const;
    // Removes the tab of view and destroys the view (the frame stays, even when empty).
    void removeView(CZELCEFView *view);

    // ViewTabHost
    void viewTitleChanged(CZELCEFView *view, const QString &title) override;
    TabCloseResult closeViewTab(CZELCEFView *view) override;
    void closeDeniedView(CZELCEFView *view) override;
    QWebEnginePage *openPopup(CZELCEFView *opener) override;

Q_SIGNALS:
    // The active tab changed to index.
    void activeTabChanged(int index);

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    CZELCEFView *addView();
    void showCloseButtonOnActiveTab();
    void refreshSingleTabHiding();

    ClientApp &m_app;
    const CZELConfiguration &m_config;
    ViewWindow *m_window;
    CZELTabBar *m_tabBar;
    std::vector<std::string> m_forcedLabels;
};

} // namespace zel
