// SPDX-License-Identifier: GPL-3.0-or-later
// The session timers in the program: what feeds them (input inside the program's windows, the
// second page load of a view) and the message dialogs they open.
#include "TestSupport.h"

#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "dialogs/CHtmlDlg.h"
#include "frame/CMainFrame.h"
#include "ui/SessionTimerRunner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

namespace zel {
namespace {

using test::Session;
using test::waitUntil;

CHtmlDlg *openMessageDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<CHtmlDlg *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

TEST(SessionTimerRunner, InputInsideTheProgramStartsTheInactivityCountdownOver)
{
    Session session("[Inactivity]\nInactivityTimer=TRUE\nInactivitySeconds=100\n"
                    "InactivityStartOnOpen=TRUE\n");
    CMainFrame *frame = session.openFrame();
    SessionTimerRunner runner(session.config(), session.engine(), {});
    runner.open();
    for (int i = 0; i < 10; ++i)
        runner.timers().tick();
    ASSERT_EQ(runner.timers().InactivityCountdown, 90);

    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(frame, &release);
    EXPECT_EQ(runner.timers().InactivityCountdown, 100);

    runner.timers().tick();
    // A move changing one coordinate only is no sign of a person; one changing both is.
    const auto move = [&](QPointF at) {
        QMouseEvent event(
            QEvent::MouseMove, at, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frame, &event);
    };
    move({ 10, 10 });
    runner.timers().tick();
    move({ 10, 40 });
    EXPECT_EQ(runner.timers().InactivityCountdown, 99);
    move({ 30, 60 });
    EXPECT_EQ(runner.timers().InactivityCountdown, 100);
}

TEST(SessionTimerRunner, TheSecondLoadOfAViewStartsTheTimers)
{
    test::TestServer server;
    server.page("/a.html", "<html><title>A</title></html>");
    server.page("/b.html", "<html><title>B</title></html>");
    Session session("[Inactivity]\nInactivityTimer=TRUE\nInactivitySeconds=100\n");
    CMainFrame *frame = session.openFrame();
    SessionTimerRunner runner(session.config(), session.engine(), {});
    runner.open();
    ASSERT_TRUE(session.load(frame->activeView(), server.url("/a.html")));
    EXPECT_FALSE(runner.timers().running());
    ASSERT_TRUE(session.load(frame->activeView(), server.url("/b.html")));
    EXPECT_TRUE(runner.timers().running());
}

TEST(SessionTimerRunner, TheWarningDialogKeepsItsCloseBoxWhenConfigured)
{
    for (const bool disabled : { false, true }) {
        Session session(std::string("[Activity]\nActivityTimer=TRUE\nActivitySeconds=3\n"
                                    "ActivityWarnAt=2\nActivityStartOnOpen=TRUE\n"
                                    "ActivityAction=warn\nActivityWarnMessageFile=")
                + "warn.html\n[Dialogs]\nDialogSeconds=30\nDisableCloseButton="
                + (disabled ? "TRUE" : "FALSE") + "\n",
            { { QStringLiteral("warn.html"), "<html><title>Soon</title></html>" } });
        CMainFrame *frame = session.openFrame();
        SessionTimerRunner::Actions actions;
        actions.dialogOwner = [frame]() -> QWidget * { return frame; };
        SessionTimerRunner runner(session.config(), session.engine(), actions);
        // The dialog runs a loop of its own inside the tick: look at it from there.
        bool seen = false;
        bool closeDisabled = false;
        bool runningUnderIt = true;
        QTimer look;
        look.setInterval(50);
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (CHtmlDlg *dialog = openMessageDialog(); dialog && !seen) {
                seen = true;
                closeDisabled = dialog->CloseDisabled;
                runningUnderIt = runner.timers().running();
                dialog->done(QDialog::Rejected);
            }
        });
        look.start();
        runner.open();
        // The first tick (a second after the start) is the warning.
        ASSERT_TRUE(waitUntil([&] { return seen; }, 20000));
        EXPECT_EQ(closeDisabled, disabled);
        // The timer is stopped while the dialog is up: no second warning under it.
        EXPECT_FALSE(runningUnderIt);
        ASSERT_TRUE(waitUntil([&] { return runner.timers().running(); }));
    }
}

} // namespace
} // namespace zel
