// SPDX-License-Identifier: GPL-3.0-or-later
// Windows an IE page asks for, routed by the pop-up rules: a new IE tab, a second window that
// holds an IE view, nothing at all, or nothing but the blocked-window signals until Shift is
// held.
#include "TestSupport.h"

#include "bars/FrameStatusBar.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "frame/CMainFrame.h"
#include "frame/FrameRegistry.h"
#include "ie/CZELHtmlView.h"
#include "rules/Commands.h"
#include "tabs/CZELView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QStyle>
#include <QWebEngineView>

namespace {

using namespace zel;
using namespace zel::test;

// Two ways to ask: a link with a target (the control suggests a tab) and a script window with
// features (it suggests a window).
const QByteArray kOpenerPage
    = "<html><head><title>Opener</title></head><body>"
      "<a id='tab' href='/popup.html' target='_blank'>tab</a>"
      "<a id='window' href='#' onclick=\"window.open('/popup.html', '', "
      "'left=40,top=30,width=320,height=240'); return false;\">window</a></body></html>";
const QByteArray kPopupPage = "<html><head><title>Popup</title></head><body>popup</body></html>";

struct IeOpener {
    TestServer server;
    Session session;
    CMainFrame *frame = nullptr;
    CZELHtmlView *view = nullptr;

    // keys: further sections after the quiet ones (a section named twice is read once: put
    // [SecondWindow] keys in secondWindow).
    explicit IeOpener(const std::string &browser = {}, const std::string &secondWindow = {})
        : session("[Browser]\n" + browser + "[SecondWindow]\nDisabledTone=0\n" + secondWindow
            + "[Security]\nWriteHistoryFile=TRUE\n[Files]\nHistoryFile=history.txt\n")
    {
        server.page("/opener.html", kOpenerPage);
        server.page("/popup.html", kPopupPage);
        frame = session.openFrame();
        frame->show();
        view = frame->tabHost()->openIETab(QString());
    }

    bool load()
    {
        QSignalSpy completed(view, &CZELHtmlView::documentCompleted);
        view->Navigate(server.url("/opener.html").toString().toStdString());
        return waitUntil([&] { return view->title() == "Opener" && completed.count() > 0; });
    }
    bool click(const char *id)
    {
        return evaluate(view->control()->page(),
                   QStringLiteral("document.getElementById('%1').click(); 'clicked'")
                       .arg(QLatin1String(id)))
            == "clicked";
    }
    void shift(QEvent::Type type)
    {
        QKeyEvent event(
            type, Qt::Key_Shift, type == QEvent::KeyPress ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(view->control()->browser()->focusProxy(), &event);
    }
    CMainFrame *secondWindow()
    {
        for (CMainFrame *f : session.frames().frames())
            if (f->kind() == CMainFrame::Kind::Second)
                return f;
        return nullptr;
    }
};

TEST(IePopups, ALinkWithATargetOpensAnIETabOfTheSameWindow)
{
    IeOpener t;
    ASSERT_TRUE(t.load());
    const int before = t.frame->tabHost()->tabCount();
    ASSERT_TRUE(t.click("tab"));
    ASSERT_TRUE(waitUntil([&] { return t.frame->tabHost()->tabCount() == before + 1; }));
    CZELHtmlView *tab = t.frame->tabHost()->htmlViewAt(before);
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(waitUntil([&] { return tab->title() == "Popup"; }));
    EXPECT_EQ(t.secondWindow(), nullptr);
    EXPECT_EQ(t.view->title(), "Opener");
}

TEST(IePopups, AScriptWindowWithFeaturesIsASecondWindowHoldingAnIEView)
{
    // With MaintainZoom the page's size is taken in the opener's zoom: 320 wide at 150 percent
    // gives a page area 480 wide.
    // The bars stay away: a bar wider than the page would widen the window.
    IeOpener t(
        {}, "MaintainZoom=TRUE\nWindowTop=9999\nShowToolBar=FALSE\nShowNavigationBar=FALSE\n");
    ASSERT_TRUE(t.load());
    const int tabs = t.frame->tabHost()->tabCount();
    t.view->SetZoomPercent(150);
    ASSERT_TRUE(t.click("window"));
    ASSERT_TRUE(waitUntil([&] { return t.secondWindow() != nullptr; }));
    CMainFrame *second = t.secondWindow();
    CZELHtmlView *popup = second->activeHtmlView();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(second->activeView(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return popup->title() == "Popup"; }));
    EXPECT_GE(second->FrameOrdinal(), 1);
    EXPECT_EQ(popup->zoomPercent(), 150);
    EXPECT_EQ(t.frame->tabHost()->tabCount(), tabs);

