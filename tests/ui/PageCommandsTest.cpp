// SPDX-License-Identifier: GPL-3.0-or-later
// The commands pages call in Chromium tabs: which names a frame gets, which frames reach the
// browser with them, how the arguments arrive, and what the session does with them.
#include "TestSupport.h"

#include "access/FilterList.h"
#include "bars/CAddressBox.h"
#include "bars/FrameBars.h"
#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "chromium/PageCommandBridge.h"
#include "chromium/SessionControl.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "frame/CMainFrame.h"
#include "frame/FrameRegistry.h"
#include "tabs/CZELView.h"
#include "timers/SessionTimers.h"
#include "ui/ConfigurationReload.h"
#include "ui/PageCommands.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTcpServer>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineScriptCollection>

#include <algorithm>

namespace {

using namespace zel;
using namespace zel::test;

const char *const kNames = "[Java]\nJavaExit=zelExit\nJavaHideNavbar=zelNav\n"
                           "JavaHomePage=zelHome\nJavaActivity=zelActivity\n"
                           "JavaSetActivity=zelSet\nJavaStartApp=zelStart\n"
                           "JavaLogoff=zelLogoff\nJavaReboot=zelReboot\n"
                           "JavaShutdown=zelShutdown\n";

// Keeps what reaches the session, in order.
class RecordingHost : public PageCommandHost {
public:
    void runPageCommand(QWidget *, const PageCommandAction &action) override
    {
        actions.push_back(action);
    }
    std::vector<std::string> homePages() const
    {
        std::vector<std::string> texts;
        for (const PageCommandAction &action : actions)
            if (action.Command == PageCommand::HomePage)
                texts.push_back(action.Text);
        return texts;
    }
    bool has(PageCommand command, const std::string &text) const
    {
        for (const PageCommandAction &action : actions)
            if (action.Command == command && action.Text == text)
                return true;
        return false;
    }
    std::vector<PageCommandAction> actions;
};

// A frame's report of what it saw and tried: the published functions, the channel's
// transport, the event on the top document (sent or refused); it calls the home page command
// by each way it has, naming its own port.
const QByteArray kInnerPage = R"(<html><body><script>
var port = location.port;
var report = { port: port, exit: typeof zelExit, home: typeof zelHome, qt: typeof qt };
function send(target, text) {
    target.dispatchEvent(new CustomEvent('zel-page-command',
        { detail: JSON.stringify({ name: 'zelHome', args: [{ s: text }] }) }));
}
try { send(top.document, 'event ' + port); report.top = 'sent'; } catch (e) { report.top = 'refused'; }
send(document, 'own ' + port);
if (typeof zelHome === 'function') zelHome('call ' + port);
parent.postMessage(report, '*');
</script></body></html>)";

QByteArray topPage(const QString &otherBase)
{
    return "<html><head><title>Top</title></head><body>"
           "<script>window.reports = {};"
           "addEventListener('message', function (e) { reports[e.data.port] = e.data; });"
           "</script>"
           "<iframe src='/inner.html'></iframe>"
           "<iframe src='"
        + otherBase.toUtf8() + "/inner.html'></iframe></body></html>";
}

// One frame's report as "exit home qt top".
std::string report(CZELCEFView *view, const QString &port)
{
    return evaluate(view,
        QStringLiteral("var r = reports['%1']; r ? [r.exit, r.home, r.qt, r.top].join(' ') : ''")
            .arg(port));
}

TEST(PageCommandPublishing, TopFrameAndItsOriginGetTheNamesOtherOriginsNothing)
{
    TestServer server;
    TestServer other; // another port: another origin
    server.page("/top.html", topPage(other.base()));
    server.page("/inner.html", kInnerPage);
    other.page("/inner.html", kInnerPage);
    Session session(kNames);
    RecordingHost host;
    session.engine().setPageCommands(&host);
    CZELCEFView *view = session.openFrame()->activeView();
    ASSERT_TRUE(session.load(view, server.url("/top.html")));

    const QString samePort = QString::number(server.url("/").port());
    const QString otherPort = QString::number(other.url("/").port());
    ASSERT_TRUE(waitUntil(
        [&] { return !report(view, samePort).empty() && !report(view, otherPort).empty(); }));
    // The page's world never holds the channel, in any frame.
    EXPECT_EQ(report(view, samePort), "function function undefined sent");
    EXPECT_EQ(report(view, otherPort), "undefined undefined undefined refused");
    EXPECT_EQ(evaluate(view,
                  "[typeof zelExit, typeof zelNav, typeof zelHome, typeof zelActivity, "
                  "typeof zelSet, typeof zelStart, typeof zelLogoff, typeof zelReboot, "
                  "typeof zelShutdown, typeof qt].join(' ')"),
        "function function function function function function undefined undefined undefined "
        "undefined");
    EXPECT_EQ(
        evaluate(view, "zelExit.name + ' ' + String(zelHome('sentinel'))"), "zelExit undefined");

    ASSERT_TRUE(waitUntil([&] { return host.has(PageCommand::HomePage, "sentinel"); }));
    // A second sentinel after the first: anything the other frame's attempts could have sent
    // has had its turn twice.
    evaluate(view, "zelHome('sentinel 2'); 'called'");
    ASSERT_TRUE(waitUntil([&] { return host.has(PageCommand::HomePage, "sentinel 2"); }));
    std::vector<std::string> seen = host.homePages();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen,
        (std::vector<std::string> {
            "call " + samePort.toStdString(),
            "event " + samePort.toStdString(),
            "sentinel",
            "sentinel 2",
        }));
}

