// SPDX-License-Identifier: GPL-3.0-or-later
#include "tabs/CZELView.h"

#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "chromium/DownloadHandler.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "dialogs/HtmlMessageDialog.h"
#include "dialogs/WidgetText.h"
#include "ie/CZELHtmlView.h"
#include "ie/IeEngine.h"
#include "rules/CloseRules.h"
#include "timers/SessionTimers.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QDialog>
#include <QPointer>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTimer>
#include <QWebEngineProfile>

namespace zel {

namespace {
// Room for a tab's margins and its close button beside the label.
constexpr int kTabChrome = 48;
} // namespace

// --- CZELTabBar ------------------------------------------------------------------------------

CZELTabBar::CZELTabBar(QWidget *parent)
    : QTabBar(parent)
{
    // The tab strip has no context menu.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

void CZELTabBar::setColors(std::vector<TabColor> colors)
{
    m_colors = std::move(colors);
    update();
}

QColor CZELTabBar::tabColor(int index) const
{
    if (m_colors.empty() || index < 0)
        return {};
    const TabColor &c = m_colors[static_cast<size_t>(index) % m_colors.size()];
    return QColor(c.red, c.green, c.blue);
}

void CZELTabBar::paintEvent(QPaintEvent *event)
{
    if (m_colors.empty()) {
        QTabBar::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        const QColor color = tabColor(i);
        option.palette.setColor(QPalette::Button, color);
        option.palette.setColor(QPalette::Window, color);
        // Fill first: not every style paints the tab shape with the palette.
        painter.fillRect(option.rect.adjusted(1, 1, -1, 0), color);
        painter.drawControl(QStyle::CE_TabBarTabLabel, option);
    }
}

// --- CZELView --------------------------------------------------------------------------------

CZELView::CZELView(ClientApp &app, ViewWindow *window, QWidget *parent)
    : QTabWidget(parent)
    , m_app(app)
    , m_config(app.config())
    , m_window(window)
    , m_tabBar(new CZELTabBar(this))
{
    setTabBar(m_tabBar);
    setContextMenuPolicy(Qt::PreventContextMenu);
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        showCloseButtonOnActiveTab();
        // The keys go to the page on show (a terminal may have no mouse to click it).
        if (QWidget *view = widget(index))
            view->setFocus();
        Q_EMIT activeTabChanged(index);
    });
    connect(this, &QTabWidget::tabCloseRequested, this, [this](int index) {
        if (BrowserTab *tab = tabAt(index))
            tab->requestClose();
    });
}

CZELCEFView *CZELView::initialize()
{
    setTabsClosable(!m_config.Browser.DisableTabClose);
    setDocumentMode(true);
    refreshSingleTabHiding();
    m_tabBar->setColors(parseTabColors(m_config.ToolBars.CustomTabColors));
    m_tabBar->setUsesScrollButtons(true);
    // Labels end in padding blanks: clipped, not elided, when the tab is narrower.
    m_tabBar->setElideMode(Qt::ElideNone);
    // Labels are padded to TabWidth; the tab itself adds its margins and close button, which
    // must not make the padded label elide.
    m_tabBar->setStyleSheet(QStringLiteral("QTabBar::tab { max-width: %1px; }")
                                .arg(m_config.Browser.TabWidth + kTabChrome));
    if (m_config.Browser.EnableLargeTabs)
        m_tabBar->setIconSize(QSize(15, 15));
    m_forcedLabels = m_config.TabNamesForced;
    // Only the main window's first view follows the start-up choice; later windows open with
    // the engine their opener asks for.
    if (m_firstViewInIE
        || (m_app.session().OpenFirstViewInIE && (!m_window || m_window->frameOrdinal() == 0))) {
        addHtmlView();
        return nullptr;
    }
    return addView();
}

IeEngine &CZELView::ieEngine(ClientApp &app)
{
    // One per session, owned by the Chromium engine's object so that it goes with the session.
    if (auto *engine = app.findChild<IeEngine *>(QString(), Qt::FindDirectChildrenOnly))
        return *engine;
    auto *engine = new IeEngine(app.config(), &app);
    QObject::connect(&app, &ClientApp::engineShutdown, engine, &IeEngine::shutdown);
    // The IE tabs' downloads pass the same decisions as the Chromium tabs'.
    if (DownloadHandler *downloads = app.downloads())
        QObject::connect(engine, &IeEngine::profileCreated, downloads, &DownloadHandler::watch);
    return *engine;
}