    // The page's place (WindowTop 9999 keeps its top) and its width in the new view's zoom.
    EXPECT_EQ(second->pos(), QPoint(40, 30));
    EXPECT_EQ(second->width(), 480 + second->style()->pixelMetric(QStyle::PM_ScrollBarExtent));

    // The pop-up's script closes its own window, which never ends the session.
    evaluate(popup->control()->page(), "window.close(); 'closed'");
    ASSERT_TRUE(waitUntil([&] { return t.secondWindow() == nullptr; }));
    EXPECT_EQ(t.session.frames().mainWindow(), t.frame);
}

TEST(IePopups, NoTabsAndNoWindowsRefuseEveryRequestWithoutATrace)
{
    IeOpener t("DisableNewTab=TRUE\nDisableNewWindow=TRUE\n");
    ASSERT_TRUE(t.load());
    const int tabs = t.frame->tabHost()->tabCount();
    ASSERT_TRUE(t.click("tab"));
    ASSERT_TRUE(t.click("window"));
    // The page's own request after both: once it is answered, both before it have been.
    evaluate(t.view->control()->page(), "fetch('/after.html'); 'sent'");
    ASSERT_TRUE(waitUntil([&] { return t.server.wasRequested("/after.html"); }));
    settle();
    EXPECT_FALSE(t.server.wasRequested("/popup.html"));
    EXPECT_EQ(t.frame->tabHost()->tabCount(), tabs);
    EXPECT_EQ(t.secondWindow(), nullptr);
    EXPECT_FALSE(t.frame->frameStatusBar()->popupBlocked());
    EXPECT_FALSE(t.session.readFile("history.txt").contains("<ur>"));
}

TEST(IePopups, BlockingRefusesAndLogsUntilShiftLetsOneThrough)
{
    IeOpener t;
    ASSERT_TRUE(t.load());
    t.frame->OnCommand(CommandId::DisableNewWindows);
    ASSERT_TRUE(t.session.state().unrequestedBlocked(t.session.config()));

    ASSERT_TRUE(t.click("window"));
    ASSERT_TRUE(waitUntil([&] { return t.frame->frameStatusBar()->popupBlocked(); }));
    EXPECT_TRUE(t.session.readFile("history.txt").contains("Unrequested Window Closed"));
    EXPECT_TRUE(t.session.readFile("history.txt").contains("<ur>"));
    EXPECT_EQ(t.secondWindow(), nullptr);
    EXPECT_FALSE(t.server.wasRequested("/popup.html"));

    // Shift held: the request is the person's; it opens and uses up the requested flag.
    t.shift(QEvent::KeyPress);
    ASSERT_TRUE(t.view->RequestedFlag);
    ASSERT_TRUE(t.click("window"));
    ASSERT_TRUE(waitUntil([&] { return t.secondWindow() != nullptr; }));
    EXPECT_FALSE(t.view->RequestedFlag);
    EXPECT_TRUE(t.view->ShiftHeldFlag);
    t.shift(QEvent::KeyRelease);
    EXPECT_FALSE(t.view->ShiftHeldFlag);
}

TEST(IePopups, OpenInParentWindowLoadsTheRequestInTheSameView)
{
    IeOpener t({}, "OpenInParentWindow=TRUE\n");
    ASSERT_TRUE(t.load());
    const int tabs = t.frame->tabHost()->tabCount();
    ASSERT_TRUE(t.click("window"));
    ASSERT_TRUE(waitUntil([&] { return t.view->title() == "Popup"; }));
    EXPECT_EQ(t.frame->tabHost()->tabCount(), tabs);
    EXPECT_EQ(t.secondWindow(), nullptr);
}

} // namespace
