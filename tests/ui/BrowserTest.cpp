// SPDX-License-Identifier: GPL-3.0-or-later
// The engine, the Chromium view, the tab host and the frame together, on pages of a local
// server: navigation decisions, the tab and window close rules, zoom, keys, user agents.
#include "TestSupport.h"

#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "chromium/ClientHandler.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "frame/CMainFrame.h"
#include "frame/FrameRegistry.h"
#include "tabs/CZELView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWheelEvent>

namespace {

using namespace zel;
using namespace zel::test;

// Builds the start page as UTF-8 HTML. It has two links, with ids allowed and denied, whose
// absolute targets sit under the given server base, so a scripted click starts a real navigation
// that the URL list judges by address.
QByteArray links(const QString &base)
{
    return ("<html><head><title>Start</title></head><body>"
            "<a id='allowed' href='"
        + base
        + "/allowed.html'>allowed</a>"
          "<a id='denied' href='"
        + base + "/denied.html'>denied</a></body></html>")
        .toUtf8();
}

// Each test gets a fresh TestServer with the six pages below. The Session made inside the test
// reads the text from ini() together with the URL list in list.
class Navigation : public ::testing::Test {
protected:
    // Pages are registered before any session opens, so every load finds them. frame.html embeds
    // inner.html, so whether sub-frames are checked shows in whether the server ever saw
    // /inner.html.
    Navigation()
    {
        server.page("/start.html", links(server.base()));
        server.page("/allowed.html", "<html><title>Allowed</title></html>");
        server.page("/denied.html", "<html><title>Denied</title></html>");
        server.page("/redirected.html", "<html><title>Redirected</title></html>");
        server.page(
            "/frame.html", "<html><title>Framed</title><iframe src='/inner.html'></iframe></html>");
        server.page("/inner.html", "<html>inner</html>");
    }

    // extraSecurity is spliced in after the redirect line, so it still lands in [Security], before
    // [Files]. It must therefore end in a newline, as "CheckURLMainFrameOnly=TRUE\n" does. The
    // redirect target is on the same server and passes the list through +all.
    std::string ini(const std::string &extraSecurity = {}) const
    {
        return "[Security]\nCheckURLAccess=TRUE\nWriteHistoryFile=TRUE\nTrackURL=TRUE\n"
               "LogDeniedAccess=TRUE\nAccessURLRedirect="
            + server.base().toStdString() + "/redirected.html\n" + extraSecurity
            + "[Files]\nCheckURLFile=urls.txt\nHistoryFile=history.txt\n";
    }

    // The URL list: the denied page and the inner frame are denied, everything else allowed.
    const Session::Files list { { "urls.txt", "-denied\n-inner\n+all\n" } };

    // The base address of this server goes into both the start page and the redirect setting.
    TestServer server;
};

TEST_F(Navigation, AllowedLinkLoadsAndDeniedLinkIsRedirectedWithoutReachingTheServer)
{
    // The history file is written into the session's folder, which readFile later reads back.
    Session session(ini(), list);
    CMainFrame *frame = session.openFrame();
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, server.url("/start.html")));

    // The click runs in the page, so the navigation goes through the same decision path as a
    // user's click.
    evaluate(view, "document.getElementById('allowed').click()");
    ASSERT_TRUE(waitUntil([&] { return view->title() == "Allowed"; }));
    // Waits for the low bit of loadingState to clear before HasLoadedFlag is checked, so the flag
    // is read after the load has ended.
    EXPECT_TRUE(waitUntil([&] { return (view->loadingState() & 1) == 0; }));
    EXPECT_TRUE(view->accessState().HasLoadedFlag);

    // Loads the start page again so the denied link is clicked from the same page; the view has
    // already shown pages by then.
    ASSERT_TRUE(session.load(view, server.url("/start.html")));
    evaluate(view, "document.getElementById('denied').click()");
    ASSERT_TRUE(waitUntil([&] { return view->title() == "Redirected"; }));
    EXPECT_FALSE(server.wasRequested("/denied.html"));
    EXPECT_TRUE(server.wasRequested("/allowed.html"));

    // Each history entry is a tab, a tag, a tab, the address and CRLF. The denied address is
    // expected under both <t> and <d>, and the redirect target under <t>.
    const QByteArray history = session.readFile("history.txt");
    const QByteArray base = server.base().toUtf8();
    // Only this first check prints the whole history on failure.
    EXPECT_TRUE(history.contains("\t<t>\t" + base + "/allowed.html\r\n")) << history.constData();
    EXPECT_TRUE(history.contains("\t<t>\t" + base + "/denied.html\r\n"));
    EXPECT_TRUE(history.contains("\t<d>\t" + base + "/denied.html\r\n"));
    EXPECT_TRUE(history.contains("\t<t>\t" + base + "/redirected.html\r\n"));
    // The view is still there: a page it had loaded was only redirected.
    EXPECT_EQ(session.frames().openFrameCount(), 1);
}