CZELHtmlView *CZELView::addHtmlView()
{
    ClientApp &app = m_app;
    IeSession session;
    // A check without a history sink is a quiet one: it writes no line.
    session.fileAccess = [&app](const HistorySink *history) {
        return app.fileAccess(history ? app.historyLog() : nullptr);
    };
    session.history = app.historyLog();
    session.urlFilterSuspended = [&app] { return app.session().UrlFilterSuspended; };
    session.dialogSession = [&app] { return app.dialogSession(); };
    session.unrequestedBlocked = [&app] { return app.session().unrequestedBlocked(app.config()); };
    session.pageCommands = [&app] { return app.pageCommands(); };
    session.activityCountdown
        = [&app] { return app.sessionTimers() ? app.sessionTimers()->ActivityCountdown : 0; };
    session.state = &app.session();
    session.desktopOpener
        = [&app] { return app.downloads() ? app.downloads()->desktopOpener() : DesktopOpener(); };
    auto *view = new CZELHtmlView(ieEngine(m_app), std::move(session), this, m_ieWindow);
    const int index = addTab(view, QStringLiteral("..."));
    setCurrentIndex(index);
    view->TabIndex = index;
    return view;
}

CZELCEFView *CZELView::addView()
{
    auto *view = new CZELCEFView(*m_app.handler(), this, m_window);
    const int index = addTab(view, QStringLiteral("..."));
    setCurrentIndex(index);
    view->TabIndex = index;
    return view;
}

void CZELView::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    refreshSingleTabHiding();
    showCloseButtonOnActiveTab();
}

void CZELView::tabRemoved(int index)
{
    QTabWidget::tabRemoved(index);
    refreshSingleTabHiding();
    showCloseButtonOnActiveTab();
}

void CZELView::refreshSingleTabHiding()
{
    m_tabBar->setVisible(!(m_config.Browser.DisableShowLastTab && count() <= 1));
}

void CZELView::showCloseButtonOnActiveTab()
{
    if (!tabsClosable())
        return;
    for (int i = 0; i < count(); ++i) {
        for (auto side : { QTabBar::LeftSide, QTabBar::RightSide })
            if (QWidget *button = m_tabBar->tabButton(i, side))
                button->setVisible(i == currentIndex());
    }
}

TabCloseResult CZELView::closeTab(int index)
{
    QWidget *view = widget(index);
    if (!view)
        return TabCloseResult::Refused;
    SessionState &session = m_app.session();
    WindowCloseState window;
    window.FrameOrdinal = m_window ? m_window->frameOrdinal() : 0;
    window.CloseReason = session.CloseReason;
    switch (decideTabClose(m_config, count(), window)) {
    case CloseStep::Refuse:
        return TabCloseResult::Refused;
    case CloseStep::RemoveTab:
        removeView(view);
        return TabCloseResult::Closed;
    case CloseStep::ConfirmPage:
    case CloseStep::ConfirmAllWindows: {
        QPointer<CZELView> self(this);
        const DialogResult answer = runHtmlMessageDialog(this, m_config,
            m_config.Files.ConfirmCloseMessageFile, true, {}, false, m_app.dialogSession());
        // The dialog's loop may have seen this window go.
        if (!self || answer == DialogResult::Ok)
            return TabCloseResult::Refused;
        session.CloseReason = 1;
        break;
    }
    case CloseStep::Close:
        break;
    }
    // The last tab: the window goes with it.
    if (m_window)
        m_window->closeWindow();
    return TabCloseResult::Closed;
}

void CZELView::setTabLabel(int index, const QString &title)
{
    if (index < 0 || index >= count())
        return;
    const QFontMetrics metrics(m_tabBar->font());
    const std::string label
        = tabLabel(title.toStdString(), index, m_forcedLabels, m_config.Browser.TabWidth,
            m_config.Browser.TabLabelLength, [&metrics](const std::string &text) {
                return metrics.horizontalAdvance(QString::fromStdString(text));
            });
    // Page text: an "&" in it is a character, not a keyboard mnemonic.
    setTabText(index, plainWidgetText(QString::fromStdString(label)));
}

CZELCEFView *CZELView::openTab(const QString &address)
{
    CZELCEFView *view = addView();
    view->OpenBrowser(address);
    return view;
}

QWidget *CZELView::openHomeTab(const QString &address)
{
    if (!m_app.session().OpenFirstViewInIE)
        return openTab(address);
    CZELHtmlView *view = addHtmlView();
    if (!address.isEmpty()) {
        view->ViewHomePage = address.toStdString();
        view->Navigate(address.toStdString());
    }
    return view;
}

CZELHtmlView *CZELView::openIETab(const QString &address)
{
    CZELHtmlView *view = addHtmlView();
    if (!address.isEmpty()) {
        view->ViewHomePage = m_config.SecondWindow.NewPageAsHome ? address.toStdString()
                                                                 : m_config.Browser.HomePage;
        view->Navigate(address.toStdString());
    }
    return view;
}

void CZELView::selectTab(int index)
{
    if (index >= 0 && index < count())
        setCurrentIndex(index);
}

