// SPDX-License-Identifier: GPL-3.0-or-later
// The commands IE pages call as methods of window.external: carried out by the session, the
// activity countdown returned, and nothing at all for a frame of another origin.
#include "TestSupport.h"

#include "chromium/ClientApp.h"
#include "chromium/PageCommandBridge.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "frame/CMainFrame.h"
#include "ie/CZELHtmlView.h"
#include "tabs/CZELView.h"
#include "timers/SessionTimers.h"
#include "ui/PageCommands.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWebEnginePage>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace zel;
using namespace zel::test;

// Each test opens an IE tab in a Session whose engine has a page-command host and, where needed,
// SessionTimers attached, loads a page from a TestServer and calls window.external methods through
// evaluate. Effects are checked on the timers, the frame's address bar or the HomePage texts a
// RecordingHost collected. kJava switches the external methods on and maps each command to the
// method name a page calls. Each test detaches host and timers from the engine before it returns.
const std::string kJava = "[Java]\nEnableExternalJava=TRUE\nJavaHideAddressBar=HideAddressBar\n"
                          "JavaSetActivity=SetActivity\nJavaGetActivity=GetActivity\n"
                          "JavaHomePage=HomePage\nJavaExit=Exit\n";

// The home page texts that reached the session, in order.
class RecordingHost : public PageCommandHost {
public:
    // Only HomePage actions are recorded, with their Text, so homePages lists exactly the HomePage
    // calls that reached the session, in arrival order.
    void runPageCommand(QWidget *, const PageCommandAction &action) override
    {
        if (action.Command == PageCommand::HomePage)
            homePages.push_back(action.Text);
    }
    // Linear search; a text recorded twice still counts as present.
    bool has(const std::string &text) const
    {
        return std::find(homePages.begin(), homePages.end(), text) != homePages.end();
    }
    std::vector<std::string> homePages;
};

// Needs both the completion signal and the tab's address equal to url, so a completion alone is
// not taken as the requested page having loaded.
bool loadIE(CZELHtmlView *view, const QUrl &url)
{
    QSignalSpy completed(view, &CZELHtmlView::documentCompleted);
    view->Navigate(url.toString().toStdString());
    return waitUntil([&] {
        return completed.count() > 0 && view->currentAddress() == url.toString().toStdString();
    });
}

// Runs script in the tab's page and returns its result as text, which is why the checks compare
// strings such as "77" or "undefined".
std::string evaluateIE(CZELHtmlView *view, const QString &script)
{
    return evaluate(view->control()->page(), script);
}

