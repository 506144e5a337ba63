// SPDX-License-Identifier: GPL-3.0-or-later
// The permission prompts of a page in a Chromium tab: the prompts a kiosk does not offer are
// refused without a question; the camera and the microphone are the person's to allow (a
// question the kiosk draws, answered once per site for that person) unless [Security]
// MediaCapture refuses or allows them outright; the screen is never captured.
#include "TestSupport.h"

#include "chromium/CZELCEFView.h"
#include "dialogs/MessageBoxes.h"
#include "frame/CMainFrame.h"
#include "ui/GoHome.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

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

// Answers every question box shown while it lives with Yes or No, keeping its text.
class QuestionAnswerer {
public:
    explicit QuestionAnswerer(bool yes)
    {
        m_poll.setInterval(20);
        QObject::connect(&m_poll, &QTimer::timeout, [this, yes] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->button(QMessageBox::Yes))
                return;
            asked.push_back(box->text().toStdString());
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        m_poll.start();
    }
    std::vector<std::string> asked;

private:
    QTimer m_poll;
};

// What the page got for the devices: "granted" or the error's name.
std::string capture(CZELCEFView *view, const char *call)
{
    evaluate(view,
        QString("window.answer = undefined; navigator.mediaDevices.%1.then("
                "s => { s.getTracks().forEach(t => t.stop()); window.answer = 'granted'; },"
                "e => { window.answer = e.name; }); 1")
            .arg(call));
    waitUntil([&] { return evaluate(view, "String(window.answer)") != "undefined"; });
    return evaluate(view, "String(window.answer)");
}

constexpr const char *kCamera = "getUserMedia({ video: true })";
constexpr const char *kMicrophone = "getUserMedia({ audio: true })";
constexpr const char *kScreen = "getDisplayMedia({ video: true })";

TEST(Permissions, CameraAndMicrophoneAreThePersonsToAllowOncePerSite)
{
    installMessagePresenter();
    TestServer server;
    server.page("/page.html", "<html><body>page</body></html>");
    Session session;
    CMainFrame *frame = session.openFrame();
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, server.url("/page.html")));
    const std::string camera = "Allow 127.0.0.1 to use the camera?";
    {
        QuestionAnswerer no(false);
        EXPECT_EQ(capture(view, kCamera), "NotAllowedError");
        EXPECT_EQ(no.asked, std::vector<std::string> { camera });
    }
    {
        // Answered for this person: not asked again.
        QuestionAnswerer yes(true);
        EXPECT_EQ(capture(view, kCamera), "NotAllowedError");
        EXPECT_EQ(capture(view, kMicrophone), "granted");
        EXPECT_EQ(yes.asked, std::vector<std::string> { "Allow 127.0.0.1 to use the microphone?" });
        // The screen, never; not even a question.
        EXPECT_NE(capture(view, kScreen), "granted");
        EXPECT_EQ(yes.asked.size(), 1u);
    }

    // The next person is asked again.
    ui::goHomeAction(session.config(), session.engine(), session.frames());
    view = frame->activeView();
    ASSERT_TRUE(session.load(view, server.url("/page.html")));
    QuestionAnswerer yes(true);
    EXPECT_EQ(capture(view, kCamera), "granted");
    EXPECT_EQ(yes.asked, std::vector<std::string> { camera });
}

TEST(Permissions, TheKeyRefusesOrAllowsWithoutAQuestion)
{
    installMessagePresenter();
    TestServer server;
    server.page("/page.html", "<html><body>page</body></html>");
    for (const auto &[key, camera] :
        { std::pair<std::string, std::string> { "Deny", "NotAllowedError" },
            { "Allow", "granted" } }) {
        SCOPED_TRACE(key);
        Session session("[Security]\nMediaCapture=" + key + "\n");
        CZELCEFView *view = session.openFrame()->activeView();
        ASSERT_TRUE(session.load(view, server.url("/page.html")));
        QuestionAnswerer yes(true);
        EXPECT_EQ(capture(view, kCamera), camera);
        EXPECT_EQ(capture(view, kMicrophone), camera);
        EXPECT_NE(capture(view, kScreen), "granted");
        EXPECT_TRUE(yes.asked.empty());
    }
}

} // namespace