TabCloseResult CZELView::closeTabView(int index)
{
    BrowserTab *tab = tabAt(index);
    return tab ? tab->requestClose() : TabCloseResult::Refused;
}

CZELCEFView *CZELView::openChromiumTab(const QString &address)
{
    if (m_config.Browser.DisableNewTab)
        return nullptr;
    CZELCEFView *view = addView();
    view->ViewHomePage
        = m_config.SecondWindow.NewPageAsHome ? address.toStdString() : m_config.Browser.HomePage;
    view->OpenBrowser(address);
    return view;
}

CZELCEFView *CZELView::openPopupTab()
{
    if (m_config.Browser.DisableNewTab)
        return nullptr;
    // A page opening windows in a loop must not exhaust the terminal's memory.
    const int limit = m_config.Browser.MaxTabsPerWindow;
    if (limit > 0 && count() >= limit)
        return nullptr;
    CZELCEFView *view = addView();
    view->ViewHomePage = m_config.Browser.HomePage;
    view->OpenBrowser({});
    return view;
}

BrowserTab *CZELView::activeTab() const
{
    return browserTabOf(currentWidget());
}

BrowserTab *CZELView::tabAt(int index) const
{
    return browserTabOf(widget(index));
}

CZELCEFView *CZELView::activeView() const
{
    return qobject_cast<CZELCEFView *>(currentWidget());
}

CZELCEFView *CZELView::viewAt(int index) const
{
    return qobject_cast<CZELCEFView *>(widget(index));
}

CZELHtmlView *CZELView::activeHtmlView() const
{
    return qobject_cast<CZELHtmlView *>(currentWidget());
}

CZELHtmlView *CZELView::htmlViewAt(int index) const
{
    return qobject_cast<CZELHtmlView *>(widget(index));
}

int CZELView::indexOfView(const QWidget *view) const
{
    return indexOf(const_cast<QWidget *>(view));
}

void CZELView::removeView(QWidget *view)
{
    const int index = indexOfView(view);
    if (index < 0)
        return;
    removeTab(index);
    view->hide();
    // A box or message page of the view (an alert) may be running its own loop, inside which
    // the view cannot be deleted: it ends now, and the view goes once the loop has returned.
    for (QDialog *dialog : view->findChildren<QDialog *>(Qt::FindDirectChildrenOnly))
        dialog->done(QDialog::Rejected);
    view->deleteLater();
}

void CZELView::viewTitleChanged(CZELCEFView *view, const QString &title)
{
    setTabLabel(indexOfView(view), title);
}

TabCloseResult CZELView::closeViewTab(CZELCEFView *view)
{
    return closeTab(indexOfView(view));
}

void CZELView::closeDeniedView(CZELCEFView *view)
{
    closeDeniedWidget(view);
}

void CZELView::closeDeniedWidget(QWidget *view)
{
    // With other tabs in the frame, the "window" opened only for the denied page is this tab
    // (a pop-up, an extra home tab): closing it must not take the other tabs with it.
    if (count() > 1) {
        removeView(view);
        return;
    }
    if (m_window)
        m_window->closeWindow();
}

QWebEnginePage *CZELView::openPopup(CZELCEFView *)
{
    CZELCEFView *view = openPopupTab();
    return view ? view->page() : nullptr;
}

} // namespace zel

namespace zel {

void CZELView::openInIETab(const QString &address)
{
    // A page that must open in IE without an address of its own opens the tab's home page.
    QString target = address;
    if (target.isEmpty())
        target = QString::fromStdString(m_config.Browser.TabHomePage.empty()
                ? m_config.Browser.HomePage
                : m_config.Browser.TabHomePage);
    openIETab(target);
}

void CZELView::htmlViewTitleChanged(CZELHtmlView *view, const QString &title)
{
    setTabLabel(indexOfView(view), title);
}

bool CZELView::closeHtmlViewTab(CZELHtmlView *view)
{
    return closeTab(indexOfView(view)) == TabCloseResult::Closed;
}

bool CZELView::closeTabAt(int index)
{
    return closeTabView(index) == TabCloseResult::Closed;
}

void CZELView::closeDeniedHtmlView(CZELHtmlView *view)
{
    closeDeniedWidget(view);
}

void CZELView::openChromiumTabAt(const QString &address)
{
    openChromiumTab(address);
}

void CZELView::openIETabAt(const QString &address)
{
    openIETab(address);
}

void CZELView::openIEPopupTab(const QString &address)
{
    // A page opening windows in a loop must not exhaust the terminal's memory.
    const int limit = m_config.Browser.MaxTabsPerWindow;
    if (limit > 0 && count() >= limit)
        return;
    openIETab(address);
}

void CZELView::htmlViewLoadEnded(CZELHtmlView *, bool loadedBefore)
{
    m_app.notifyPageLoadEnded(loadedBefore);
}

} // namespace zel
