// SPDX-License-Identifier: GPL-3.0-or-later
// The find dialog of a Chromium and of an IE tab, the frame timer and large tabs.
#include "TestSupport.h"

#include "chromium/CZELCEFView.h"
#include "chromium/FindDialog.h"
#include "frame/CMainFrame.h"
#include "ie/CZELHtmlView.h"
#include "ie/IeControl.h"
#include "rules/Commands.h"
#include "tabs/CZELView.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

namespace {

using namespace zel;
using namespace zel::test;

// One search: its text, whether letter case must match, the direction button to check, and the
// match count findTextFound must report.
struct FindCase {
    const char *text;
    bool matchCase;
    bool down;
    int matches;
};

TEST(Find, FindNextSearchesWithTheDialogsFlagsAndClosingStops)
{
    TestServer server;
    // With "alpha beta Alpha gamma ALPHA", "alpha" finds 3 ignoring case and 1 with case, "ALPHA"
    // finds 1 with case, and "delta" finds 0, which are the counts in the cases below.
    server.page("/text.html", "<html><body><p>alpha beta Alpha gamma ALPHA</p></body></html>");
    Session session;
    CMainFrame *frame = session.openFrame();
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, server.url("/text.html")));

    view->runTabCommand(CommandId::Find); // Ctrl+F, the menu, the button
    QPointer<FindDialog> dialog = view->findDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->downButton()->isChecked());
    EXPECT_TRUE(dialog->textField()->text().isEmpty());
    // Find Next stays disabled while the text field is empty.
    EXPECT_FALSE(dialog->findNextButton()->isEnabled());
    // One dialog per view.
    view->findCommand();
    // Getting the same pointer back shows that a second Find command reuses the open dialog rather
    // than making another.
    EXPECT_EQ(view->findDialog(), dialog);

    QSignalSpy found(view, &CZELCEFView::findTextFound);
    const FindCase cases[] = {
        { "alpha", false, true, 3 },
        { "alpha", true, true, 1 },
        { "ALPHA", true, false, 1 },
        { "delta", false, true, 0 },
    };
    for (const FindCase &c : cases) {
        dialog->textField()->setText(QString::fromLatin1(c.text));
        dialog->matchCaseBox()->setChecked(c.matchCase);
        (c.down ? dialog->downButton() : dialog->upButton())->setChecked(true);
        // Cleared before each click, so the report the wait sees belongs to this search and not to
        // the one before.
        found.clear();
        dialog->findNextButton()->click();
        // The streamed text names the row that failed.
        ASSERT_TRUE(waitUntil([&] { return !found.isEmpty(); })) << c.text;
        EXPECT_EQ(found.takeLast().at(0).toInt(), c.matches) << c.text << " case " << c.matchCase;
        EXPECT_TRUE(view->FindNextFlag());
    }

    // Find Next right before Close checks that closing also clears the flag set by a search.
    dialog->findNextButton()->click();
    dialog->reject(); // Close
    EXPECT_EQ(view->findDialog(), nullptr);
    EXPECT_FALSE(view->FindNextFlag());
    // The QPointer turns null only once the dialog has been deleted, which happens later in the
    // event loop, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return !dialog; })); // deleted with its close
    // A new command opens a fresh dialog.
    view->findCommand();
    EXPECT_NE(view->findDialog(), nullptr);
}