TEST(IeExternal, MethodsRunThroughTheSessionAndGetActivityReturnsTheCountdown)
{
    TestServer server;
    server.page("/page.html", "<html><title>Page</title></html>");
    Session session("[Browser]\nShowAddressBar=TRUE\n" + kJava);
    CZELConfiguration &config = session.config();
    // The dispatcher carries out the commands for real; giving it the timers lets SetActivity and
    // GetActivity reach the countdown.
    ui::PageCommandDispatcher dispatcher(
        config, session.state(), session.engine(), session.frames());
    SessionTimers timers(config);
    dispatcher.setSessionTimers(&timers);
    session.engine().setPageCommands(&dispatcher);
    session.engine().setSessionTimers(&timers);
    // 77 is a marker value, read back below through GetActivity.
    timers.setActivityCountdown(77);

    CMainFrame *main = session.openFrame();
    CZELHtmlView *view = main->tabHost()->openIETab(QString());
    ASSERT_TRUE(loadIE(view, server.url("/page.html")));

    // The engine's own object is replaced: only the configured names, as methods.
    EXPECT_EQ(evaluateIE(view,
                  "[typeof window.external.HideAddressBar, typeof window.external.GetActivity, "
                  "typeof window.external.AddSearchProvider, typeof HideAddressBar].join(' ')"),
        "function function undefined undefined");

    // The value is returned by the call itself.
    ASSERT_TRUE(waitUntil(
        [&] { return evaluateIE(view, "String(window.external.GetActivity())") == "77"; }));
    // A number as text is taken for its value here.
    evaluateIE(view, "window.external.SetActivity('300'); 'called'");
    // The string '300' set the countdown to the number 300.
    ASSERT_TRUE(waitUntil([&] { return timers.ActivityCountdown == 300; }));
    ASSERT_TRUE(waitUntil(
        [&] { return evaluateIE(view, "String(window.external.GetActivity())") == "300"; }));
    // Never below 0.
    timers.setActivityCountdown(-4);
    // A countdown of -4 is reported to the page as "0".
    ASSERT_TRUE(waitUntil(
        [&] { return evaluateIE(view, "String(window.external.GetActivity())") == "0"; }));

    ASSERT_TRUE(main->addressBarShown());
    // The argument is text: 'yes' hides the address bar, and 'False' below shows it again.
    evaluateIE(view, "window.external.HideAddressBar('yes'); 'called'");
    ASSERT_TRUE(waitUntil([&] { return !main->addressBarShown(); }));
    evaluateIE(view, "window.external.HideAddressBar('False'); 'called'");
    ASSERT_TRUE(waitUntil([&] { return main->addressBarShown(); }));

    // Dispatcher and timers are declared after the session, so they are destroyed first; detaching
    // them here means the engine holds no pointer to them when the session is torn down.
    session.engine().setPageCommands(nullptr);
    session.engine().setSessionTimers(nullptr);
}

// A frame's attempts: the method if it has one, and the relay's event on the top document and
// on its own; then it tells the top frame what it found.
const QByteArray kInnerPage = R"(<html><body><script>
var port = location.port;
var found = typeof (window.external && window.external.HomePage);
try { window.external.HomePage('call ' + port); } catch (e) { }
function send(target, text) {
    target.dispatchEvent(new CustomEvent('zel-page-command',
        { detail: JSON.stringify({ name: 'HomePage', args: [{ s: text }] }) }));
}
try { send(top.document, 'event ' + port); } catch (e) { }
send(document, 'own ' + port);
parent.postMessage({ port: port, found: found }, '*');
</script></body></html>)";

TEST(IeExternal, OnlyTheTopFrameAndFramesOfItsOriginReachTheSession)
{
    TestServer server;
    // Only the port differs, which is enough to make the frames it serves a different origin from
    // the top page.
    TestServer other; // another port: another origin
    server.page("/top.html",
        "<html><head><title>Top</title><script>window.found = {};"
        "addEventListener('message', function (e) { found[e.data.port] = 'found ' + e.data.found; "
        "});"
        "</script></head><body><iframe src='/inner.html'></iframe><iframe src='"
            + other.base().toUtf8() + "/inner.html'></iframe></body></html>");
    server.page("/inner.html", kInnerPage);
    other.page("/inner.html", kInnerPage);
    Session session(kJava);
    RecordingHost host;
    session.engine().setPageCommands(&host);
    CZELHtmlView *view = session.openFrame()->tabHost()->openIETab(QString());
    ASSERT_TRUE(loadIE(view, server.url("/top.html")));

    const std::string samePort = std::to_string(server.url("/").port());
    const std::string otherPort = std::to_string(other.url("/").port());
    // Reads window.found[port], which the top page's message listener fills with what that frame
    // saw; it stays "undefined" until the frame has posted.
    const auto found = [&](const std::string &port) {
        return evaluateIE(view, QString::fromStdString("String(found['" + port + "'])"));
    };
    ASSERT_TRUE(waitUntil([&] { return found(otherPort) != "undefined"; }));
    ASSERT_TRUE(waitUntil([&] { return found(samePort) != "undefined"; }));
    // The same-origin frame sees HomePage as a function; the other-origin frame does not see it at
    // all.
    EXPECT_EQ(found(samePort), "found function");
    EXPECT_EQ(found(otherPort), "found undefined");

    // Two sentinels of the top frame: whatever the other frame sent has had its turn twice.
    evaluateIE(view, "window.external.HomePage('sentinel'); 'called'");
    ASSERT_TRUE(waitUntil([&] { return host.has("sentinel"); }));
    evaluateIE(view, "window.external.HomePage('sentinel 2'); 'called'");
    ASSERT_TRUE(waitUntil([&] { return host.has("sentinel 2"); }));
    std::vector<std::string> seen = host.homePages;
    // Sorted because arrival order across frames is not fixed; the expected list is already in
    // sorted order. It holds no "own" entries and nothing from the other port, so events a frame
    // fires on its own document, and everything the other origin tries, never reach the host.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen,
        (std::vector<std::string> {
            "call " + samePort, "event " + samePort, "sentinel", "sentinel 2" }));

    session.engine().setPageCommands(nullptr);
}