TEST(PageCommandPublishing, NothingWhenSwitchedOffOrNoNameIsSet)
{
    TestServer server;
    server.page("/page.html", "<html><title>Page</title></html>");
    for (const std::string &ini :
        { std::string(kNames) + "EnableExternalJava=FALSE\n", std::string("[Java]\n") }) {
        Session session(ini);
        CZELCEFView *view = session.openFrame()->activeView();
        ASSERT_TRUE(session.load(view, server.url("/page.html")));
        EXPECT_EQ(evaluate(view, "typeof zelExit + ' ' + typeof zelHome"), "undefined undefined")
            << ini;
        EXPECT_TRUE(view->page()->scripts().find(QStringLiteral("zel-page-commands")).isEmpty());
        EXPECT_EQ(view->page()->webChannel(), nullptr);
    }
}

TEST(PageCommandCalls, ArgumentsKeepTheirKindsAndOrder)
{
    TestServer server;
    server.page("/page.html", "<html><title>Page</title></html>");
    Session session(kNames);
    RecordingHost host;
    session.engine().setPageCommands(&host);
    CZELCEFView *view = session.openFrame()->activeView();
    ASSERT_TRUE(session.load(view, server.url("/page.html")));
    evaluate(view,
        "zelActivity(300); zelActivity('300'); zelActivity(2.5); zelSet('300'); zelSet(300);"
        "zelStart('/bin/prog', 'a \"b c\"'); zelStart('/bin/prog'); zelStart('', 'x');"
        "zelStart(7, 'x');"
        // The session-ending names are never published; sent by hand, they do nothing.
        "document.dispatchEvent(new CustomEvent('zel-page-command', { detail: "
        "JSON.stringify({ name: 'zelLogoff', args: [] }) }));"
        "zelHome('end'); 'called'");
    ASSERT_TRUE(waitUntil([&] { return host.has(PageCommand::HomePage, "end"); }));
    struct Expected {
        PageCommand command;
        int32_t seconds;
        std::string text;
        std::string arguments;
    };
    const std::vector<Expected> expected = {
        { PageCommand::Activity, 300, "", "" },
        { PageCommand::Activity, 0, "", "" },
        { PageCommand::Activity, 0, "", "" },
        { PageCommand::SetActivity, 300, "", "" },
        { PageCommand::SetActivity, 0, "", "" },
        { PageCommand::StartApp, 0, "/bin/prog", "a \"b c\"" },
        { PageCommand::StartApp, 0, "/bin/prog", "" },
        { PageCommand::HomePage, 0, "end", "" },
    };
    ASSERT_EQ(host.actions.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(host.actions[i].Command, expected[i].command) << i;
        EXPECT_EQ(host.actions[i].Seconds, expected[i].seconds) << i;
        EXPECT_EQ(host.actions[i].Text, expected[i].text) << i;
        EXPECT_EQ(host.actions[i].Arguments, expected[i].arguments) << i;
    }
}