TEST(Find, AnIETabsSearchStartsAgainWhenTheCaseRuleChanges)
{
    TestServer server;
    server.page(
        "/text.html", "<html><title>Text</title><body><p>Alpha ALPHA alpha</p></body></html>");
    Session session;
    CMainFrame *frame = session.openFrame();
    CZELHtmlView *ie = frame->tabHost()->openIETab(server.url("/text.html").toString());
    ASSERT_TRUE(waitUntil([&] { return ie->title() == "Text"; }));
    frame->OnCommand(CommandId::Find);
    QPointer<FindDialog> dialog = ie->findChild<FindDialog *>();
    ASSERT_TRUE(dialog);

    // The spy listens on the engine page that the IE tab's control wraps, since that page is what
    // reports the results.
    QSignalSpy finished(ie->control()->page(), &QWebEnginePage::findTextFinished);
    // Whether the engine reports a search with this many matches after a Find Next. (Stopping a
    // search reports none; the first search of a page is reported with none too.)
    auto findNextReports = [&](bool matchCase, int matches) {
        finished.clear();
        dialog->textField()->setText(QStringLiteral("alpha"));
        dialog->matchCaseBox()->setChecked(matchCase);
        dialog->findNextButton()->click();
        return waitUntil([&] {
            for (const QList<QVariant> &report : std::as_const(finished))
                if (report.at(0).value<QWebEngineFindTextResult>().numberOfMatches() == matches)
                    return true;
            return false;
        });
    };
    EXPECT_TRUE(findNextReports(false, 0));
    // The same text and case a second time reports all three matches.
    EXPECT_TRUE(findNextReports(false, 3));
    // Only the last word matches with its case: a new search, not the next match of the old one.
    EXPECT_TRUE(findNextReports(true, 1));
    dialog->reject();
    EXPECT_TRUE(waitUntil([&] { return !dialog; }));
}

TEST(Find, NoFindWithoutTheFindButton)
{
    // An empty Find key under [Buttons] turns off both routes to the dialog, runTabCommand and
    // findCommand alike.
    Session session("[Buttons]\nFind=\n");
    CMainFrame *frame = session.openFrame();
    CZELCEFView *view = frame->activeView();
    // A blank page gives the view a browser without a server.
    view->OpenBrowser(QStringLiteral("about:blank"));
    view->runTabCommand(CommandId::Find);
    view->findCommand();
    EXPECT_EQ(view->findDialog(), nullptr);
}

TEST(FrameTimer, RunsWhenATimerOrTheStatusBarTimeIsOnAndStopsAtClose)
{
    // Each row gives the ini text and whether the frame's timer must run once the frame is open.
    const struct {
        const char *ini;
        bool running;
    } cases[] = {
        { "", true }, // ShowStatusBarTime is on by default
        { "[Browser]\nShowStatusBarTime=FALSE\n", false },
        { "[Browser]\nShowStatusBarTime=FALSE\n[Inactivity]\nInactivityTimer=TRUE\n", true },
        { "[Browser]\nShowStatusBarTime=FALSE\n[Activity]\nActivityTimer=TRUE\n", true },
    };
    for (const auto &c : cases) {
        Session session(c.ini);
        QPointer<CMainFrame> frame = session.openFrame();
        EXPECT_EQ(frame->frameTimerRunning(), c.running) << c.ini;
        if (!c.running)
            continue;
        QSignalSpy ticks(frame.data(), &CMainFrame::frameTimerTick);
        // At least three ticks within 2000 ms shows the timer repeats and does not fire just once.
        EXPECT_TRUE(waitUntil([&] { return ticks.count() >= 3; }, 2000));
        // Without this, close() would delete the frame and the checks after it would have nothing
        // to look at.
        frame->setAttribute(Qt::WA_DeleteOnClose, false); // keep it to look at
        EXPECT_TRUE(frame->close());
        EXPECT_FALSE(frame->frameTimerRunning());
        // Ticks are counted at close; after a 300 ms wait that keeps events running, the same
        // count shows no tick came after it.
        const int counted = ticks.count();
        waitUntil([] { return false; }, 300);
        EXPECT_EQ(ticks.count(), counted);
    }
}

TEST(Tabs, LargeTabsMakeRoomForFifteenPixelImages)
{
    Session large("[Browser]\nEnableLargeTabs=TRUE\n");
    CMainFrame *frame = large.openFrame();
    // The tab bar's icon size is the checked effect of EnableLargeTabs.
    EXPECT_EQ(frame->tabHost()->zelTabBar()->iconSize(), QSize(15, 15));
}

} // namespace
