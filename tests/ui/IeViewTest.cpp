// SPDX-License-Identifier: GPL-3.0-or-later
// The IE tabs on pages of a local server: the routing between the two kinds of tab by the
// open-in-IE list, their separate engine profile (storage, user agent with the station tag),
// the IE view's access decision, the first view's engine, closing and zooming an IE tab.
#include "../ScopedEnv.h"
#include "TestSupport.h"

#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "frame/CMainFrame.h"
#include "frame/FrameRegistry.h"
#include "ie/CZELHtmlView.h"
#include "ie/IeEngine.h"
#include "rules/Commands.h"
#include "tabs/CZELView.h"
#include "ui/GoHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QWebEngineProfile>

namespace {

using namespace zel;
using namespace zel::test;

// Loads address in an IE view and waits until its document has completed.
bool loadIE(CZELHtmlView *view, const QUrl &url)
{
    // The spy is made before Navigate so that a completion signalled while Navigate is still
    // running is counted. The result is false when waitUntil gives up before any completion.
    QSignalSpy completed(view, &CZELHtmlView::documentCompleted);
    view->Navigate(url.toString().toStdString());
    return waitUntil([&] { return completed.count() > 0; });
}

// Runs the script in the page behind the IE view's control, so cookies and storage read here are
// the IE engine's and not a Chromium tab's.
std::string evaluateIE(CZELHtmlView *view, const QString &script)
{
    return evaluate(view->control()->page(), script);
}

// The user agent of the server's last request for path.
QByteArray agentOf(const TestServer &server, const QByteArray &path)
{
    // Walked from the back so that the newest request for path wins. A path never requested gives
    // an empty array, which has no suffix and contains no tag.
    const QList<TestServer::Request> requests = server.requests();
    for (auto it = requests.crbegin(); it != requests.crend(); ++it)
        if (it->path == path)
            return it->userAgent;
    return {};
}

// Each test gets a fresh server with four pages, and ZEL_TEST_STATION set to KIOSK-7 for as long
// as the fixture lives.
class IeTabs : public ::testing::Test {
protected:
    IeTabs()
    {
        // The links are absolute, built on the server's base, so both engines resolve them to this
        // server whichever tab follows them.
        const QString base = server.base();
        server.page("/chromium.html",
            ("<html><title>Chromium</title><body><a id='ie' href='" + base
                + "/ie.html'>IE</a></body></html>")
                .toUtf8());
        // The IE page links back to the Chromium page, which the open-in-IE list leaves out, and
        // to the denied page, which the "-denied" line of urls.txt refuses.
        server.page("/ie.html",
            ("<html><title>IE page</title><body><a id='back' href='" + base
                + "/chromium.html'>back</a><a id='denied' href='" + base
                + "/ie-denied.html'>denied</a></body></html>")
                .toUtf8());
        server.page("/ie-denied.html", "<html><title>Denied</title></html>");
        server.page("/ie-other.html", "<html><title>Other</title></html>");
    }

    // Open-in-IE list: the "ie" pages go to IE, everything else stays with Chromium.
    const Session::Files lists { { "openie.txt", "+/ie\n" }, { "urls.txt", "-denied\n+all\n" } };

    // The [Security] section names ZEL_TEST_STATION as the station variable, which is how the
    // fixture's KIOSK-7 reaches the user agent. security keys follow it in that section, and
    // [Files] names both lists.
    std::string ini(const std::string &browser, const std::string &security = {}) const
    {
        return "[Browser]\nHomePage=" + server.url("/chromium.html").toString().toStdString() + "\n"
            + browser + "[Security]\nStationEnvironmentVariable=ZEL_TEST_STATION\n" + security
            + "[Files]\nCheckOpenIEFile=openie.txt\nCheckURLFile=urls.txt\n";
    }

    // The URL list decides, quietly: no dialog, no redirect.
    static constexpr const char *kUrlList = "CheckURLAccess=TRUE\nShowAccessDialog=FALSE\n";