TEST_F(Navigation, APageThatLeavesFromItsLoadHandlerHasBeenShown)
{
    // The engine reports the end of this load only after the navigation the page starts; the
    // page counts as shown all the same, so the denial redirects instead of closing the window.
    server.page("/leaving.html",
        "<html><title>Leaving</title><a id=go href='/denied.html'>x</a>"
        "<script>onload=()=>document.getElementById('go').click()</script>"
        "</html>");
    // frame is a QPointer, so the wait below can tell that the window was deleted instead of
    // reading a dangling pointer.
    Session session(ini(), list);
    QPointer<CMainFrame> frame = session.openFrame();
    CZELCEFView *view = frame->activeView();
    // OpenBrowser only starts the load; the page's onload then clicks the denied link on its own.
    view->OpenBrowser(server.url("/leaving.html").toString());
    // Both parts are needed: a closed window would end the wait with frame null, and that must not
    // pass.
    ASSERT_TRUE(waitUntil([&] { return !frame.isNull() && view->title() == "Redirected"; }));
    EXPECT_FALSE(server.wasRequested("/denied.html"));
}

TEST_F(Navigation, DeniedIframeIsNotLoadedUnlessOnlyMainFramesAreChecked)
{
    {
        // Each block has its own Session scope, so the first session is gone before the second
        // opens. The server is shared, though: the first block's "never requested" check must come
        // first.
        Session session(ini(), list);
        CZELCEFView *view = session.openFrame()->activeView();
        ASSERT_TRUE(session.load(view, server.url("/frame.html")));
        // The denied iframe is refused before any request, yet the parent page loads.
        EXPECT_FALSE(server.wasRequested("/inner.html"));
        // The denial redirects the view; the frame was denied during the view's first page,
        // and the window stays all the same.
        EXPECT_TRUE(waitUntil([&] { return view->title() == "Redirected"; }));
        EXPECT_EQ(session.frames().openFrameCount(), 1);
        // The refused sub-frame address is still recorded in history.
        EXPECT_TRUE(session.readFile("history.txt").contains("/inner.html"));
    }
    {
        // With main frames only, the iframe loads, which the server sees after the page has
        // loaded.
        Session session(ini("CheckURLMainFrameOnly=TRUE\n"), list);
        CZELCEFView *view = session.openFrame()->activeView();
        ASSERT_TRUE(session.load(view, server.url("/frame.html")));
        EXPECT_TRUE(waitUntil([&] { return server.wasRequested("/inner.html"); }));
        // Sub-frames pass before they are tracked.
        EXPECT_FALSE(session.readFile("history.txt").contains("/inner.html"));
    }
}

TEST_F(Navigation, DeniedFirstPageClosesTheFrameUnlessExitIsDisabled)
{
    {
        // This minimal ini has no history and no redirect page, and the very first page is denied.
        Session session("[Security]\nCheckURLAccess=TRUE\n[Files]\nCheckURLFile=urls.txt\n", list);
        QPointer<CMainFrame> frame = session.openFrame();
        frame->activeView()->OpenBrowser(server.url("/denied.html").toString());
        // Success here is the window's deletion, seen through the QPointer.
        EXPECT_TRUE(waitUntil([&] { return frame.isNull(); }));
        EXPECT_FALSE(server.wasRequested("/denied.html"));
    }
    {
        // The same denial with DisableExit set.
        Session session("[Browser]\nDisableExit=TRUE\n[Security]\nCheckURLAccess=TRUE\n"
                        "[Files]\nCheckURLFile=urls.txt\n",
            list);
        QPointer<CMainFrame> frame = session.openFrame();
        CZELCEFView *view = frame->activeView();
        view->OpenBrowser(server.url("/denied.html").toString());
        // A non-empty NavigationAddress shows that the denial has been handled before the frame is
        // checked.
        ASSERT_TRUE(waitUntil([&] { return !view->accessState().NavigationAddress.empty(); }));
        settle(); // the close request was queued inside the engine's question
        EXPECT_FALSE(frame.isNull());
        // CloseReason keeps the 0 this session started with.
        EXPECT_EQ(session.state().CloseReason, 0);
    }
}

TEST(Tabs, LastTabCloseRules)
{
    // One row per configuration. closeReason is written into the session state before the frame
    // opens; refused is whether closeTab(0) answers Refused; frameCloses is whether the whole
    // window is gone afterwards.
    struct Case {
        const char *ini;
        int closeReason;
        bool refused;
        bool frameCloses;
    };
    const Case cases[] = {
        // Defaults: the tab goes, the frame stays, empty.
        { "", 0, false, false },
        { "[Browser]\nDisableTabClose=TRUE\n", 0, true, false },
        // The main window's last tab with DisableExit stays, page and all; forced, it goes.
        { "[Browser]\nDisableExit=TRUE\n", 0, true, false },
        { "[Browser]\nDisableExit=TRUE\n", 1, false, false },
        { "[Browser]\nDisableShowLastTab=FALSE\n", 0, false, true },
        { "[Browser]\nDisableShowLastTab=FALSE\nDisableExit=TRUE\n", 0, true, false },
        { "[Browser]\nDisableShowLastTab=FALSE\nDisableExit=TRUE\n", 1, false, true },
        // Without a message configured the confirmation lets the close go on.
        { "[Browser]\nDisableShowLastTab=FALSE\nConfirmClose=TRUE\n", 0, false, true },
    };
    // Each row gets a fresh Session, and SCOPED_TRACE adds the row's ini text to any failure.
    // Example: the fourth row sets DisableExit with CloseReason 1, so the tab closes, but the
    // frame stays because DisableShowLastTab keeps its default.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini);
        Session session(c.ini);
        session.state().CloseReason = c.closeReason;
        QPointer<CMainFrame> frame = session.openFrame();
        CZELView *tabs = frame->tabHost();
        // Only Refused is compared, so any other result counts as not refused.
        EXPECT_EQ(tabs->closeTab(0) == TabCloseResult::Refused, c.refused);
        // Lets queued closes run, so a frame that is closing has been deleted before the QPointer
        // is read.
        settle();
        EXPECT_EQ(frame.isNull(), c.frameCloses);
        // The tab count is checked only when the window survived and the close went ahead; the tab
        // host is then empty.
        if (frame && !c.refused) {
            EXPECT_EQ(tabs->count(), 0);
        }
    }
}

