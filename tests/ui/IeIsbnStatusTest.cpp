// SPDX-License-Identifier: GPL-3.0-or-later
// An IE tab's ISBN highlighting run shows its icon in pane 0 of the window's status bar while it
// is under way, and the idle icon again once it is over.
#include "TestSupport.h"

#include "bars/FrameStatusBar.h"
#include "frame/CMainFrame.h"
#include "ie/CZELHtmlView.h"
#include "ie/IsbnHighlighter.h"
#include "tabs/CZELView.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>

namespace {

using namespace zel;
using namespace zel::test;

TEST(IeIsbnStatus, TheMessagePaneShowsTheHighlightIconDuringARun)
{
    TestServer server;
    server.page("/books.html",
        "<html><head><title>Books</title></head><body><p>Ten: 0-306-40615-2.</p></body></html>");
    Session session("[HighLight]\nEnableHighLight=TRUE\n"
                    "ISBNFontAttributes=style=\"background-color: yellow\"\n");
    CMainFrame *frame = session.openFrame();
    CZELHtmlView *view = frame->tabHost()->openIETab(QString());
    StatusPane *pane = frame->frameStatusBar()->pane(FrameStatusBar::Message);

    // The pane's icon at each change of the run's state, after the view has handled it.
    QStringList icons;
    int wrapped = -1;
    QObject::connect(view, &CZELHtmlView::documentCompleted, [&] {
        auto *highlighter = view->findChild<IsbnHighlighter *>();
        if (!highlighter || highlighter->property("watched").toBool())
            return;
        highlighter->setProperty("watched", true);
        QObject::connect(
            highlighter, &IsbnHighlighter::busyChanged, [&](bool) { icons << pane->iconName(); });
        QObject::connect(
            highlighter, &IsbnHighlighter::finished, [&](int count) { wrapped = count; });
    });
    view->Navigate(server.url("/books.html").toString().toStdString());
    ASSERT_TRUE(waitUntil([&] { return wrapped >= 0; }));
    EXPECT_EQ(wrapped, 1);
    ASSERT_EQ(icons.size(), 2);
    EXPECT_EQ(icons[0], "edit-find");
    EXPECT_EQ(icons[1], "network-idle");
    EXPECT_EQ(pane->iconName(), "network-idle");
}

} // namespace
