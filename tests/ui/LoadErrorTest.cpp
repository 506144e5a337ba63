// SPDX-License-Identifier: GPL-3.0-or-later
// Failed loads in a Chromium tab: the unknown-host search, the administrator's error page, the
// built-in error page and its scheme, and the "<e>" history line.
#include "TestSupport.h"

#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "chromium/ClientHandler.h"
#include "frame/CMainFrame.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QWebEnginePage>

namespace {

using namespace zel;
using namespace zel::test;

// A port on 127.0.0.1 where nothing listens: connections are refused at once.
int refusedPort()
{
    // Port 0 lets the system choose a free port. The probe closes when it goes out of scope on
    // return, so nothing listens on the port it reported.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Each test builds a fresh session with history writing and URL tracking on, so every failed load
// adds an "<e>" line to history.txt. The test then loads addresses straight through the view's
// page.
class LoadErrors : public ::testing::Test {
protected:
    // browser: the [Browser] lines, files: more [Files] lines (a section is read once).
    void start(const std::string &browser, const std::string &files = {})
    {
        // The old session, with its frame and view, is destroyed before the new one is built;
        // frame and view are then taken from the new session.
        session.reset();
        // The caller's extra [Files] lines are placed before [Browser], inside the one [Files]
        // section.
        session = std::make_unique<Session>("[Security]\nWriteHistoryFile=TRUE\nTrackURL=TRUE\n"
                                            "[Files]\nHistoryFile=history.txt\n"
            + files + "[Browser]\n" + browser);
        frame = session->openFrame();
        view = frame->activeView();
        // Starts the browser with no address; each test then chooses what to load through open().
        view->OpenBrowser(QString());
    }
    void open(const QString &address) { view->page()->load(QUrl(address)); }
    std::string address() const { return view->page()->url().toString().toStdString(); }
    // The "<e>" lines of the history log, text only.
    std::vector<std::string> errorLines() const
    {
        std::vector<std::string> lines;
        for (const QByteArray &line : session->readFile("history.txt").split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split('\t');
            if (fields.size() == 5 && fields[3] == "<e>")
                lines.push_back(fields[4].toStdString());
        }
        return lines;
    }

    TestServer server;
    std::unique_ptr<Session> session;
    CMainFrame *frame = nullptr;
    CZELCEFView *view = nullptr;
};

// [URL] and [CODE] in the configured error page address are filled with the failed address and the
// error code before that page is requested.
TEST_F(LoadErrors, RefusedConnectionLoadsTheConfiguredPageWithAddressAndCodeFilledIn)
{
    server.page("/error.html", "<html><title>Error page</title></html>");
    start("", "LoadErrorFile=" + server.base().toStdString() + "/error.html?u=[URL]&c=[CODE]\n");
    const QString failed = QStringLiteral("http://127.0.0.1:%1/gone?a=1&b=2").arg(refusedPort());
    open(failed);
    const QByteArray expected
        = "/error.html?u=" + QUrl::toPercentEncoding(failed, "-._~") + "&c=-102";
    ASSERT_TRUE(waitUntil([&] { return server.wasRequested(expected); }))
        << server.requests().value(0).path.toStdString();
    EXPECT_TRUE(waitUntil([&] { return view->title() == "Error page"; }));
    EXPECT_EQ(errorLines(),
        std::vector<std::string> {
            "Code (-102): net::ERR_CONNECTION_REFUSED  URL: " + failed.toStdString() });
    // After the configured page is shown, the handler still holds the code of the failed load.
    EXPECT_EQ(session->engine().handler()->LastErrorCode, -102);
}

// First part: an unresolvable host is sent to the search provider and still logged as an error.
// Second part: with the search switched off, nothing is fetched from the server and the view keeps
// the failed address, even though an error file is configured and Chrome errors are switched on.
TEST_F(LoadErrors, UnknownHostIsSearchedUnlessSwitchedOff)
{
    start("SearchProviderURL=" + server.base().toStdString() + "/search?q=\n");
    open(QStringLiteral("http://nonexistent.invalid/"));
    EXPECT_TRUE(waitUntil([&] { return server.wasRequested("/search?q=nonexistent.invalid"); }));
    EXPECT_EQ(errorLines(),
        std::vector<std::string> { "Code (-105): net::ERR_NAME_NOT_RESOLVED  URL: "
                                   "http://nonexistent.invalid/" });

    // Switched off: neither the search nor the configured or built-in page.
    server.page("/error.html", "<html><title>Error page</title></html>");
    start("SearchProviderURL=" + server.base().toStdString()
            + "/search?q=\nDisableResolveErrorSearch=TRUE\nShowChromeErrors=TRUE\n",
        "LoadErrorFile=" + server.base().toStdString() + "/error.html\n");
    // Taken before the failing load, so any later request, whether a search or an error page,
    // would make the count grow.
    const qsizetype before = server.requests().size();
    open(QStringLiteral("http://other.invalid/"));
    ASSERT_TRUE(waitUntil([&] { return errorLines().size() == 1; }));
    // A fixed 1.5 s pause, since the condition is never true, which gives any late request time to
    // arrive.
    waitUntil([] { return false; }, 1500);
    EXPECT_EQ(server.requests().size(), before);
    EXPECT_EQ(address(), "http://other.invalid/");
}

// The failing address contains tags and quotes. The built-in page must show it as text, and once
// shown the handler's pending error is cleared.
TEST_F(LoadErrors, BuiltInPageShowsTheAddressAsTextAndForgetsTheError)
{
    start("ShowChromeErrors=TRUE\n");
    const QString failed
        = QStringLiteral("http://127.0.0.1:%1/<b>bold</b>?x='y'&z=\"w\"").arg(refusedPort());
    open(failed);
    ASSERT_TRUE(
        waitUntil([&] { return address() == "zel-error:page" && !view->page()->isLoading(); }));
    // The address as the engine reported it (it encodes the markup's characters itself).
    ASSERT_EQ(errorLines().size(), 1u);
    const std::string line = errorLines()[0];
    // Everything after "URL: " in the log line is the address as the engine reported it.
    const std::string shown = line.substr(line.find("URL: ") + 5);
    EXPECT_EQ(shown.find("127.0.0.1"), 7u);
    EXPECT_EQ(evaluate(view, "document.body.innerText"),
        "Sorry we are unable to load: " + shown
            + "\n\nError (-102): net::ERR_CONNECTION_REFUSED\n");
    // Only the page's own two bold parts: nothing of the address became markup.
    EXPECT_EQ(evaluate(view, "String(document.getElementsByTagName('b').length)"), "2");
    // The first bold element of the page holds the address and nothing else.
    EXPECT_EQ(evaluate(view, "document.getElementsByTagName('b')[0].textContent"), shown);
    ClientHandler &handler = *session->engine().handler();
    EXPECT_EQ(handler.LastErrorCode, 0);
    EXPECT_EQ(handler.LastErrorUrl, "");
}

// The server accepts the connection and never answers. The load is stopped by hand, and stopping
// it must count as no error at all.
TEST_F(LoadErrors, AbortedLoadLeavesNothing)
{
    start("ShowChromeErrors=TRUE\n");
    QTcpServer silent; // accepts and never answers
    silent.listen(QHostAddress::LocalHost, 0);
    open(QStringLiteral("http://127.0.0.1:%1/slow").arg(silent.serverPort()));
    // A pending connection shows the request reached the server before the load is stopped.
    ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections(); }));
    view->stopLoad();
    waitUntil([] { return false; }, 1500);
    EXPECT_TRUE(errorLines().empty());
    EXPECT_NE(address(), "zel-error:page");
    EXPECT_EQ(session->engine().handler()->LastErrorCode, 0);
}