TEST(PageCommandCalls, APageThatDidNotPassTheAccessDecisionIsRefused)
{
    QTcpServer probe; // a port where nothing listens
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    TestServer server;
    server.page("/page.html", "<html><title>Page</title></html>");
    Session session(std::string(kNames) + "[Browser]\nShowChromeErrors=TRUE\n");
    RecordingHost host;
    session.engine().setPageCommands(&host);
    CZELCEFView *view = session.openFrame()->activeView();
    ASSERT_TRUE(session.load(view, server.url("/page.html")));
    EXPECT_TRUE(view->pageCommandsAllowed());

    // The built-in error page is the program's own: it never passes the decision.
    view->page()->load(QUrl(QStringLiteral("http://127.0.0.1:%1/gone").arg(port)));
    ASSERT_TRUE(waitUntil([&] {
        return view->page()->url() == QUrl("zel-error:page") && !view->page()->isLoading();
    }));
    EXPECT_FALSE(view->pageCommandsAllowed());
    evaluate(view,
        "document.dispatchEvent(new CustomEvent('zel-page-command', { detail: "
        "JSON.stringify({ name: 'zelHome', args: [{ s: 'refused' }] }) })); 'sent'");
    // Back on the page that passed, its same-document changes included.
    ASSERT_TRUE(session.load(view, server.url("/page.html")));
    evaluate(view, "history.pushState({}, '', '/elsewhere.html#x'); zelHome('allowed'); 'called'");
    ASSERT_TRUE(waitUntil([&] { return host.has(PageCommand::HomePage, "allowed"); }));
    EXPECT_EQ(host.homePages(), std::vector<std::string> { "allowed" });
}

TEST(PageCommandCalls, APageTheUrlListDeniedButShowsAnywayIsRefused)
{
    TestServer server;
    server.page("/page.html", "<html><title>Page</title></html>");
    server.page("/denied.html", "<html><title>Denied</title></html>");
    // "=" denies without the access dialog; AllowBrowseOnDeny shows the page all the same.
    Session session(std::string(kNames)
            + "[Security]\nCheckURLAccess=TRUE\nAllowBrowseOnDeny=TRUE\n"
              "[Files]\nCheckURLFile=urls.txt\n",
        { { "urls.txt", "=/denied\\.html\n+all\n" } });
    RecordingHost host;
    session.engine().setPageCommands(&host);
    CZELCEFView *view = session.openFrame()->activeView();
    ASSERT_TRUE(session.load(view, server.url("/page.html")));
    EXPECT_TRUE(view->pageCommandsAllowed());

    // Of the same origin as the page that passed, and shown: still not through the list.
    ASSERT_TRUE(session.load(view, server.url("/denied.html")));
    ASSERT_EQ(view->title(), "Denied");
    EXPECT_FALSE(view->pageCommandsAllowed());
    evaluate(view, "zelStart('/bin/true'); zelHome('denied'); 'called'");
    // Its same-document changes stay refused as well.
    evaluate(view, "history.pushState({}, '', '/denied.html#x'); zelHome('denied #x'); 'called'");

    // The call of the page that passed comes after the refused ones.
    ASSERT_TRUE(session.load(view, server.url("/page.html")));
    evaluate(view, "zelHome('allowed'); 'called'");
    ASSERT_TRUE(waitUntil([&] { return host.has(PageCommand::HomePage, "allowed"); }));
    EXPECT_EQ(host.homePages(), std::vector<std::string> { "allowed" });
    EXPECT_EQ(host.actions.size(), 1u);
}

