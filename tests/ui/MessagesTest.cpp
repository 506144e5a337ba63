// SPDX-License-Identifier: GPL-3.0-or-later
// What other processes ask of the main window over the message bus: the copydata commands with
// their answers, a minimised window brought back, the input report's Ctrl+wheel zoom, and Mark
// Site to the site-log companion (its window, else its program).
#include "../ServedWindow.h"
#include "TestSupport.h"

#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "config/Configuration.h"
#include "frame/CMainFrame.h"
#include "platform/MessageBus.h"
#include "rules/Commands.h"
#include "rules/ExternalCommands.h"
#include "timers/InputReport.h"
#include "ui/MainWindowMessages.h"
#include "ui/SessionTimerRunner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileDevice>
#include <QSignalSpy>

#include <future>

namespace {

using namespace zel;
using namespace zel::test;

// Every copydata payload in these tests goes through this helper, the empty address included.
std::vector<std::byte> text(const std::string &address)
{
    return platform::utf16Buffer(address, 260);
}

// Serves three pages. ini() sets the home page to one of them, so a go-home command shows up as
// the title "Home".
class Messages : public ::testing::Test {
protected:
    Messages()
    {
        server.page("/start.html", "<html><head><title>Start</title></head><body>s</body></html>");
        server.page("/other.html", "<html><head><title>Other</title></head><body>o</body></html>");
        server.page("/home.html", "<html><head><title>Home</title></head><body>h</body></html>");
    }
    std::string ini() const
    {
        return "[Browser]\nHomePage=" + server.url("/home.html").toString().toStdString() + "\n";
    }
    TestServer server;
};

// Drives OnCopyData directly with the command codes. A handled message answers 1; a message the
// window does not take answers std::nullopt.
TEST_F(Messages, CopyDataCommandsAndTheirAnswers)
{
    Session session(ini());
    CMainFrame *frame = session.openFrame();
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, server.url("/start.html")));

    EXPECT_EQ(frame->OnCopyData(1025, text(server.url("/other.html").toString().toStdString())),
        std::optional<int64_t>(1));
    EXPECT_TRUE(waitUntil([&] { return view->title() == "Other"; }));

    // Go home takes the configured page, not the data.
    EXPECT_EQ(frame->OnCopyData(1028, text(server.url("/start.html").toString().toStdString())),
        std::optional<int64_t>(1));
    EXPECT_TRUE(waitUntil([&] { return view->title() == "Home"; }));

    // Nothing of the window's: the default result, and nothing changes.
    EXPECT_EQ(frame->OnCopyData(1100, text("https://elsewhere.example/")), std::nullopt);
    // An empty address with the load code is not handled either.
    EXPECT_EQ(frame->OnCopyData(1025, text("")), std::nullopt);
    // Code 1030 with no data at all is still answered 1. The title check below shows it does not
    // change the page.
    EXPECT_EQ(frame->OnCopyData(1030, {}), std::optional<int64_t>(1));
    // Lets queued work run, so a late navigation would show up in the title check.
    settle();
    EXPECT_EQ(view->title(), "Home");
}

// A view-source address is put through three separate access checks. Each check lets the inner
// http address through, so only a check that looks at the whole text can refuse it.
TEST_F(Messages, AViewSourceAddressPassesTheChecksAsAWhole)
{
    // The engine would show the address inside and ask about that one only; each check here
    // lets that one through and refuses the whole text.
    const struct {
        const char *check;
        std::string ini;
        Session::Files files;
    } cases[] = {
        { "OnlyAccessHTTP", "[Security]\nOnlyAccessHTTP=TRUE\nShowAccessDialog=FALSE\n", {} },
        { "protocol list",
            "[Security]\nCheckProtocolAccess=TRUE\nShowAccessDialog=FALSE\n"
            "[Files]\nProtocolFilterFile=protocols.txt\n",
            { { "protocols.txt", "+^https?$\n=all\n" } } },
        { "URL list",
            "[Security]\nCheckURLAccess=TRUE\nShowAccessDialog=FALSE\n"
            "[Files]\nCheckURLFile=urls.txt\n",
            { { "urls.txt", "+^http://\n=all\n" } } },
    };
    server.page("/source.html", "<html><head><title>Source</title></head><body>x</body></html>");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.check);
        // Cleared for each case, so wasRequested below reflects this case only.
        server.clearRequests();
        Session session(ini() + c.ini, c.files);
        CMainFrame *frame = session.openFrame();
        CZELCEFView *view = frame->activeView();
        ASSERT_TRUE(session.load(view, server.url("/start.html")));

        const std::string source
            = "view-source:" + server.url("/source.html").toString().toStdString();
        // Connected before the command, so a refusal issued during OnCopyData is counted.
        QSignalSpy refused(view, &CZELCEFView::mainFrameNavigationRefused);
        EXPECT_EQ(frame->OnCopyData(1025, text(source)), std::optional<int64_t>(1));
        // Refused at once, or shown once the server has answered.
        waitUntil([&] { return refused.count() > 0 || server.wasRequested("/source.html"); });
        EXPECT_EQ(refused.count(), 1);
        // A second address after it: once it is shown, nothing of the first is on the way.
        EXPECT_EQ(frame->OnCopyData(1027, text(server.url("/other.html").toString().toStdString())),
            std::optional<int64_t>(1));
        EXPECT_TRUE(waitUntil([&] { return view->title() == "Other"; }));
        EXPECT_FALSE(server.wasRequested("/source.html"));
    }
}

