// SPDX-License-Identifier: GPL-3.0-or-later
// Windows a page asks for: a second window shaped by the [SecondWindow] keys, a tab of the main
// window, the requesting view itself, or nothing at all with pop-up blocking on.
#include "TestSupport.h"

#include "bars/FrameBars.h"
#include "bars/FrameStatusBar.h"
#include "chromium/CZELCEFView.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "dialogs/CHtmlDlg.h"
#include "frame/CMainFrame.h"
#include "frame/FrameRegistry.h"
#include "ie/CZELHtmlView.h"
#include "rules/Commands.h"
#include "tabs/CZELView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

using namespace zel;
using namespace zel::test;

// The opener: one big link that opens the pop-up with a script, with window features or
// without them (a tab request).
QByteArray openerPage(const char *features)
{
    return QByteArray("<html><head><title>Opener</title></head><body style='margin:0'>"
                      "<a id='open' href='#' style='display:block;width:300px;height:200px' "
                      "onclick=\"window.open('/popup.html', '', '")
        + features + "'); return false;\">open</a></body></html>";
}

const QByteArray kPopupPage = "<html><head><title>Popup</title></head><body>popup</body></html>";

// The quiet settings of every test here: no beep, the history file in the session folder.
const std::string kQuiet = "[SecondWindow]\nDisabledTone=0\n"
                           "[Security]\nWriteHistoryFile=TRUE\n[Files]\nHistoryFile=history.txt\n";

struct Opened {
    TestServer server;
    Session session;
    CMainFrame *frame = nullptr;
    CZELCEFView *view = nullptr;

    Opened(const std::string &ini, const char *features)
        : session(ini + kQuiet) // the first [SecondWindow] section is the one read
    {
        server.page("/opener.html", openerPage(features));
        server.page("/popup.html", kPopupPage);
        frame = session.openFrame();
        frame->show();
        view = frame->activeView();
    }
    bool load() { return session.load(view, server.url("/opener.html")); }