// The session's side: the main window's bars from a second window, the configuration in
// memory until a re-read, files only from the configured folders, the countdown, a new tab.
TEST(PageCommandDispatch, CarriedOutOnTheMainWindowAndTheSessionsConfiguration)
{
    TestServer server;
    server.page("/page.html", "<html><title>Page</title></html>");
    server.page("/opened.html", "<html><title>Opened</title></html>");
    server.page("/denied.html", "<html><title>Denied</title></html>");
    Session session("[Browser]\nHomePage=http://home.example/\nMaxTabsPerWindow=2\n"
                    "ShowNavigationBar=TRUE\n"
                    "ShowToolBar=TRUE\nShowAddressBar=TRUE\nShowKioskBar=TRUE\n"
                    "[Security]\nCheckURLAccess=TRUE\n"
                    "[Files]\nHistoryFile=history.txt\nCheckURLFile=urls.txt\n"
                    "[Java]\nJavaHideNavbar=nav\nJavaHideRebar=rebar\nJavaHideKioskBar=kiosk\n"
                    "JavaHomePage=home\nJavaReadINIFile=reread\nJavaHistoryFile=history\n"
                    "JavaCheckURLFile=urls\nJavaActivity=activity\nJavaOpen=open\n"
                    "JavaAddressBarReadOnly=readonly\n",
        { { "urls.txt", "+all\n" }, { "urls2.txt", "-/denied\\.html\n+all\n" } });
    CZELConfiguration &config = session.config();
    ui::ConfigurationReload control(config, session.state(), session.engine());
    session.engine().setControl(&control);
    ui::PageCommandDispatcher dispatcher(
        config, session.state(), session.engine(), session.frames());
    session.engine().setPageCommands(&dispatcher);
    SessionTimers timers(config);
    dispatcher.setSessionTimers(&timers);

    CMainFrame *main = session.openFrame();
    CMainFrame *second = session.openFrame();
    ASSERT_EQ(second->FrameOrdinal(), 1);
    CZELCEFView *view = second->activeView();
    ASSERT_TRUE(session.load(view, server.url("/page.html")));
    const auto call = [&](const QString &script) { evaluate(view, script + "; 'called'"); };

    // Bars: always the main window's; the bar area leaves the kiosk bar alone.
    call("nav('TRUE')");
    ASSERT_TRUE(waitUntil([&] { return main->bars()->navigationBar()->isHidden(); }));
    EXPECT_FALSE(second->bars()->navigationBar()->isHidden());
    call("rebar('yes')");
    ASSERT_TRUE(waitUntil([&] { return main->bars()->addressBand()->isHidden(); }));
    EXPECT_TRUE(main->bars()->toolBar()->isHidden());
    EXPECT_FALSE(main->bars()->kioskBar()->isHidden());
    EXPECT_FALSE(main->addressBarShown());
    call("kiosk(); rebar('False')");
    ASSERT_TRUE(waitUntil([&] { return !main->bars()->addressBand()->isHidden(); }));
    EXPECT_FALSE(main->bars()->navigationBar()->isHidden());
    EXPECT_FALSE(main->bars()->toolBar()->isHidden());
    EXPECT_TRUE(main->bars()->kioskBar()->isHidden());
    call("readonly('whatever')");
    ASSERT_TRUE(waitUntil([&] { return main->bars()->addressBox()->lineEdit()->isReadOnly(); }));
    EXPECT_FALSE(second->bars()->addressBox()->lineEdit()->isReadOnly());

    // The countdown.
    call("activity(300)");
    ASSERT_TRUE(waitUntil([&] { return timers.ActivityCountdown == 300; }));

    // Files from the configured folders only; the home page in memory until a re-read.
    const std::string folder = session.dir().toStdString() + "/";
    call("history('/tmp/elsewhere.txt'); home('http://changed.example/')");
    ASSERT_TRUE(waitUntil([&] { return config.Browser.HomePage == "http://changed.example/"; }));
    EXPECT_EQ(config.Files.HistoryFile, folder + "history.txt");
    call("history('history2.txt')");
    ASSERT_TRUE(waitUntil([&] { return config.Files.HistoryFile == folder + "history2.txt"; }));
    const auto denied = [&] {
        return session.engine().fileAccess(nullptr).CheckFilterList(UrlAccessList,
                   config.Files.CheckURLFile, server.url("/denied.html").toString().toStdString())
            == FilterDeny;
    };
    EXPECT_FALSE(denied());
    call("urls('" + session.dir() + "/urls2.txt')");
    ASSERT_TRUE(waitUntil(denied));
    // The re-read takes the configured list back with the rest of the configuration.
    call("reread()");
    ASSERT_TRUE(waitUntil([&] { return config.Browser.HomePage == "http://home.example/"; }));
    EXPECT_EQ(config.Files.HistoryFile, folder + "history.txt");
    EXPECT_FALSE(denied());

    // A second window, as by New Window, through the access decision; the calling page's
    // window keeps its one tab.
    const auto secondWindows = [&] { return second->secondWindowCount(); };
    call("open('" + server.url("/opened.html").toString() + "')");
    ASSERT_TRUE(waitUntil([&] { return secondWindows() == 1; }));
    EXPECT_EQ(second->tabHost()->tabCount(), 1);
    EXPECT_EQ(main->tabHost()->tabCount(), 1);
    const auto openedWindow = [&]() -> CMainFrame * {
        for (CMainFrame *frame : session.frames().frames())
            if (frame->kind() == CMainFrame::Kind::Second)
                return frame;
        return nullptr;
    };
    ASSERT_NE(openedWindow(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return openedWindow()->activeView()->title() == "Opened"; }));
    // No more than the window limit, as for pop-ups.
    call("open('" + server.url("/opened.html").toString() + "')");
    ASSERT_TRUE(waitUntil([&] { return secondWindows() == 2; }));
    call("open('" + server.url("/opened.html").toString() + "'); home('after the limit')");
    ASSERT_TRUE(waitUntil([&] { return config.Browser.HomePage == "after the limit"; }));
    EXPECT_EQ(secondWindows(), 2);

    session.engine().setPageCommands(nullptr);
    session.engine().setControl(nullptr);
}

} // namespace