    static CZELHtmlView *htmlTab(CMainFrame *frame, int index)
    {
        return frame->tabHost()->htmlViewAt(index);
    }

    // Declared before station and built first; the constructor body already needs it to register
    // the pages.
    TestServer server;
    ScopedEnv station { "ZEL_TEST_STATION", "KIOSK-7" };
};

TEST_F(IeTabs, AnAddressOnTheOpenInIEListOpensInAnIETabThatCarriesTheStationTag)
{
    // CheckOpenIE turns on the routing by openie.txt, and AddStationToUserAgent adds the station
    // tag to the IE engine's agent.
    Session session(ini("CheckOpenIE=TRUE\nAddStationToUserAgent=TRUE\n"), lists);
    CMainFrame *frame = session.openFrame();
    CZELCEFView *chromium = frame->activeView();
    ASSERT_TRUE(session.load(chromium, server.url("/chromium.html")));

    // The address ends in "/ie.html", so "+/ie" sends it to a new IE tab instead of this Chromium
    // tab.
    evaluate(chromium, "document.getElementById('ie').click()");
    // Two tabs: the Chromium home tab at 0 and the new IE tab at 1.
    ASSERT_TRUE(waitUntil([&] { return frame->tabHost()->tabCount() == 2; }));
    CZELHtmlView *ie = htmlTab(frame, 1);
    ASSERT_NE(ie, nullptr);
    ASSERT_TRUE(waitUntil([&] { return ie->title() == "IE page"; }));
    EXPECT_EQ(frame->activeHtmlView(), ie);

    // The Chromium tab stays where it was and never asked the server for the IE page.
    EXPECT_EQ(chromium->title(), "Chromium");
    // Exactly one request means the IE engine fetched the page and the Chromium tab never did
    // before handing it over.
    int iePageRequests = 0;
    for (const TestServer::Request &request : server.requests())
        iePageRequests += request.path == "/ie.html" ? 1 : 0;
    EXPECT_EQ(iePageRequests, 1);

    const QByteArray ieAgent = agentOf(server, "/ie.html");
    const QByteArray chromiumAgent = agentOf(server, "/chromium.html");
    // For KIOSK-7 the agent must end in " ZEL:KIOSK-7;", while the Chromium agent has no tag at
    // all.
    EXPECT_TRUE(ieAgent.endsWith(" ZEL:KIOSK-7;")) << ieAgent.constData();
    EXPECT_FALSE(chromiumAgent.contains("ZEL:")) << chromiumAgent.constData();
    // Scripts see the same agent the server received, so the tag is in the header and in
    // navigator.userAgent alike.
    EXPECT_EQ(evaluateIE(ie, "navigator.userAgent"), ieAgent.toStdString());
}

TEST_F(IeTabs, WithoutAddStationToUserAgentIETabsCarryNoTag)
{
    Session session(ini("CheckOpenIE=TRUE\n"), lists);
    CMainFrame *frame = session.openFrame();
    // Given an address, openIETab loads it straight away, without a separate Navigate.
    CZELHtmlView *ie = frame->tabHost()->openIETab(server.url("/ie.html").toString());
    ASSERT_TRUE(waitUntil([&] { return ie->title() == "IE page"; }));
    EXPECT_FALSE(agentOf(server, "/ie.html").contains("ZEL:"));
}

TEST_F(IeTabs, AnAddressOffTheListInAnIETabOpensInAChromiumTab)
{
    // CheckOpenCEF routes addresses that are off the open-in-IE list out of the IE tab.
    Session session(ini("CheckOpenCEF=TRUE\n"), lists);
    CMainFrame *frame = session.openFrame();
    CZELHtmlView *ie = frame->tabHost()->openIETab(server.url("/ie.html").toString());
    ASSERT_TRUE(waitUntil([&] { return ie->title() == "IE page"; }));
    ASSERT_EQ(frame->tabHost()->tabCount(), 2);

    // Cleared so that agentOf below sees only the request made by the new Chromium tab.
    server.clearRequests();
    evaluateIE(ie, "document.getElementById('back').click()");
    // The link to chromium.html does not match "+/ie", so it opens a third tab at index 2.
    ASSERT_TRUE(waitUntil([&] { return frame->tabHost()->tabCount() == 3; }));
    CZELCEFView *chromium = frame->tabHost()->viewAt(2);
    ASSERT_NE(chromium, nullptr);
    ASSERT_TRUE(waitUntil([&] { return chromium->title() == "Chromium"; }));
    // The IE tab stays on its page; only the Chromium tab asked for the other one.
    EXPECT_EQ(ie->title(), "IE page");
    EXPECT_FALSE(agentOf(server, "/chromium.html").contains("ZEL:"));
}

TEST_F(IeTabs, CookiesAndStorageAreKeptApartFromTheChromiumTabs)
{
    Session session(ini(""), lists);
    CMainFrame *frame = session.openFrame();
    CZELCEFView *chromium = frame->activeView();
    ASSERT_TRUE(session.load(chromium, server.url("/chromium.html")));
    // A cookie and a storage entry on the same origin, written by the Chromium engine.
    evaluate(chromium, "document.cookie = 'who=chromium; path=/'; localStorage.setItem('k', 'c');");

    CZELHtmlView *ie = frame->tabHost()->openIETab(QString());
    ASSERT_TRUE(loadIE(ie, server.url("/ie.html")));
    // Same origin, other engine: nothing of the Chromium tab's state.
    EXPECT_EQ(evaluateIE(ie, "document.cookie"), "");
    // String(null) gives "null", so the missing entry is told apart from an empty string.
    EXPECT_EQ(evaluateIE(ie, "String(localStorage.getItem('k'))"), "null");
    evaluateIE(ie, "document.cookie = 'who=ie; path=/'");

    EXPECT_EQ(evaluate(chromium, "document.cookie"), "who=chromium");
    // Another IE tab shares the IE engine's storage.
    CZELHtmlView *second = frame->tabHost()->openIETab(QString());
    ASSERT_TRUE(loadIE(second, server.url("/ie-other.html")));
    // A cookie written with path=/ by the first IE tab is seen by the second IE tab on another
    // page of the same origin.
    EXPECT_EQ(evaluateIE(second, "document.cookie"), "who=ie");
    EXPECT_NE(ie->control()->page()->profile(), chromium->page()->profile());
}

TEST_F(IeTabs, TheCleanTerminalGivesTheIETabsAnEmptyProfileToo)
{
    Session session(ini(""), lists);
    // Set on the configuration after the session is built but before the frame opens.
    session.config().Security.ClearCacheOnClose = true;
    CMainFrame *frame = session.openFrame();
    CZELHtmlView *ie = frame->tabHost()->openIETab(QString());
    ASSERT_TRUE(loadIE(ie, server.url("/ie.html")));
    evaluateIE(ie, "document.cookie = 'who=first-person; path=/'");
    // Kept to compare against the profile of the tab opened after going home.
    QWebEngineProfile *before = ie->control()->page()->profile();

    // Going home with ClearCacheOnClose set replaces the IE profile. settle lets queued events run
    // before the next tab opens.
    ui::goHomeAction(session.config(), session.engine(), session.frames());
    settle();
    CZELHtmlView *next = frame->tabHost()->openIETab(QString());
    ASSERT_TRUE(loadIE(next, server.url("/ie.html")));
    EXPECT_NE(next->control()->page()->profile(), before);
    EXPECT_EQ(evaluateIE(next, "document.cookie"), "");
}

TEST_F(IeTabs, APersonsIEProfileTakesItsEngineFolderAlong)
{
    // The engine keeps a named profile's own preferences in its default folder for the name.
    const QString defaults
        = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/QtWebEngine";
    // A folder as an earlier run would leave it; the test expects it to be gone once an IE profile
    // is in use.
    ASSERT_TRUE(QDir().mkpath(defaults + "/ie-7"));
    Session session(ini(""), lists);
    // With the disk cache and a CachePath, the profile is a named profile kept on disk rather than
    // in memory.
    session.config().Browser.UseRAMCache = false;
    session.config().Security.ClearCacheOnClose = true;
    session.config().CachePath = (session.dir() + "/cache").toStdString();
    CMainFrame *frame = session.openFrame();
    CZELHtmlView *ie = frame->tabHost()->openIETab(QString());
    ASSERT_TRUE(loadIE(ie, server.url("/ie.html")));
    // The first IE profile of the session is named "ie-1".
    ASSERT_EQ(ie->control()->page()->profile()->storageName(), "ie-1");
    EXPECT_FALSE(QDir(defaults + "/ie-7").exists()); // an earlier run's
    // Stands for the engine's own folder for that profile name, which going home must take away.
    ASSERT_TRUE(QDir().mkpath(defaults + "/ie-1"));

    ui::goHomeAction(session.config(), session.engine(), session.frames());
    settle();
    // The removal may lag behind going home, hence the 20000 passed to waitUntil.
    EXPECT_TRUE(waitUntil([&] { return !QDir(defaults + "/ie-1").exists(); }, 20000));
}

TEST_F(IeTabs, ADeniedLinkIsCancelledAndTheTabStays)
{
    // urls.txt ("-denied", "+all") refuses ie-denied.html and allows everything else, with no
    // dialog and no redirect.
    Session session(ini("", kUrlList), lists);
    CMainFrame *frame = session.openFrame();
    CZELHtmlView *ie = frame->tabHost()->openIETab(QString());
    ASSERT_TRUE(loadIE(ie, server.url("/ie.html")));
    // The tab has already shown a page, unlike the first-address case below, where the refusal
    // closes the tab.
    ASSERT_TRUE(ie->HasLoadedFlag());

    QSignalSpy refused(ie, &CZELHtmlView::mainFrameNavigationRefused);
    evaluateIE(ie, "document.getElementById('denied').click()");
    ASSERT_TRUE(waitUntil([&] { return refused.count() > 0; }));
    // Lets any late navigation or tab change show before the checks.
    settle();
    EXPECT_EQ(ie->title(), "IE page");
    EXPECT_FALSE(server.wasRequested("/ie-denied.html"));
    // Still the same tab, at the same index.
    EXPECT_EQ(frame->tabHost()->indexOfView(ie), 1);
}

TEST_F(IeTabs, AViewSourceAddressPassesTheChecksAsAWhole)
{
    // The engine would show the address inside and ask about that one only, which passes.
    Session session(ini("", "OnlyAccessHTTP=TRUE\nShowAccessDialog=FALSE\n"), lists);
    CMainFrame *frame = session.openFrame();
    CZELHtmlView *ie = frame->tabHost()->openIETab(QString());
    ASSERT_TRUE(loadIE(ie, server.url("/ie.html")));

    QSignalSpy refused(ie, &CZELHtmlView::mainFrameNavigationRefused);
    // OnlyAccessHTTP judges the whole view-source address, whose scheme is not HTTP, so it is
    // refused.
    ie->Navigate("view-source:" + server.url("/ie-denied.html").toString().toStdString());
    // Checked without waiting, so the refusal is counted before Navigate returns.
    EXPECT_EQ(refused.count(), 1);
    // A second address after it: once it is shown, the first has been decided.
    ASSERT_TRUE(loadIE(ie, server.url("/ie-other.html")));
    EXPECT_EQ(ie->title(), "Other");
    EXPECT_FALSE(server.wasRequested("/ie-denied.html"));
}

TEST_F(IeTabs, AFirstAddressThatIsDeniedClosesTheIETabOpenedForIt)
{
    Session session(ini("", kUrlList), lists);
    CMainFrame *frame = session.openFrame();
    // A QPointer, because the refused tab is deleted and the pointer then reads as null.
    QPointer<CZELHtmlView> ie
        = frame->tabHost()->openIETab(server.url("/ie-denied.html").toString());
    ASSERT_TRUE(waitUntil([&] { return ie.isNull(); }));
    // Only the Chromium home tab is left.
    EXPECT_EQ(frame->tabHost()->tabCount(), 1);
    EXPECT_FALSE(server.wasRequested("/ie-denied.html"));
}

TEST_F(IeTabs, OpenFirstViewInIEMakesTheMainWindowsFirstTabAnIETab)
{
    Session session(ini(""), lists);
    // Set on the session state before openFrame, because the first tab is made as the frame opens.
    session.state().OpenFirstViewInIE = true;
    CMainFrame *frame = session.openFrame();
    // The first tab is an IE view, so there is no active Chromium view.
    EXPECT_EQ(frame->activeView(), nullptr);
    CZELHtmlView *ie = frame->activeHtmlView();
    ASSERT_NE(ie, nullptr);
    ASSERT_TRUE(loadIE(ie, server.url("/ie.html")));
    // The tab label and the caption follow the IE page.
    EXPECT_TRUE(frame->tabHost()->tabText(0).startsWith("IE page"));
    EXPECT_TRUE(frame->windowTitle().contains("IE page"));
    // Extra home tabs follow the first view's engine too.
    EXPECT_NE(qobject_cast<CZELHtmlView *>(frame->tabHost()->openHomeTab(QString())), nullptr);
}

TEST_F(IeTabs, CloseTabInAnIETabRemovesThatTabOnlyAndDisableTabCloseKeepsIt)
{
    // Both settings in turn, each in a fresh session.
    for (const bool disabled : { false, true }) {
        Session session(
            ini(disabled ? "DisableTabClose=TRUE\n" : "DisableTabClose=FALSE\n"), lists);
        CMainFrame *frame = session.openFrame();
        CZELHtmlView *first = frame->tabHost()->openIETab(QString());
        QPointer<CZELHtmlView> second = frame->tabHost()->openIETab(QString());
        // The home tab plus the two IE tabs; the second IE tab, opened last, is active.
        ASSERT_EQ(frame->tabHost()->tabCount(), 3);
        frame->OnCommand(CommandId::CloseTab);
        settle();
        if (disabled) {
            EXPECT_EQ(frame->tabHost()->tabCount(), 3);
            EXPECT_FALSE(second.isNull());
        } else {
            EXPECT_EQ(frame->tabHost()->tabCount(), 2);
            EXPECT_TRUE(second.isNull());
            // Only the active tab went; the first IE tab stays at index 1.
            EXPECT_EQ(frame->tabHost()->htmlViewAt(1), first);
        }
    }
}

TEST_F(IeTabs, ZoomCommandsStepTheIEViewInPercent)
{
    // DefaultZoomLevel applies to IE tabs too: 150 percent is a zoom factor of 1.5.
    Session session(ini("DefaultZoomLevel=150\n"), lists);
    CMainFrame *frame = session.openFrame();
    CZELHtmlView *ie = frame->tabHost()->openIETab(QString());
    ASSERT_TRUE(loadIE(ie, server.url("/ie.html")));
    EXPECT_EQ(ie->zoomPercent(), 150);
    EXPECT_DOUBLE_EQ(ie->control()->page()->zoomFactor(), 1.5);
    // ZoomIn steps by ten percent, from 150 to 160.
    frame->OnCommand(CommandId::ZoomIn);
    EXPECT_EQ(ie->zoomPercent(), 160);
    // ZoomNormal returns to 100 percent, which is a factor of 1.0.
    frame->OnCommand(CommandId::ZoomNormal);
    EXPECT_EQ(ie->zoomPercent(), 100);
    EXPECT_DOUBLE_EQ(ie->control()->page()->zoomFactor(), 1.0);
    // A Chromium tab keeps its own zoom.
    EXPECT_EQ(frame->tabHost()->viewAt(0)->zoomPercent(), 150);
}

} // namespace