TEST(Tabs, RequestsAboutAViewReachItsTabAfterEarlierTabsClosed)
{
    // A forced name for the key first labels tab 0 and overrides later labels.
    Session session("[TabNamesForced]\nfirst=Catalogue\n");
    CMainFrame *frame = session.openFrame();
    CZELView *tabs = frame->tabHost();
    CZELCEFView *second = tabs->openTab({});
    CZELCEFView *third = tabs->openTab({});
    // The initial tab plus two opened ones makes 3, and the latest tab opened becomes active.
    EXPECT_EQ(tabs->tabCount(), 3);
    EXPECT_EQ(tabs->activeView(), third);
    // The strip must be visible with three tabs, unless the window itself was never shown.
    EXPECT_TRUE(tabs->zelTabBar()->isVisible() || !frame->isVisible());

    tabs->setTabLabel(0, "Ignored");
    // The label passed to setTabLabel is ignored because of the forced name; trimmed() strips the
    // padding.
    EXPECT_EQ(tabs->tabText(0).trimmed(), "Catalogue");

    // Closing tab 0 shifts the others left, so third moves from index 2 to 1.
    EXPECT_EQ(tabs->closeTab(0), TabCloseResult::Closed);
    settle();
    // The third view now sits at index 1; its own close removes its own tab.
    EXPECT_EQ(third->requestClose(), TabCloseResult::Closed);
    settle();
    ASSERT_EQ(tabs->tabCount(), 1);
    EXPECT_EQ(tabs->viewAt(0), second);
    // 5 is past the one remaining tab.
    EXPECT_EQ(tabs->closeTabView(5), TabCloseResult::Refused); // no such tab

    // Config is read at call time, so switching DisableNewTab on in the live config stops both
    // openers, and each returns nullptr.
    session.config().Browser.DisableNewTab = true;
    EXPECT_EQ(tabs->openChromiumTab("about:blank"), nullptr);
    EXPECT_EQ(tabs->openPopupTab(), nullptr);
}

TEST(Tabs, LabelsArePaddedToTheTabWidthAndCut)
{
    // TabLabelLength caps the label at 3 characters; TabWidth is 120 pixels.
    Session session("[Browser]\nTabWidth=120\nTabLabelLength=3\n");
    CZELView *tabs = session.openFrame()->tabHost();
    tabs->setTabLabel(0, "Hello");
    const QString label = tabs->tabText(0);
    // The cut label is compared exactly, so a label cut to length gets no padding.
    EXPECT_EQ(label, "Hel");
    // With the cap lifted, "Hi" is padded with blanks until its advance in the tab bar's font is
    // at least 120 pixels.
    session.config().Browser.TabLabelLength = 1024;
    tabs->setTabLabel(0, "Hi");
    const QFontMetrics metrics(tabs->zelTabBar()->font());
    EXPECT_GE(metrics.horizontalAdvance(tabs->tabText(0)), 120);
    EXPECT_TRUE(tabs->tabText(0).startsWith("Hi "));
}

TEST(Tabs, CustomColorsRepeatInTurn)
{
    // The second colour has no '#', yet it must still read as green.
    Session session("[ToolBars]\nCustomTabColors=#FF0000,00FF00\n");
    CZELView *tabs = session.openFrame()->tabHost();
    EXPECT_EQ(tabs->zelTabBar()->tabColor(0), QColor(255, 0, 0));
    EXPECT_EQ(tabs->zelTabBar()->tabColor(1), QColor(0, 255, 0));
    // With two colours, tab 2 takes colour 2 mod 2 = 0, red again.
    EXPECT_EQ(tabs->zelTabBar()->tabColor(2), QColor(255, 0, 0));
}

TEST(Frame, CloseRulesOfTheMainWindow)
{
    // closeReason goes into the session state before the window opens; closes says whether
    // frame->close() ends with the window deleted.
    struct Case {
        const char *ini;
        int closeReason;
        bool closes;
    };
    // DisableExit stops the close, except with CloseReason 1; CloseReason 2 still keeps the
    // window.
    const Case cases[] = {
        { "", 0, true },
        { "[Browser]\nDisableExit=TRUE\n", 0, false },
        { "[Browser]\nDisableExit=TRUE\n", 1, true },
        { "[Browser]\nDisableExit=TRUE\n", 2, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini);
        Session session(c.ini);
        session.state().CloseReason = c.closeReason;
        QPointer<CMainFrame> frame = session.openFrame();
        frame->close();
        settle();
        EXPECT_EQ(frame.isNull(), c.closes);
    }
}

