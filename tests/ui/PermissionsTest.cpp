// SPDX-License-Identifier: GPL-3.0-or-later
// The permission prompts of a page in a Chromium tab are answered at once, without a question to
// the person at the terminal: the prompts a kiosk does not offer are refused.
#include "TestSupport.h"

#include "chromium/CZELCEFView.h"
#include "frame/CMainFrame.h"

#include <gtest/gtest.h>

namespace {

using namespace zel;
using namespace zel::test;

TEST(Permissions, NotificationsAreRefusedWithoutAQuestion)
{
    TestServer server;
    // 127.0.0.1 is a secure context: the prompt is available to its pages.
    server.page("/page.html", "<html><body>page</body></html>");
    Session session;
    CZELCEFView *view = session.openFrame()->activeView();
    ASSERT_TRUE(session.load(view, server.url("/page.html")));
    evaluate(view, "Notification.requestPermission().then(r => { window.answer = r; }); 1");
    // An unanswered prompt would leave the page waiting.
    ASSERT_TRUE(waitUntil([&] { return evaluate(view, "String(window.answer)") != "undefined"; }));
    EXPECT_EQ(evaluate(view, "String(window.answer)"), "denied");
    EXPECT_EQ(evaluate(view, "Notification.permission"), "denied");
}

} // namespace
