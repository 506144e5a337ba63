// SPDX-License-Identifier: GPL-3.0-or-later
// What a page can do to a kiosk: open windows without end, reach hosts the list denies with
// requests of its own, kill its renderer, ask for engine pages; and page text in widgets.
#include "TestSupport.h"

#include "chromium/CZELCEFView.h"
#include "config/Configuration.h"
#include "frame/CMainFrame.h"
#include "tabs/CZELView.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <csignal>

namespace {

using namespace zel;
using namespace zel::test;

TEST(Tabs, PopUpsStopAtTheTabLimit)
{
    Session session("[Browser]\nMaxTabsPerWindow=3\n");
    CZELView *tabs = session.openFrame()->tabHost();
    EXPECT_NE(tabs->openPopupTab(), nullptr);
    EXPECT_NE(tabs->openPopupTab(), nullptr);
    EXPECT_EQ(tabs->openPopupTab(), nullptr);
    EXPECT_EQ(tabs->tabCount(), 3);
    // 0: no limit.
    session.config().Browser.MaxTabsPerWindow = 0;
    EXPECT_NE(tabs->openPopupTab(), nullptr);
}

TEST(Tabs, PageTitlesAreTextNotMnemonics)
{
    TestServer server;
    server.page("/fish.html", "<html><title>Fish &amp; Chips</title></html>");
    Session session;
    CMainFrame *frame = session.openFrame();
    ASSERT_TRUE(session.load(frame->activeView(), server.url("/fish.html")));
    ASSERT_TRUE(waitUntil([&] {
        return frame->tabHost()->tabText(0).trimmed() == "Fish && Chips";
    })) << frame->tabHost()->tabText(0).toStdString();
}

TEST(View, EnginePagesItRefusesLeaveTheViewOnItsPage)
{
    TestServer server;
    server.page("/start.html", "<html><title>Start</title></html>");
    Session session;
    CZELCEFView *view = session.openFrame()->activeView();
    ASSERT_TRUE(session.load(view, server.url("/start.html")));
    bool blocked = false;
    QObject::connect(view->page(), &QWebEnginePage::urlChanged, [&blocked](const QUrl &url) {
        blocked = blocked || url.toString() == "about:blank#blocked";
    });
    evaluate(view, "location.href = 'about:version'; 'asked'");
    // The engine's blank stand-in comes, then the page is shown again.
    ASSERT_TRUE(waitUntil([&] { return blocked; }));
    ASSERT_TRUE(waitUntil([&] {
        return view->page()->url() == server.url("/start.html")
            && evaluate(view, "document.title") == "Start";
    }));
    EXPECT_NE(view->currentAddress(), "about:blank#blocked");
}

TEST(View, ARendererThatDiesComesBack)
{
    TestServer server;
    server.page("/page.html", "<html><title>Page</title></html>");
    Session session("[Security]\nWriteHistoryFile=TRUE\n[Files]\nHistoryFile=history.txt\n");
    CZELCEFView *view = session.openFrame()->activeView();
    ASSERT_TRUE(session.load(view, server.url("/page.html")));
    const qint64 pid = view->page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    int loads = 0;
    QObject::connect(view, &CZELCEFView::mainFrameLoadEnded, [&](int status) {
        if (status == 200)
            ++loads;
    });
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return loads > 0; }));
    EXPECT_EQ(evaluate(view, "document.title"), "Page");
    EXPECT_NE(view->page()->renderProcessPid(), pid);
    const QByteArray history = session.readFile("history.txt");
    EXPECT_EQ(history.count("\t<e>\t"), 1) << history.constData();
}

TEST(View, ThePrintRuleOfAnAddressThatNeverBecomesAPageIsDropped)
{
    // "No Content" keeps the page where it is; an address with no answer yet is replaced by the
    // next page the program loads.
    for (const bool answered : { true, false }) {
        SCOPED_TRACE(answered ? "204 No Content" : "replaced before its answer");
        TestServer server;
        server.page("/free.html", "<html><title>Free</title><a id=a href='/nothing'>x</a></html>");
        server.page("/nothing", "", 204);
        if (!answered)
            server.holdAnswers("/nothing");
        server.page("/later.html", "<html><title>Later</title></html>");
        Session session("[Printer]\nCheckPrinterAccess=TRUE\nCheckPrinterFile=printers.txt\n"
                        "[Security]\nWriteHistoryFile=TRUE\n[Files]\nHistoryFile=history.txt\n",
            { { "printers.txt", "+free\n-all\n" } });
        CZELCEFView *view = session.openFrame()->activeView();
        ASSERT_TRUE(session.load(view, server.url("/free.html")));
        evaluate(view, "document.getElementById('a').click(); 'clicked'");
        ASSERT_TRUE(waitUntil([&] { return server.wasRequested("/nothing"); }));
        // A later page that is shown gets its line: the earlier address never did.
        view->Navigate(server.url("/later.html").toString().toStdString());
        // The line is written when the page is committed, which may come after its load ends;
        // the engine may even report the end of the replaced navigation under this address.
        const QByteArray later = "\t<pa>\t" + server.url("/later.html").toString().toUtf8();
        ASSERT_TRUE(waitUntil([&] { return session.readFile("history.txt").contains(later); }));
        ASSERT_TRUE(waitUntil([&] { return evaluate(view, "document.title") == "Later"; }));
        const QByteArray history = session.readFile("history.txt");
        EXPECT_FALSE(history.contains("/nothing")) << history.constData();
        // The later page has its own rule, not the one of the page before it.
        EXPECT_EQ(evaluate(view, "window.print.toString()"), "function(){}");
    }
}

TEST(Engine, EveryRequestPassesTheUrlListWhenAsked)
{
    TestServer server;
    // The page is on 127.0.0.1; "localhost" is the same server under a name the list denies.
    const QString other = QStringLiteral("http://localhost:%1").arg(server.url("/").port());
    server.page("/page.html",
        ("<html><title>Page</title><img src='" + other
            + "/image.png'>"
              "<script>fetch('"
            + other
            + "/fetch.txt').catch(() => {});"
              "var x = new XMLHttpRequest(); x.open('GET', '"
            + other
            + "/xhr.txt');"
              "x.send(); setTimeout(() => { new Image().src = '/own.png'; }, 500);</script></html>")
            .toUtf8());
    server.page("/own.png", "");
    server.page("/image.png", "");
    server.page("/fetch.txt", "x");
    server.page("/xhr.txt", "x");
    for (const bool checked : { true, false }) {
        SCOPED_TRACE(checked);
        Session session(std::string("[Security]\nCheckURLAccess=TRUE\nLogAccess=TRUE\n"
                                    "WriteHistoryFile=TRUE\nCheckURLAllRequests=")
                + (checked ? "TRUE" : "FALSE")
                + "\n[Files]\nCheckURLFile=urls.txt\nHistoryFile=history.txt\n",
            { { "urls.txt", "-localhost\n+all\n" } });
        CZELCEFView *view = session.openFrame()->activeView();
        ASSERT_TRUE(session.load(view, server.url("/page.html")));
        // The page's own image is a later request of the same page.
        ASSERT_TRUE(waitUntil([&] { return server.wasRequested("/own.png"); }));
        for (const char *path : { "/image.png", "/fetch.txt", "/xhr.txt" })
            EXPECT_EQ(server.wasRequested(path), !checked) << path;
        EXPECT_EQ(session.readFile("history.txt").contains("\t<rq>\t" + other.toUtf8()), checked);
        server.clearRequests();
    }
}

} // namespace