TEST(IeExternal, APageTheUrlListDeniedButShowsAnywayReachesNothing)
{
    TestServer server;
    server.page("/page.html", "<html><title>Page</title></html>");
    server.page("/denied.html", "<html><title>Denied</title></html>");
    // "=" denies without the access dialog; AllowBrowseOnDeny shows the page all the same.
    Session session(kJava
            + "[Security]\nCheckURLAccess=TRUE\nAllowBrowseOnDeny=TRUE\n"
              "[Files]\nCheckURLFile=urls.txt\n",
        { { "urls.txt", "=/denied\\.html\n+all\n" } });
    RecordingHost host;
    SessionTimers timers(session.config());
    // Used to show that the external methods work on the allowed page before the denied one is
    // loaded.
    timers.setActivityCountdown(77);
    session.engine().setPageCommands(&host);
    session.engine().setSessionTimers(&timers);
    CZELHtmlView *view = session.openFrame()->tabHost()->openIETab(QString());
    ASSERT_TRUE(loadIE(view, server.url("/page.html")));
    ASSERT_TRUE(waitUntil(
        [&] { return evaluateIE(view, "String(window.external.GetActivity())") == "77"; }));

    // Of the same origin as the page that passed, and shown: still not through the list.
    ASSERT_TRUE(loadIE(view, server.url("/denied.html")));
    // Same origin as the allowed page and shown anyway, yet the tab reports page commands as not
    // allowed.
    EXPECT_FALSE(view->pageCommandsAllowed());
    evaluateIE(view, "window.external.HomePage('denied'); 'called'");

    ASSERT_TRUE(loadIE(view, server.url("/page.html")));
    evaluateIE(view, "window.external.HomePage('allowed'); 'called'");
    ASSERT_TRUE(waitUntil([&] { return host.has("allowed"); }));
    // Exactly one entry: the 'denied' call made on the refused page added nothing.
    EXPECT_EQ(host.homePages, std::vector<std::string> { "allowed" });

    session.engine().setPageCommands(nullptr);
    session.engine().setSessionTimers(nullptr);
}

TEST(IeExternal, SwitchedOffTheEnginesOwnObjectStaysAndNothingIsCalled)
{
    TestServer server;
    server.page("/page.html", "<html><title>Page</title></html>");
    // EnableExternalJava=FALSE, so the JavaHomePage name set here is not added to window.external.
    Session session("[Java]\nEnableExternalJava=FALSE\nJavaHomePage=HomePage\n");
    RecordingHost host;
    session.engine().setPageCommands(&host);
    CZELHtmlView *view = session.openFrame()->tabHost()->openIETab(QString());
    ASSERT_TRUE(loadIE(view, server.url("/page.html")));
    EXPECT_EQ(evaluateIE(view, "typeof window.external.HomePage"), "undefined");
    session.engine().setPageCommands(nullptr);
}

} // namespace