TEST(Frame, WithTwoWindowsTheMainWindowAsksFirstAndNoKeepsBoth)
{
    // DisableExit applies to the main window while it is alone.
    Session session("[Browser]\nDisableExit=TRUE\nExitPage=http://127.0.0.1:1/exit\n");
    QPointer<CMainFrame> main = session.openFrame();
    QPointer<CMainFrame> viewer = main->openViewerFrame();
    EXPECT_EQ(session.frames().openFrameCount(), 2);
    // The viewer is the second window, ordinal 1, next to the main window at 0.
    EXPECT_EQ(viewer->FrameOrdinal(), 1);

    // Without a display the Yes/No question answers No.
    testing::internal::CaptureStderr();
    main->close();
    const std::string said = testing::internal::GetCapturedStderr();
    // The message is matched with backslash and n as two characters, as the question is written to
    // stderr.
    EXPECT_NE(said.find("Closing this window will close all browser windows.\\n\\nDo you want "
                        "to close all windows?"),
        std::string::npos);
    settle();
    EXPECT_FALSE(main.isNull());
    // A second window closes at once.
    viewer->close();
    settle();
    EXPECT_TRUE(viewer.isNull());
    EXPECT_EQ(session.frames().openFrameCount(), 1);
    // Alone again, DisableExit applies.
    main->close();
    settle();
    EXPECT_FALSE(main.isNull());
}

