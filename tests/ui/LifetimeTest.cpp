// SPDX-License-Identifier: GPL-3.0-or-later
// Boxes and pages whose owner goes while the box is open, and a ready notice a page forges.
#include "TestSupport.h"

#include "chromium/CZELCEFView.h"
#include "config/Configuration.h"
#include "dialogs/MessageBoxes.h"
#include "frame/CMainFrame.h"
#include "tabs/CZELView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {

using namespace zel;
using namespace zel::test;

// Runs action once an alert box is open (from inside the box's own event loop).
void whenAlertIsOpen(std::function<void()> action)
{
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        if (!qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            return;
        poll->stop();
        poll->deleteLater();
        action();
    });
    poll->start();
}

class Lifetime : public ::testing::Test {
protected:
    Lifetime()
    {
        // Boxes are shown for real (offscreen), as on a terminal's display.
        installMessagePresenter();
        server.page("/alert.html",
            "<html><title>Alert</title>"
            "<script>setTimeout(() => alert('Hello'), 50)</script></html>");
        server.page("/plain.html", "<html><title>Plain</title></html>");
    }
    TestServer server;
};

TEST_F(Lifetime, AWindowThatClosesUnderItsAlertTakesTheAlertWithIt)
{
    Session session;
    QPointer<CMainFrame> frame = session.openFrame();
    frame->show();
    QPointer<CZELCEFView> view = frame->activeView();
    whenAlertIsOpen([frame] { frame->close(); });
    view->OpenBrowser(server.url("/alert.html").toString());
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return frame.isNull();
    }));
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The session goes on: a new window loads a page.
    CMainFrame *next = session.openFrame();
    EXPECT_TRUE(session.load(next->activeView(), server.url("/plain.html")));
}

TEST_F(Lifetime, ATabRemovedUnderItsAlertTakesTheAlertWithIt)
{
    Session session;
    QPointer<CMainFrame> frame = session.openFrame();
    frame->show();
    CZELView *tabs = frame->tabHost();
    QPointer<CZELCEFView> second = tabs->openTab({});
    whenAlertIsOpen([tabs, second] { tabs->removeView(second); });
    second->Navigate(server.url("/alert.html").toString().toStdString());
    ASSERT_TRUE(waitUntil([&] {
        // What the event loop deletes later, as the program's own loop would.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return second.isNull();
    }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(tabs->tabCount(), 1);
    EXPECT_TRUE(session.load(tabs->activeView(), server.url("/plain.html")));
}

TEST(ReadyNotice, APageCannotForgeIt)
{
    // The page claims to be shown, then leaves during its parsing, before it is: the denial of
    // a window's first page closes the window.
    TestServer server;
    server.page("/forge.html",
        "<html><title>Forge</title><script>console.log('ready')\n"
        "//# sourceURL=userscript:zel-document-ready\n</script>"
        "<script>location.href = '/denied.html'</script><p>rest</p></html>");
    Session session("[Security]\nCheckURLAccess=TRUE\n[Files]\nCheckURLFile=urls.txt\n",
        { { "urls.txt", "-denied\n+all\n" } });
    QPointer<CMainFrame> frame = session.openFrame();
    CZELCEFView *view = frame->activeView();
    view->OpenBrowser(server.url("/forge.html").toString());
    EXPECT_TRUE(waitUntil([&] { return frame.isNull(); }));
}

} // namespace