// The configured error page is on the same refused port, so loading it fails as well. Two lines
// are logged, then the built-in page is shown; there is no third attempt.
TEST_F(LoadErrors, AnErrorPageThatFailsItselfIsNotLoadedAgain)
{
    const int port = refusedPort();
    start("ShowChromeErrors=TRUE\n",
        "LoadErrorFile=http://127.0.0.1:" + std::to_string(port) + "/error?c=[CODE]\n");
    open(QStringLiteral("http://127.0.0.1:%1/first").arg(port));
    ASSERT_TRUE(
        waitUntil([&] { return address() == "zel-error:page" && !view->page()->isLoading(); }));
    waitUntil([] { return false; }, 1000);
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(errorLines(),
        (std::vector<std::string> {
            "Code (-102): net::ERR_CONNECTION_REFUSED  URL: " + base + "/first",
            "Code (-102): net::ERR_CONNECTION_REFUSED  URL: " + base + "/error?c=-102" }));
}

// A pending error is set on the handler directly. A frame and a link in an ordinary page both
// point at the error page's scheme.
TEST_F(LoadErrors, WebContentCannotReachTheErrorPage)
{
    start("ShowChromeErrors=TRUE\n");
    // A pending error another tab would have shown.
    ClientHandler &handler = *session->engine().handler();
    handler.LastErrorCode = -102;
    handler.LastErrorUrl = "http://secret.example/";
    server.page("/embed.html",
        "<html><title>Embed</title><body>"
        "<iframe src='zel-error:page'></iframe>"
        "<a id='go' href='zel-error:page'>go</a></body></html>");
    ASSERT_TRUE(session->load(view, server.url("/embed.html")));
    // The trailing 'ok' gives the script a string to return.
    evaluate(view, "document.getElementById('go').click(); 'ok'");
    waitUntil([] { return false; }, 1500);
    // The click did not navigate away, and the pending error URL was not used up by the frame.
    EXPECT_EQ(address(), server.url("/embed.html").toString().toStdString());
    EXPECT_EQ(handler.LastErrorUrl, "http://secret.example/");
    // Whether the frame's text can be read or access is blocked, the pending address must not show
    // up in it.
    EXPECT_EQ(evaluate(view,
                  "(function(){try{return String(frames[0].document.body.innerText)}"
                  "catch(e){return 'blocked'}})()")
                  .find("secret"),
        std::string::npos);
}

} // namespace