// Code 1033 brings back a minimised window. The window is first shown and minimised for real.
TEST_F(Messages, AMinimisedWindowComesBack)
{
    Session session(ini());
    CMainFrame *frame = session.openFrame();
    frame->show();
    frame->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return frame->isMinimized(); }));
    EXPECT_EQ(frame->OnCopyData(1033, {}), std::optional<int64_t>(1));
    EXPECT_TRUE(waitUntil([&] { return !frame->isMinimized(); }));
}

// Here the messages travel over the real bus to a window opened by MainWindowMessages. A copydata
// record must come back with an answer, and input reports must zoom the view.
TEST_F(Messages, OverTheBusRecordsAreAnsweredAndCtrlWheelReportsZoom)
{
    Session session(ini());
    CMainFrame *frame = session.openFrame();
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, server.url("/start.html")));
    SessionTimerRunner timers(session.config(), session.engine(), {});
    ui::MainWindowMessages messages(frame, timers);
    std::string error;
    ASSERT_TRUE(messages.open(&error)) << error;
    const uint64_t handle = messages.handle();
    EXPECT_EQ(platform::FindWindowByClass("VUZEDI3"), handle);

    // The sender waits for the answer while this thread serves the window.
    const std::string other = server.url("/other.html").toString().toStdString();
    // SendCopyData waits for the answer, and that answer is only produced while this thread runs
    // the event loop inside waitUntil. Sending from this thread would deadlock.
    auto answer = std::async(std::launch::async,
        [handle, other] { return platform::SendCopyData(handle, 1027, text(other)); });
    // wait_for with zero seconds only polls, so the event loop keeps running between checks.
    ASSERT_TRUE(waitUntil(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const platform::CopyDataAnswer got = answer.get();
    // The record must be both delivered and handled before its result of 1 can mean anything.
    EXPECT_TRUE(got.delivered && got.handled);
    EXPECT_EQ(got.result, 1);
    EXPECT_TRUE(waitUntil([&] { return view->title() == "Other"; }));

    // One Ctrl+wheel report in one direction takes the zoom to 112. Two in the other direction
    // then take it to 87.
    ASSERT_TRUE(
        platform::PostMessageTo(handle, kInputReportMessage, ReportWheel, ReportCtrlWheelAway));
    EXPECT_TRUE(waitUntil([&] { return view->zoomPercent() == 112; }));
    ASSERT_TRUE(platform::PostMessageTo(handle, kInputReportMessage, ReportWheel, ReportCtrlOther));
    ASSERT_TRUE(platform::PostMessageTo(handle, kInputReportMessage, ReportWheel, ReportCtrlOther));
    EXPECT_TRUE(waitUntil([&] { return view->zoomPercent() == 87; }));
    // A move with Ctrl down zooms nothing.
    ASSERT_TRUE(
        platform::PostMessageTo(handle, kInputReportMessage, ReportMouseMove, ReportCtrlOther));
    // A zoom would have to arrive during settle; the percentage must still be 87 afterwards.
    settle();
    EXPECT_EQ(view->zoomPercent(), 87);
}

// The companion is reached through its window when one is open. Otherwise its program is started
// with the same texts as arguments.
TEST_F(Messages, MarkSiteReachesTheCompanionOrStartsIt)
{
    Session session(ini());
    CZELConfiguration &config = session.config();
    config.jotter.MenuViewJotterMarkSite = "&Mark Site\tCtrl-M";
    const std::string arguments = session.dir().toStdString() + "/arguments.txt";
    config.JotterProgramPath = session.writeFile("zeljotter",
        QByteArray("#!/bin/sh\nprintf '%s\\n' \"$@\" > '") + arguments.c_str() + "'\n");
    // Without the owner's execute bit the script could not be started.
    QFile::setPermissions(QString::fromStdString(config.JotterProgramPath),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    CMainFrame *frame = session.openFrame();
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, server.url("/start.html")));
    // The page address as the companion is expected to receive it, with ":" and "/"
    // percent-encoded.
    const std::string escapedAddress
        = "http%3A%2F%2F127.0.0.1%3A" + std::to_string(server.url("/").port()) + "%2Fstart.html";

    {
        // Lives only in this block, so the second Mark Site below finds no window.
        ServedWindow companion("DUZIZEZUVEZU");
        frame->OnCommand(CommandId::MarkSite);
        ASSERT_TRUE(waitUntil([&] { return companion.code == kMarkSiteCode; }));
        EXPECT_EQ(companion.size, 8192u);
        EXPECT_EQ(companion.text, "zel=&title=Start&url=" + escapedAddress + "&content=");
        // While the window is there, the program is not started.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(arguments)));
    }

    // Without its window the companion program is started with the texts.
    frame->OnCommand(CommandId::MarkSite);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(QString::fromStdString(arguments)); }));
    // The file can exist before the script has finished writing, so the wait is for all three
    // lines.
    ASSERT_TRUE(waitUntil([&] { return session.readFile("arguments.txt").count('\n') == 3; }));
    EXPECT_EQ(session.readFile("arguments.txt").toStdString(),
        "/title=Start\n/url=" + escapedAddress + "\n/content=\n");
}

} // namespace