    // The link's handler run from the page (the engine lets scripts open windows; the real
    // mouse click is the end-to-end test's).
    bool click()
    {
        return evaluate(view, "document.getElementById('open').click(); 'clicked'") == "clicked";
    }
    void shift(QEvent::Type type)
    {
        QKeyEvent event(
            type, Qt::Key_Shift, type == QEvent::KeyPress ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(view->browser()->focusProxy(), &event);
    }
    CMainFrame *secondWindow()
    {
        for (CMainFrame *f : session.frames().frames())
            if (f->kind() == CMainFrame::Kind::Second)
                return f;
        return nullptr;
    }
    bool popupShown(CZELCEFView *in) const
    {
        return in && in->page() && evaluate(in, "document.title") == "Popup";
    }
};

TEST(Popups, WindowOpenWithFeaturesBecomesAShapedSecondWindow)
{
    Opened t("[SecondWindow]\nDisabledTone=0\nShowToolBar=FALSE\nShowStatusBar="
             "TRUE\nShowNavigationBar=TRUE\n"
             "WindowTop=9999\nDisableResizeWindow=TRUE\nDisableMinimizeButton=TRUE\n",
        "left=40,top=30,width=320,height=240");
    ASSERT_TRUE(t.load());
    ASSERT_TRUE(t.click());
    ASSERT_TRUE(waitUntil([&] { return t.secondWindow() != nullptr; }));
    CMainFrame *second = t.secondWindow();
    ASSERT_TRUE(waitUntil([&] { return t.popupShown(second->activeView()); }));
    EXPECT_GE(second->FrameOrdinal(), 1);
    EXPECT_EQ(t.frame->tabHost()->tabCount(), 1);

    // The page's geometry (WindowTop 9999 keeps its top), the content area at its size.
    EXPECT_EQ(second->pos(), QPoint(40, 30));
    EXPECT_EQ(second->width(), 320 + second->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // Bars: the [SecondWindow] keys, which only hide what the main window shows.
    ASSERT_NE(second->bars(), nullptr);
    EXPECT_FALSE(second->bars()->toolBar()->isVisibleTo(second));
    EXPECT_TRUE(second->bars()->navigationBar()->isVisibleTo(second));
    EXPECT_TRUE(second->frameStatusBar()->isVisibleTo(second));
    // The window policy of the [SecondWindow] keys.
    EXPECT_FALSE(second->windowPolicy().resizable);
    EXPECT_FALSE(second->windowPolicy().minimizeButton);
    EXPECT_FALSE(second->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(second->minimumSize(), second->maximumSize());

    // Closing it leaves the main window and its page.
    second->close();
    settle();
    EXPECT_EQ(t.session.frames().openFrameCount(), 1);
    EXPECT_EQ(t.session.frames().mainWindow(), t.frame);
}

struct TabCase {
    const char *name;
    std::string ini;
    bool window; // a second window instead of a tab
};

class PopupTabs : public testing::TestWithParam<TabCase> { };

TEST_P(PopupTabs, AScriptWindowWithoutFeaturesIsATabUnlessTabsAreOff)
{
    Opened t(GetParam().ini, "");
    ASSERT_TRUE(t.load());
    ASSERT_TRUE(t.click());
    if (GetParam().window) {
        ASSERT_TRUE(waitUntil([&] { return t.secondWindow() != nullptr; }));
        EXPECT_TRUE(waitUntil([&] { return t.popupShown(t.secondWindow()->activeView()); }));
        EXPECT_EQ(t.frame->tabHost()->tabCount(), 1);
    } else {
        ASSERT_TRUE(waitUntil([&] { return t.frame->tabHost()->tabCount() == 2; }));
        EXPECT_TRUE(waitUntil([&] { return t.popupShown(t.frame->tabHost()->viewAt(1)); }));
        EXPECT_EQ(t.secondWindow(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PopupTabs,
    testing::Values(TabCase { "Tab", "", false },
        TabCase { "NoTabsGivesAWindow", "[Browser]\nDisableNewTab=TRUE\n", true }),
    [](const testing::TestParamInfo<TabCase> &info) { return std::string(info.param.name); });

TEST(Popups, ATabRequestOfASecondWindowOpensInTheMainWindow)
{
    Opened t("", "width=300,height=200");
    ASSERT_TRUE(t.load());
    ASSERT_TRUE(t.click());
    ASSERT_TRUE(waitUntil([&] { return t.secondWindow() != nullptr; }));
    CMainFrame *second = t.secondWindow();
    CZELCEFView *inner = second->activeView();
    ASSERT_TRUE(waitUntil([&] { return t.popupShown(inner); }));
    // A tab the pop-up's page asks for goes to the main window, not to the second window.
    evaluate(inner, "window.open('/popup.html?tab'); 'ok'");
    ASSERT_TRUE(waitUntil([&] { return t.frame->tabHost()->tabCount() == 2; }));
    EXPECT_EQ(second->tabHost()->tabCount(), 1);
}

TEST(Popups, OpenInParentWindowLoadsThePopUpInTheRequestingView)
{
    Opened t("[SecondWindow]\nDisabledTone=0\nOpenInParentWindow=TRUE\n", "width=300,height=200");
    ASSERT_TRUE(t.load());
    ASSERT_TRUE(t.click());
    ASSERT_TRUE(waitUntil([&] { return t.popupShown(t.view); }));
    EXPECT_EQ(t.frame->tabHost()->tabCount(), 1);
    EXPECT_EQ(t.session.frames().openFrameCount(), 1);
}

TEST(Popups, BlockingRefusesAndLogsUntilShiftOrTheSwitchLetsThrough)
{
    Opened t("", "width=300,height=200");
    ASSERT_TRUE(t.load());
    // The switch turns blocking on for the session (the pages it shows are the decision's).
    t.frame->OnCommand(CommandId::DisableNewWindows);
    EXPECT_TRUE(t.session.state().unrequestedBlocked(t.session.config()));
    EXPECT_TRUE(t.frame->commandState(CommandId::DisableNewWindows).Checked);

    ASSERT_TRUE(t.click());
    ASSERT_TRUE(waitUntil([&] { return t.frame->frameStatusBar()->popupBlocked(); }));
    EXPECT_TRUE(t.session.readFile("history.txt").contains("Unrequested Window Closed"));
    EXPECT_TRUE(t.session.readFile("history.txt").contains("<ur>"));
    EXPECT_EQ(t.secondWindow(), nullptr);
    EXPECT_FALSE(t.server.wasRequested("/popup.html"));

    // With Shift held the same click opens the window.
    t.shift(QEvent::KeyPress);
    ASSERT_TRUE(t.click());
    ASSERT_TRUE(waitUntil([&] { return t.secondWindow() != nullptr; }));
    t.shift(QEvent::KeyRelease);
    t.secondWindow()->close();
    settle();

    // Pressed again: the configured state.
    t.frame->OnCommand(CommandId::DisableNewWindows);
    EXPECT_FALSE(t.session.state().unrequestedBlocked(t.session.config()));
    EXPECT_FALSE(t.frame->commandState(CommandId::DisableNewWindows).Checked);
}

// The switch's message pages: blocking switched on shows PopupOffButtonFile, switched off
// PopupOnButtonFile, whichever kind of tab is active.
class PopupSwitchPages : public testing::TestWithParam<bool> { };

TEST_P(PopupSwitchPages, TheSwitchShowsThePageOfItsNewState)
{
    const bool ieTab = GetParam();
    TestServer pages;
    pages.page("/on.html", "<html><head><title>Pop-ups allowed</title></head></html>");
    pages.page("/off.html", "<html><head><title>Pop-ups blocked</title></head></html>");
    // The dialogs' countdown is long enough for a slow machine to load their pages.
    Session session(
        "[Dialogs]\nShowPopupMessage=TRUE\nDialogSeconds=60\n[Files]\nPopupOnButtonFile="
        + pages.url("/on.html").toString().toStdString()
        + "\nPopupOffButtonFile=" + pages.url("/off.html").toString().toStdString() + "\n");
    CMainFrame *frame = session.openFrame();
    if (ieTab)
        frame->tabHost()->openIETab(QString());
    ASSERT_EQ(frame->activeHtmlView() != nullptr, ieTab);

    // Presses the switch; the page its dialog showed (empty: no dialog).
    auto press = [&] {
        QString shown;
        runSoon([&] {
            waitUntil([] {
                auto *dialog = qobject_cast<CHtmlDlg *>(QApplication::activeModalWidget());
                return dialog && dialog->pageCompleted();
            });
            if (auto *dialog = qobject_cast<CHtmlDlg *>(QApplication::activeModalWidget())) {
                shown = dialog->page()->url().toString();
                dialog->reject();
            }
        });
        frame->OnCommand(CommandId::DisableNewWindows);
        settle();
        return shown;
    };
    EXPECT_EQ(press(), pages.url("/off.html").toString());
    EXPECT_TRUE(session.state().unrequestedBlocked(session.config()));
    EXPECT_EQ(press(), pages.url("/on.html").toString());
    EXPECT_FALSE(session.state().unrequestedBlocked(session.config()));
}

INSTANTIATE_TEST_SUITE_P(
    Tabs, PopupSwitchPages, testing::Bool(), [](const testing::TestParamInfo<bool> &info) {
        return std::string(info.param ? "IETab" : "ChromiumTab");
    });

} // namespace