TEST(Frame, WindowFlagsFromTheBrowserKeys)
{
    {
        // Kiosk mode gives a frameless window that fills the primary screen and is full screen.
        Session session("[Browser]\nKioskMode=TRUE\nAlwaysOnTop=TRUE\n");
        CMainFrame *frame = session.openFrame();
        frame->applyMainWindowAppearance();
        EXPECT_TRUE(frame->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(frame->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(frame->geometry(), QGuiApplication::primaryScreen()->geometry());
        EXPECT_TRUE(frame->isFullScreen());
    }
    {
        // %station% takes its value from the environment variable named by
        // StationEnvironmentVariable. That variable is unset here, so the title becomes "Kiosk "
        // with its trailing blank.
        Session session("[Browser]\nTitle=Kiosk %station%\nDisableMinimizeButton=TRUE\n"
                        "DisableCloseButton=TRUE\nDisableResizeWindow=TRUE\nAlwaysOnBottom=TRUE\n"
                        "WindowTop=40\nWindowLeft=30\nWindowHeight=300\nWindowWidth=400\n"
                        // Without bars the window is as high as its page area.
                        "ShowNavigationBar=FALSE\nShowToolBar=FALSE\nShowAddressBar=FALSE\n"
                        "ShowStatusBar=FALSE\n"
                        "[Security]\nStationEnvironmentVariable=ZEL_TEST_NO_SUCH_VARIABLE\n");
        CMainFrame *frame = session.openFrame();
        frame->applyMainWindowAppearance();
        const Qt::WindowFlags flags = frame->windowFlags();
        EXPECT_FALSE(flags & Qt::FramelessWindowHint);
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
        EXPECT_TRUE(flags & Qt::WindowStaysOnBottomHint);
        // WindowLeft gives x and WindowTop gives y.
        EXPECT_EQ(frame->pos(), QPoint(30, 40));
        EXPECT_EQ(frame->height(), 300);
        EXPECT_GT(frame->width(), 400); // the page area plus a scroll bar
        // DisableResizeWindow fixes the size: minimum and maximum are the same.
        EXPECT_EQ(frame->minimumSize(), frame->maximumSize());
        EXPECT_EQ(frame->windowTitle(), "Kiosk ");

        // buildWindowMenu hands over a new menu, which the unique_ptr deletes; reset below deletes
        // the first menu before the second is checked.
        std::unique_ptr<QMenu> menu(frame->buildWindowMenu());
        QStringList items;
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                items << action->text();
        EXPECT_EQ(items, (QStringList { "&Move", "Ma&ximize", "About" }));
        // Both settings are read when the menu is built, and their items are appended after About
        // in this order.
        session.config().MenuItems.Overrides = "Administrator...";
        session.config().Printer.AddSystemMenuPrint = true;
        menu.reset(frame->buildWindowMenu());
        items.clear();
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                items << action->text();
        EXPECT_EQ(
            items, (QStringList { "&Move", "Ma&ximize", "About", "Administrator...", "Print..." }));
    }
    {
        // Every bar is hidden, and ShowTitleBar=FALSE removes the title hint.
        Session session("[Browser]\nShowTitleBar=FALSE\nShowNavigationBar=FALSE\n"
                        "ShowToolBar=FALSE\nShowAddressBar=FALSE\nShowStatusBar=FALSE\n");
        CMainFrame *frame = session.openFrame();
        frame->applyMainWindowAppearance();
        EXPECT_FALSE(frame->windowFlags() & Qt::WindowTitleHint);
        // 9999 and negative values leave the edge where it is.
        frame->move(5, 6);
        // 9999 and -1 are both ignored, so (5, 6) stays.
        frame->SetTop(9999);
        frame->SetLeft(-1);
        EXPECT_EQ(frame->pos(), QPoint(5, 6));
        frame->SetTop(10);
        EXPECT_EQ(frame->pos(), QPoint(5, 10));
        // Sets the page area's height; with no bars and a single tab the window is exactly as
        // tall.
        frame->SetContentHeight(120);
        EXPECT_EQ(frame->height(), 120); // one tab: no tab strip above the page
    }
}

TEST(Frame, TheaterModeRestoresTheWindowExactly)
{
    Session session("[Browser]\nEnableTheaterMode=TRUE\n");
    CMainFrame *frame = session.openFrame();
    // The window is shown and placed first, so the geometry that theater mode must restore is
    // known.
    frame->show();
    frame->setGeometry(100, 120, 500, 400);
    const QRect before = frame->geometry();
    // Switching on makes the window frameless and sized to the primary screen.
    frame->toggleTheaterMode();
    EXPECT_TRUE(frame->theaterMode());
    EXPECT_TRUE(frame->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(frame->geometry(), QGuiApplication::primaryScreen()->geometry());
    // Switching off drops the frameless flag and brings back the exact earlier rectangle.
    frame->toggleTheaterMode();
    EXPECT_FALSE(frame->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(frame->geometry(), before);

    // The option is read at each toggle, so once it is switched off the toggle leaves theater mode
    // off.
    session.config().Browser.EnableTheaterMode = false;
    frame->toggleTheaterMode();
    EXPECT_FALSE(frame->theaterMode());
}

TEST(Frame, CtrlWheelZoomsTheActiveView)
{
    Session session;
    CMainFrame *frame = session.openFrame();
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, QUrl("about:blank")));
    // The engine's input widget; wheel events sent to it reach the view's handling as if typed
    // into the page.
    QWidget *input = view->browser()->focusProxy();
    ASSERT_NE(input, nullptr);
    auto wheel = [&](int delta) {
        // The arguments are position, global position, no pixel delta, a vertical angle delta, no
        // buttons, Ctrl held, no scroll phase, not inverted.
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton,
            Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(input, &event);
    };
    // Tracing from 100 percent: +120 gives 112; -120 goes back to 100; 0 goes one more step out,
    // to 87.
    wheel(120);
    EXPECT_EQ(view->zoomPercent(), 112);
    wheel(-120);
    wheel(0); // no movement counts as out
    EXPECT_EQ(view->zoomPercent(), 87);
}

TEST(Frame, ViewerWindowShowsItsFirstAddressUnchecked)
{
    TestServer server;
    // The address contains "denied", so the list below would refuse it as an ordinary navigation.
    server.page("/denied.pdf.html", "<html><title>Viewer</title></html>");
    Session session("[Security]\nCheckURLAccess=TRUE\n[Files]\nCheckURLFile=urls.txt\n",
        { { "urls.txt", "-denied\n+all\n" } });
    CMainFrame *main = session.openFrame();
    main->show();
    main->setGeometry(100, 120, 600, 400);
    // The main window is placed first, because the viewer is expected to take the same geometry.
    ASSERT_TRUE(main->activeView()->OpenViewerWindow(server.url("/denied.pdf.html").toString()));
    CMainFrame *viewer = nullptr;
    // The viewer is found as the one top-level CMainFrame other than main.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<CMainFrame *>(w); f && f != main)
            viewer = f;
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->FrameOrdinal(), 1);
    EXPECT_EQ(viewer->kind(), CMainFrame::Kind::Viewer);
    EXPECT_TRUE(viewer->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(viewer->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(viewer->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(viewer->geometry(), main->geometry());
    CZELCEFView *view = viewer->activeView();
    EXPECT_TRUE(waitUntil([&] { return view->title() == "Viewer"; }));
    // The skip flag has been used up once the first address has loaded.
    EXPECT_FALSE(view->accessState().SkipNextCheckFlag);
    // An empty address opens no viewer.
    EXPECT_FALSE(main->activeView()->OpenViewerWindow({}));
}

TEST(Frame, CaptionFollowsTheActivePage)
{
    TestServer server;
    server.page("/a.html", "<html><title>Alpha</title></html>");
    // The filter status is shown, and CheckURLAccess stays at its default, so the caption reports
    // the filter as off.
    Session session("[Browser]\nTitle=Kiosk\n[Security]\nShowFilterStatus=TRUE\n");
    CMainFrame *frame = session.openFrame();
    ASSERT_TRUE(session.load(frame->activeView(), server.url("/a.html")));
    // The caption is the page title, then the configured Title, then the filter status.
    ASSERT_TRUE(waitUntil([&] { return frame->windowTitle() == "Alpha - Kiosk <Filter Off>"; }))
        << frame->windowTitle().toStdString();
    // The filter is configured off; switched on, the caption follows.
    session.config().Security.CheckURLAccess = true;
    // The caption is rebuilt at once, so no wait is needed.
    frame->setFilterSuspended(false);
    EXPECT_EQ(frame->windowTitle(), "Alpha - Kiosk <Filter On>");
    // Tab labels are padded, so trimmed() compares only the title.
    EXPECT_EQ(frame->tabHost()->tabText(0).trimmed(), "Alpha");
}

TEST(View, ZoomLevelsAndTheirPercentages)
{
    // A default of 110 percent is stored as zoom level 0.4.
    Session session("[Browser]\nDefaultZoomLevel=110\n");
    CZELCEFView *view = session.openFrame()->activeView();
    EXPECT_DOUBLE_EQ(view->zoomLevel(), 0.4);
    EXPECT_EQ(view->zoomPercent(), 110);
    // Nothing happens before the browser exists.
    view->ZoomIn();
    EXPECT_DOUBLE_EQ(view->zoomLevel(), 0.4);

    // The browser now exists. ResetZoom goes to level 0, not the configured 0.4: two steps in give
    // a factor of 1.2, and after reset, eight steps out give level -4, so each step moves the
    // level by 0.5.
    view->OpenBrowser("about:blank");
    view->ResetZoom();
    view->ZoomIn();
    EXPECT_EQ(view->zoomPercent(), 112);
    view->ZoomIn();
    EXPECT_EQ(view->zoomPercent(), 125);
    EXPECT_NEAR(view->page()->zoomFactor(), 1.2, 1e-9);
    view->ResetZoom();
    view->ZoomOut();
    EXPECT_EQ(view->zoomPercent(), 87);
    for (int i = 0; i < 7; ++i)
        view->ZoomOut();
    EXPECT_DOUBLE_EQ(view->zoomLevel(), -4);
    EXPECT_EQ(view->zoomPercent(), 0);
    // The engine's lower limit.
    EXPECT_NEAR(view->page()->zoomFactor(), 0.482253, 1e-5);
    // Eight more steps would give 1.2 to the power -8, about 0.233. That is below 0.25, and the
    // page's factor reads 0.25.
    for (int i = 0; i < 8; ++i)
        view->ZoomOut();
    EXPECT_DOUBLE_EQ(view->page()->zoomFactor(), 0.25);
}

TEST(View, NavigateSearchesTextWithBlanksOrWithoutDotAndSlash)
{
    TestServer server;
    server.page("/search", "<html><title>Results</title></html>");
    server.page("/a.b/c", "<html><title>Page</title></html>");
    // Search text is appended after q= on the local server, so each search shows up as a request.
    Session session("[Browser]\nSearchProviderURL=" + server.base().toStdString() + "/search?q=\n");
    CZELCEFView *view = session.openFrame()->activeView();
    view->OpenBrowser("about:blank");

    // The blank makes this a search, sent with the blank encoded as %20.
    view->Navigate("two words");
    ASSERT_TRUE(waitUntil([&] { return server.wasRequested("/search?q=two%20words"); }));
    // With no dot and no slash, a single word is searched too.
    view->Navigate("word");
    ASSERT_TRUE(waitUntil([&] { return server.wasRequested("/search?q=word"); }));
    // An address with both a dot and a slash loads as it stands.
    view->Navigate(server.base().toStdString() + "/a.b/c");
    ASSERT_TRUE(waitUntil([&] { return view->title() == "Page"; }));
}

TEST(View, PagesThatMayNotPrintLoseWindowPrint)
{
    TestServer server;
    server.page("/free.html", "<html><title>Free</title></html>");
    server.page("/kept.html", "<html><title>Kept</title><iframe src='/free.html'></iframe></html>");
    // free passes the printer list and all else is refused; history records the refusal.
    Session session("[Printer]\nCheckPrinterAccess=TRUE\nCheckPrinterFile=printers.txt\n"
                    "[Security]\nWriteHistoryFile=TRUE\n[Files]\nHistoryFile=history.txt\n",
        { { "printers.txt", "+free\n-all\n" } });
    CZELCEFView *view = session.openFrame()->activeView();
    ASSERT_TRUE(session.load(view, server.url("/free.html")));
    // On an allowed page, window.print keeps its own code.
    EXPECT_NE(evaluate(view, "window.print.toString()"), "function(){}");
    ASSERT_TRUE(session.load(view, server.url("/kept.html")));
    // On a refused page, window.print is replaced by an empty function, even in the iframe that
    // shows the allowed free.html.
    EXPECT_EQ(evaluate(view, "window.print.toString()"), "function(){}");
    // Every frame of that page.
    EXPECT_EQ(evaluate(view, "frames[0].print.toString()"), "function(){}");
    // The refused page is logged under the <pa> tag.
    EXPECT_TRUE(session.readFile("history.txt")
                    .contains("\t<pa>\t" + server.url("/kept.html").toString().toUtf8()));
}

TEST(View, HomeIsOnlyForAConfiguredHomeButton)
{
    TestServer server;
    server.page("/home.html", "<html><title>Home</title></html>");
    // [Buttons] Home is empty, so GoHome must not navigate.
    Session session("[Browser]\nHomePage=" + server.url("/home.html").toString().toStdString()
        + "\n[Buttons]\nHome=\n");
    CZELCEFView *view = session.openFrame()->activeView();
    // Pages can be added at any time; this one is added after the session has opened.
    server.page("/other.html", "<html><title>Other</title></html>");
    view->OpenBrowser("about:blank");
    // Whether this GoHome does nothing is shown by the next load: it finishes after anything
    // GoHome could have started, and the server never saw home.html.
    view->GoHome();
    // A load started after it ends after anything the home command would have asked for.
    ASSERT_TRUE(session.load(view, server.url("/other.html")));
    EXPECT_FALSE(server.wasRequested("/home.html"));
    // The button is read at call time, so naming it lets GoHome load the home page.
    session.config().Buttons.Home = "Home";
    view->GoHome();
    EXPECT_TRUE(waitUntil([&] { return view->title() == "Home"; }));
}

TEST(View, HomeButtonCloseEndsTheSessionWithReasonThree)
{
    Session session("[Browser]\nHomeButtonClose=TRUE\n");
    QPointer<CMainFrame> frame = session.openFrame();
    // With HomeButtonClose, going home ends the session and records CloseReason 3.
    frame->activeView()->GoHome();
    // The close is queued, so the frame is deleted only once pending events have run.
    settle();
    EXPECT_EQ(session.state().CloseReason, 3);
    EXPECT_TRUE(frame.isNull());
}

TEST(View, KeysTypedIntoThePageReachTheHandlerFirst)
{
    Session session;
    CMainFrame *frame = session.openFrame();
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, QUrl("about:blank")));
    // The engine's input widget, which gets every key typed into the page.
    QWidget *input = view->browser()->focusProxy();
    ASSERT_NE(input, nullptr);
    // A key's command runs after the key event, as if chosen from a menu.
    auto type = [&](int key, Qt::KeyboardModifiers modifiers) {
        // Only a key press is sent. settle() lets the command, which runs after the event, finish
        // before counts are checked.
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(input, &down);
        settle();
    };
    // A plain T is typing and opens no tab.
    type(Qt::Key_T, Qt::NoModifier);
    EXPECT_EQ(frame->tabHost()->tabCount(), 1);
    type(Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(frame->tabHost()->tabCount(), 2);
    // The first view becomes active again, since input still belongs to it.
    frame->tabHost()->selectTab(0);

    // In the single-threaded loop mode the Ctrl keys are the window's accelerators: exactly
    // their modifiers.
    session.config().Browser.MultithreadedMessageLoop = false;
    // Ctrl+Alt+T does not match the Ctrl+T accelerator in this mode, so no tab opens.
    type(Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(frame->tabHost()->tabCount(), 2);

    view->ZoomIn();
    // Ctrl+Alt+0 is likewise ignored and 112 stays; Ctrl+0 alone resets to 100.
    type(Qt::Key_0, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(view->zoomPercent(), 112);
    type(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(view->zoomPercent(), 100);
    view->ZoomIn();
    // The page's own table looks at Ctrl alone.
    session.config().Browser.MultithreadedMessageLoop = true;
    // In the multithreaded mode the page's table checks Ctrl alone, so Ctrl+Alt+0 also resets: 112
    // goes back to 100.
    type(Qt::Key_0, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(view->zoomPercent(), 100);
}

TEST(View, AlertsNameTheHost)
{
    TestServer server;
    server.page("/alert.html", "<html><title>A</title></html>");
    Session session;
    CZELCEFView *view = session.openFrame()->activeView();
    ASSERT_TRUE(session.load(view, server.url("/alert.html")));
    testing::internal::CaptureStderr();
    // The alert is written to stderr, so capturing stderr shows its text.
    evaluate(view, "alert('Hello'); 'done'");
    const std::string said = testing::internal::GetCapturedStderr();
    // The message names the page's host and is matched in its escaped form, with literal backslash
    // sequences, before the alert text.
    EXPECT_NE(said.find("Message From: 127.0.0.1\\n\\r\\n\\r\\n\\rHello"), std::string::npos)
        << said;
}

TEST(Engine, ExternalProtocolsLeaveOnlyWhenTheProtocolListAllowsThem)
{
    Session session(
        "[Security]\nCheckProtocolAccess=TRUE\n[Files]\nProtocolFilterFile=protocols.txt\n",
        { { "protocols.txt", "+^http\n+^mailto$\n-all\n" } });
    CZELCEFView *view = session.openFrame()->activeView();
    // An empty address is enough to create the browser that onBeforeBrowse is asked about.
    view->OpenBrowser({});
    ClientHandler *handler = session.engine().handler();
    // The handler is called directly, so each verdict can be read without a real navigation.
    // mailto passes the list; ssh and tel fall through to -all.
    EXPECT_EQ(handler->onBeforeBrowse(view, QUrl("mailto:someone@example.org"), true),
        NavigationVerdict::Allow);
    EXPECT_EQ(handler->onBeforeBrowse(view, QUrl("ssh://host"), true), NavigationVerdict::Cancel);
    EXPECT_EQ(handler->onBeforeBrowse(view, QUrl("tel:+123"), true), NavigationVerdict::Cancel);
    // Without the protocol list in force the engine hands them on.
    session.config().Security.CheckProtocolAccess = false;
    EXPECT_EQ(handler->onBeforeBrowse(view, QUrl("tel:+123"), true), NavigationVerdict::Allow);
}

TEST(Engine, UserAgentOfEachRequest)
{
    TestServer server;
    server.page("/ua.html", "<html><title>UA</title></html>");
    {
        // The search-list rule: the host is in UserAgentSearch.
        Session session("[Browser]\nUserAgentSearch=nothing,127.0.0\n"
                        "UserAgentForce=Forced/1.0 (like X) AppleWebKit/9\n");
        CZELCEFView *view = session.openFrame()->activeView();
        ASSERT_TRUE(session.load(view, server.url("/ua.html")));
        ASSERT_FALSE(server.requests().isEmpty());
        const QByteArray agent = server.requests().last().userAgent;
        // The sent agent ends in the forced string with "like " and "AppleWebKit/" taken out, and
        // it has no Chrome token.
        EXPECT_TRUE(agent.endsWith("Forced/1.0 (X) 9")) << agent.constData();
        EXPECT_FALSE(agent.contains("Chrome/"));
    }
    {
        // The product agent of the profile.
        Session session("[Browser]\nDisableZELUserAgent=FALSE\nUserAgentAdd=Base/5\n"
                        "UserAgentSearch=nothing\n");
        // No search entry matches, so the profile's own agent is sent.
        CZELCEFView *view = session.openFrame()->activeView();
        ASSERT_TRUE(session.load(view, server.url("/ua.html")));
        const QByteArray agent = server.requests().last().userAgent;
        // The sent agent must be exactly what processUserAgent builds from the same config. It
        // starts with the UserAgentAdd text and carries the engine's Chromium version.
        EXPECT_EQ(agent.toStdString(), ClientApp::processUserAgent(session.config()));
        EXPECT_TRUE(agent.startsWith("Base/5 ZEL/3.05."));
        EXPECT_TRUE(agent.contains(" Chrome/" + QByteArray(ClientApp::chromiumVersion().c_str())));
    }
}

// The session's engine with a profile on disk per person, in the session's folder "cache".
ClientApp &personProfilesOnDisk(Session &session)
{
    // The settings are written before the engine is fetched; both tests below call this before
    // their first renewProfile.
    CZELConfiguration &config = session.config();
    config.Browser.UseRAMCache = false;
    config.Security.ClearCacheOnClose = true;
    config.CachePath = (session.dir() + "/cache").toStdString();
    return session.engine();
}

TEST(Engine, ARenewedProfilesFolderGoesEvenWhenTheEngineWritesItAgain)
{
    Session session;
    ClientApp &engine = personProfilesOnDisk(session);
    // The folder is created and a cookie file written by hand, so there is something on disk for
    // the retirement to remove.
    engine.renewProfile(); // the first person's profile on disk: profile-1
    const QString first = session.dir() + "/cache/profile-1";
    ASSERT_EQ(engine.profile()->persistentStoragePath(), first);
    ASSERT_TRUE(QDir().mkpath(first));
    session.writeFile("cache/profile-1/Cookies", "who=alice");

    engine.renewProfile(); // no page holds profile-1: it retires at once
    // The wait allows up to 20000 ms for the removal to happen.
    ASSERT_TRUE(waitUntil([&] { return !QDir(first).exists(); }, 20000));
    // The engine writes the last of its files after the folder has gone.
    ASSERT_TRUE(QDir().mkpath(first + "/Cache"));
    session.writeFile("cache/profile-1/Cache/index", "alice");
    EXPECT_TRUE(waitUntil(
        [&] { return !QDir(first).exists() && engine.retiredProfileFolders().isEmpty(); }, 20000));
}

TEST(Engine, APersonsProfileTakesItsEngineFolderAlongAndFindsNoneOfAnEarlierRun)
{
    // The engine keeps a named profile's own preferences (the salt of the media-device
    // identifiers pages see) in its default folder for the name, not in the program's folder.
    const QString defaults
        = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/QtWebEngine";
    // Stale default folders for profile-1 and profile-9 are planted, each with an empty
    // left-behind file. The file is created by open and closed as the loop scope ends.
    for (const char *name : { "profile-1", "profile-9" }) {
        ASSERT_TRUE(QDir().mkpath(defaults + "/" + name));
        QFile earlier(defaults + "/" + name + "/left-behind");
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    }
    Session session;
    ClientApp &engine = personProfilesOnDisk(session);
    // Starting profile-1 clears the stale file in its own default folder and removes the unrelated
    // profile-9 folder entirely.
    engine.renewProfile(); // the first person: profile-1
    EXPECT_FALSE(QFile::exists(defaults + "/profile-1/left-behind"));
    EXPECT_FALSE(QDir(defaults + "/profile-9").exists());
    // The default folder is recreated, so the next step has a folder whose removal can be
    // observed.
    ASSERT_TRUE(QDir().mkpath(defaults + "/profile-1"));

    // Retiring profile-1 also removes its default folder under the engine's app-data location.
    engine.renewProfile(); // the next person: profile-1 retires with both its folders
    EXPECT_TRUE(waitUntil([&] { return !QDir(defaults + "/profile-1").exists(); }, 20000));
}

} // namespace
