// SPDX-License-Identifier: GPL-3.0-or-later
// The HTML message dialog with small local pages: its page contract (size, position, "url",
// "password", the buttons and the override keyword), the countdown caption, the keys, the
// result for an empty source, and that the page reaches nothing of the program.
#include "TestSupport.h"

#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "chromium/ClientHandler.h"
#include "config/Configuration.h"
#include "config/IniValues.h"
#include "config/SessionState.h"
#include "dialogs/CHtmlDlg.h"
#include "dialogs/CMessageDlg.h"
#include "dialogs/COverrideDlg.h"
#include "dialogs/HtmlMessageDialog.h"
#include "dialogs/OverrideCommand.h"
#include "frame/CMainFrame.h"
#include "frame/FrameRegistry.h"
#include "rules/HtmlDialogRules.h"
#include "rules/KeywordAttempts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <climits>
#include <memory>

namespace {

using namespace zel;
using namespace zel::test;

// --- the pure rules --------------------------------------------------------------------------

TEST(HtmlDialogRules, SourceNamesBecomeAddresses)
{
    // A plain path becomes a file URL, with the space kept as part of the file name.
    EXPECT_EQ(CHtmlDlg::sourceUrl("/srv/zel/a b.html"), QUrl::fromLocalFile("/srv/zel/a b.html"));
    // An http address is kept as given, its "[URL]" placeholder text included.
    EXPECT_EQ(CHtmlDlg::sourceUrl("http://127.0.0.1/x.html?u=[URL]").toString(),
        "http://127.0.0.1/x.html?u=[URL]");
    // A local page with a query: the file and its query, not a file named with the "?".
    const QUrl withQuery = CHtmlDlg::sourceUrl("/srv/zel/denied.html?u=http%3A%2F%2Fx%2F");
    EXPECT_EQ(withQuery.toLocalFile(), "/srv/zel/denied.html");
    EXPECT_EQ(withQuery.query(QUrl::FullyEncoded), "u=http%3A%2F%2Fx%2F");
}

// --- the dialog ------------------------------------------------------------------------------

// A person's click on an element of the dialog's page: a real mouse press and release at its
// centre.
void clickElement(CHtmlDlg *dialog, const char *id)
{
    // The page script returns the element's centre as "x,y", rounded to whole pixels, and that
    // point is used unchanged as a widget point of the view's focus proxy.
    const QString centre = QString::fromStdString(evaluate(dialog->page(),
        QString("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                "return Math.round(r.left+r.width/2)+','+Math.round(r.top+r.height/2);})()")
            .arg(id)));
    const QStringList xy = centre.split(',');
    // Anything other than two comma-separated parts, as when no element has the id, fails here and
    // prints what came back.
    ASSERT_EQ(xy.size(), 2) << centre.toStdString();
    // The web view's focus proxy is the widget that takes its input, so mouse and key events are
    // sent there rather than to the view.
    QWidget *target = dialog->findChild<QWebEngineView *>()->focusProxy();
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(xy[0].toInt(), xy[1].toInt()));
}

// One showing of the dialog, window-modal and not waiting, with its result recorded.
class Shown {
public:
    // Constructs and starts the dialog at once; result stays -1 until finished fires, and started
    // keeps start()'s return value.
    Shown(Session &session, const std::string &source, bool autoClose = false,
        const std::string &urlText = {}, bool closeDisabled = false)
        : dialog(std::make_unique<CHtmlDlg>(session.config(), source, autoClose, urlText))
    {
        // CloseDisabled is set before start(), so it holds from the first moment the dialog shows.
        dialog->CloseDisabled = closeDisabled;
        // finished carries the code the dialog ended with, which the tests compare with
        // DialogResult values cast to int.
        QObject::connect(dialog.get(), &QDialog::finished, [this](int r) { result = r; });
        started = dialog->start();
    }
    bool completed()
    {
        return waitUntil([&] { return dialog->pageCompleted(); });
    }
    bool ended(int milliseconds = 15000)
    {
        // The 15 s default is for dialogs expected to end; ended(1500) returning false is how the
        // tests check that a dialog stays open.
        return waitUntil([&] { return result != -1; }, milliseconds);
    }
    void click(const char *id) { clickElement(dialog.get(), id); }
    // A page script's click, which is no person's.
    void scriptClick(const char *id)
    {
        // The click happens inside the page with no mouse behind it, which is how the tests tell a
        // script's click from a person's.
        evaluate(dialog->page(), QString("document.getElementById('%1').click()").arg(id));
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = dialog->findChild<QWebEngineView *>()->focusProxy();
        ASSERT_NE(target, nullptr);
        // Press and release are delivered one after the other with sendEvent, straight to the
        // focus proxy, so they do not depend on which window has focus.
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }

    // Held by unique_ptr, so each Shown destroys its dialog when its scope ends, before the next
    // one starts.
    std::unique_ptr<CHtmlDlg> dialog;
    int result = -1;
    bool started = false;
};

// A minimal page whose title becomes the dialog's caption once it has loaded.
QByteArray page(const QByteArray &title, const QByteArray &body)
{
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// The ids are the page contract the dialog looks for: the password input and the OK, Cancel and
// Override buttons.
const QByteArray Buttons = "<input id='password' type='password'>"
                           "<button id='ButtonOK'>OK</button>"
                           "<button id='ButtonCancel'>Cancel</button>"
                           "<button id='ButtonOverride'>Override</button>";

TEST(HtmlDialog, EmptySourceAnswers201WithoutAWindow)
{
    Session session;
    CHtmlDlg dialog(session.config(), "", true, "http://x/");
    // An empty source gives NoSource without showing a window or creating a page, and
    // runHtmlMessageDialog does the same with no parent at all.
    EXPECT_EQ(dialog.DoModal(), DialogResult::NoSource);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.page(), nullptr);
    EXPECT_EQ(
        runHtmlMessageDialog(nullptr, session.config(), "", true, {}), DialogResult::NoSource);
}

TEST(HtmlDialog, PlaceholderUntilLoadedThenTheTitleIsTheCaption)
{
    Session session;
    const std::string source = session.writeFile("notice.html", page("Notice", "Hello"));
    Shown shown(session, source);
    ASSERT_TRUE(shown.started);
    // Until the page completes, the caption is "Dialog" and a label reading "Loading..." stands in
    // for it.
    EXPECT_EQ(shown.dialog->windowTitle(), "Dialog");
    auto *placeholder = shown.dialog->findChild<QLabel *>();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(), "Loading...");
    EXPECT_TRUE(placeholder->isVisible());
    ASSERT_TRUE(shown.completed());
    EXPECT_FALSE(placeholder->isVisible());
    EXPECT_EQ(shown.dialog->PageTitle(), "Notice");
    EXPECT_EQ(shown.dialog->windowTitle(), "Notice");
    // The page runs off the record, in a profile that is not the tabs'.
    EXPECT_TRUE(shown.dialog->page()->profile()->isOffTheRecord());
    EXPECT_NE(shown.dialog->page()->profile(), session.engine().profile());
}

TEST(HtmlDialog, TextSizeScrollBarsAndZOrderFollowTheDialogKeys)
{
    // Each row: the ini text, the computed font size of default-sized text (no DefaultFontSize
    // gives 16px, 0 gives 12px, 4 gives 24px), the scroll bar setting and the stays-on-top flag.
    const struct {
        const char *ini;
        const char *fontSize; // of text the page leaves at the default size
        bool scrollBars;
        bool onTop;
    } cases[] = {
        { "", "16px", false, false },
        { "[Browser]\nDefaultFontSize=0\n[Dialogs]\nDisableScrollBars=FALSE\nAlwaysOnTop=TRUE\n",
            "12px", true, true },
        { "[Browser]\nDefaultFontSize=4\n", "24px", false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ini);
        Session session(c.ini);
        const std::string source = session.writeFile(
            "long.html", page("Long", "<p id='text' style='height: 3000px'>Text</p>"));
        Shown shown(session, source);
        ASSERT_TRUE(shown.completed());
        EXPECT_EQ(evaluate(shown.dialog->page(),
                      "getComputedStyle(document.getElementById('text')).fontSize"),
            c.fontSize);
        EXPECT_EQ(
            shown.dialog->page()->settings()->testAttribute(QWebEngineSettings::ShowScrollBars),
            c.scrollBars);
        EXPECT_EQ(bool(shown.dialog->windowFlags() & Qt::WindowStaysOnTopHint), c.onTop);
    }
}

TEST(HtmlDialog, SizeAndPositionFromThePage)
{
    const struct {
        const char *name;
        QByteArray elements;
        QSize size; // empty: the default size stays
        QPoint position; // (-1,-1): the default position stays
    } cases[] = {
        { "size only", "<input id='DialogWidth' value='400'><input id='DialogHeight' value='300'>",
            { 400, 300 }, { -1, -1 } },
        { "size and position from attributes of plain elements",
            "<div id='DialogWidth' value='410px'></div><div id='DialogHeight' value='310'></div>"
            "<div id='DialogTop' value='50'></div><div id='DialogLeft' value='100'></div>",
            { 410, 310 }, { 100, 50 } },
        { "top 0 is not applied",
            "<input id='DialogTop' value='0'><input id='DialogLeft' value='100'>", {}, { -1, -1 } },
        { "one size value missing, one not a number",
            "<input id='DialogWidth' value='400'><input id='DialogTop' value='abc'>"
            "<input id='DialogLeft' value='30'>",
            {}, { -1, -1 } },
    };
    Session session;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = session.writeFile("sized.html", page("Sized", c.elements));
        Shown shown(session, source);
        // Size and position are read before the page completes, since the page's values come only
        // after its load.
        const QSize defaultSize = shown.dialog->size();
        const QPoint defaultPosition = shown.dialog->pos();
        ASSERT_TRUE(shown.completed());
        // An empty expected size means the default stays, and an x below 0 means the same for the
        // position.
        EXPECT_EQ(shown.dialog->size(), c.size.isEmpty() ? defaultSize : c.size);
        EXPECT_EQ(shown.dialog->pos(), c.position.x() < 0 ? defaultPosition : c.position);
    }
}

TEST(HtmlDialog, UrlElementReceivesTheTextAsText)
{
    Session session;
    const std::string source = session.writeFile(
        "denied.html", page("Denied", "<p>Denied: <span id='url'>here</span></p>"));
    // The text holds markup, quotes and an ampersand; an equal textContent and no <b> element show
    // it went in as text, not as HTML.
    const std::string denied = "http://example.test/<b>bold</b>?a=1&b='2'";
    Shown shown(session, source, false, denied);
    ASSERT_TRUE(shown.completed());
    EXPECT_EQ(evaluate(shown.dialog->page(), "document.getElementById('url').textContent"), denied);
    EXPECT_EQ(evaluate(shown.dialog->page(), "document.getElementsByTagName('b').length"), "0");
}

TEST(HtmlDialog, OkReadsThePasswordBackAndCancelEnds)
{
    Session session;
    const std::string source = session.writeFile("ask.html", page("Ask", Buttons));
    {
        Shown shown(session, source);
        ASSERT_TRUE(shown.completed());
        // The password is set by script, but OK is pressed with a real mouse click, since script
        // clicks do not count.
        evaluate(shown.dialog->page(), "document.getElementById('password').value = 'S3cret x'");
        shown.click("ButtonOK");
        ASSERT_TRUE(shown.ended());
        EXPECT_EQ(shown.result, static_cast<int>(DialogResult::Ok));
        EXPECT_EQ(shown.dialog->PasswordText(), "S3cret x");
    }
    {
        Shown shown(session, source);
        ASSERT_TRUE(shown.completed());
        evaluate(shown.dialog->page(), "document.getElementById('password').value = 'typed'");
        shown.click("ButtonCancel");
        ASSERT_TRUE(shown.ended());
        EXPECT_EQ(shown.result, static_cast<int>(DialogResult::Cancel));
        // Cancel leaves PasswordText empty even though the field had text.
        EXPECT_EQ(shown.dialog->PasswordText(), "");
    }
}

TEST(HtmlDialog, CountdownCaptionThenCancelAtTheDeadline)
{
    // Long enough for the page to load on a busy machine before the deadline.
    Session session("[Dialogs]\nDialogSeconds=6\n");
    const std::string source = session.writeFile("notice.html", page("Notice", "Soon"));
    Shown shown(session, source, true);
    ASSERT_TRUE(shown.completed());
    // The caption is the title, " - " and the time left as mm:ss; with a 6-second limit it can
    // only be 00:00 to 00:06.
    const QRegularExpression caption("^Notice - 00:0[0-6]$");
    EXPECT_TRUE(waitUntil([&] { return caption.match(shown.dialog->windowTitle()).hasMatch(); }))
        << shown.dialog->windowTitle().toStdString();
    // 20 s allows for the 6-second deadline plus the page load.
    ASSERT_TRUE(shown.ended(20000));
    EXPECT_EQ(shown.result, static_cast<int>(DialogResult::Cancel));

    // A longer countdown shows minutes and seconds.
    Session longer("[Dialogs]\nDialogSeconds=90\n");
    const std::string again = longer.writeFile("notice.html", page("Notice", "Later"));
    Shown counting(longer, again, true);
    EXPECT_TRUE(waitUntil([&] {
        // 90 seconds start at "01:30", which does not match; the wait passes once the countdown
        // reaches 01:29 or lower, still within the 01:2x minute.
        return counting.dialog->windowTitle().startsWith("Notice - 01:2");
    })) << counting.dialog->windowTitle().toStdString();
    EXPECT_EQ(counting.result, -1);
}

TEST(HtmlDialog, ZeroSecondsEndsAtTheFirstTickEvenWithCloseDisabled)
{
    Session session("[Dialogs]\nDialogSeconds=0\n");
    const std::string source = session.writeFile("notice.html", page("Notice", "Gone"));
    Shown shown(session, source, true, {}, true);
    // DialogSeconds=0 cancels within 5 s, even though the dialog refuses every other way of
    // closing.
    ASSERT_TRUE(shown.ended(5000));
    EXPECT_EQ(shown.result, static_cast<int>(DialogResult::Cancel));
}

TEST(HtmlDialog, CloseDisabledRefusesEscCloseBoxAndCancel)
{
    Session session;
    const std::string source = session.writeFile("ask.html", page("Ask", Buttons));
    Shown shown(session, source, false, {}, true);
    ASSERT_TRUE(shown.completed());
    // The window has no close box.
    EXPECT_FALSE(shown.dialog->windowFlags() & Qt::WindowCloseButtonHint);
    // Esc, close() and Cancel are all tried in turn; 1.5 s with no result shows that none of them
    // ended it.
    shown.key(Qt::Key_Escape);
    shown.dialog->close();
    shown.click("ButtonCancel");
    EXPECT_FALSE(shown.ended(1500));
    EXPECT_TRUE(shown.dialog->isVisible());
    // OK still ends the dialog.
    shown.click("ButtonOK");
    ASSERT_TRUE(shown.ended());
    EXPECT_EQ(shown.result, static_cast<int>(DialogResult::Ok));

    // Without it, Esc inside the page cancels.
    Shown open(session, source);
    ASSERT_TRUE(open.completed());
    open.key(Qt::Key_Escape);
    ASSERT_TRUE(open.ended());
    EXPECT_EQ(open.result, static_cast<int>(DialogResult::Cancel));
}

TEST(HtmlDialog, SourceThatCannotLoadEndsOnlyByEsc)
{
    Session session;
    // A file that does not exist: the page still counts as completed, yet no result follows until
    // Esc.
    Shown shown(session, session.dir().toStdString() + "/missing.html");
    ASSERT_TRUE(shown.completed());
    EXPECT_EQ(shown.result, -1);
    shown.key(Qt::Key_Escape);
    ASSERT_TRUE(shown.ended());
    EXPECT_EQ(shown.result, static_cast<int>(DialogResult::Cancel));
}

TEST(HtmlDialog, NewOpenAndPrintKeysNeverReachThePage)
{
    Session session;
    // The page records the key of every keydown that reaches it in window.seen.
    const std::string source = session.writeFile("keys.html",
        page("Keys",
            "<script>window.seen = [];"
            "document.addEventListener('keydown', function (e) {"
            "  window.seen.push(e.key); });</script>"
            "<input id='field' autofocus>"));
    Shown shown(session, source);
    ASSERT_TRUE(shown.completed());
    shown.key(Qt::Key_N, Qt::ControlModifier);
    shown.key(Qt::Key_O, Qt::ControlModifier);
    shown.key(Qt::Key_P, Qt::ControlModifier);
    shown.key(Qt::Key_A);
    // The wait lasts until some key has arrived; "a" alone then shows that the three Ctrl
    // combinations never reached the page.
    EXPECT_TRUE(
        waitUntil([&] { return evaluate(shown.dialog->page(), "window.seen.join(',')") != ""; }));
    EXPECT_EQ(evaluate(shown.dialog->page(), "window.seen.join(',')"), "a");
    EXPECT_EQ(shown.result, -1);
}

TEST(HtmlDialog, PageScriptsCannotReachTheProgram)
{
    Session session;
    // The probe runs at DOMContentLoaded, so it checks what the page could reach while loading as
    // well as after the load.
    const std::string source = session.writeFile("probe.html",
        page("Probe",
            Buttons
                + "<script>document.addEventListener('DOMContentLoaded', "
                  "function () { window.reach = [typeof qt, typeof QWebChannel,"
                  " typeof zelDialog].join(','); });</script>"));
    Shown shown(session, source);
    ASSERT_TRUE(shown.completed());
    EXPECT_EQ(evaluate(shown.dialog->page(), "window.reach"), "undefined,undefined,undefined");
    EXPECT_EQ(evaluate(shown.dialog->page(), "typeof qt"), "undefined");
    // ... while the dialog's own side works.
    shown.click("ButtonOK");
    ASSERT_TRUE(shown.ended());
    EXPECT_EQ(shown.result, static_cast<int>(DialogResult::Ok));
}

TEST(HtmlDialog, OverrideKeywordTogglesTheFilterOnlyWhenExact)
{
    // The override keyword is "Op3nUp", and ShowFilterStatus puts the filter state into the
    // frame's caption.
    Session session("[Security]\nCheckURLAccess=TRUE\nShowFilterStatus=TRUE\n"
                    "[Overrides]\nDisableFilters=Op3nUp\n");
    CMainFrame *frame = session.openFrame();
    const std::string source = session.writeFile("ask.html", page("Ask", Buttons));

    // A wrong keyword (letter case counts) changes nothing and the dialog stays.
    {
        Shown shown(session, source);
        // The override action is what a right keyword runs; here it is the frame's own filter
        // toggle.
        shown.dialog->setOverrideAction([frame] { frame->toggleUrlFiltering(); });
        ASSERT_TRUE(shown.completed());
        evaluate(shown.dialog->page(), "document.getElementById('password').value = 'op3nup'");
        shown.click("ButtonOverride");
        EXPECT_FALSE(shown.ended(1500));
        // The password is read back even when the keyword is wrong.
        EXPECT_EQ(shown.dialog->PasswordText(), "op3nup");
        EXPECT_TRUE(session.state().urlFilterActive(session.config()));
        EXPECT_FALSE(frame->FilterSuspended());
    }

    // The right keyword, through the dialog the program shows: filter off, IDOK.
    DialogResult result = DialogResult::NoSource;
    // The dialog's result is the return value of the call below, so the typing and clicking are
    // queued first with runSoon and run while that dialog is open.
    runSoon([&] {
        waitUntil([&] {
            auto *dialog = qobject_cast<CHtmlDlg *>(QApplication::activeModalWidget());
            return dialog && dialog->pageCompleted();
        });
        auto *dialog = qobject_cast<CHtmlDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        evaluate(dialog->page(), "document.getElementById('password').value = 'Op3nUp'");
        clickElement(dialog, "ButtonOverride");
    });
    result = runHtmlMessageDialog(
        frame, session.config(), source, false, {}, false, session.engine().dialogSession());
    EXPECT_EQ(result, DialogResult::Ok);
    EXPECT_FALSE(session.state().urlFilterActive(session.config()));
    EXPECT_TRUE(frame->FilterSuspended());
    // The caption is either empty or shows "<Filter Off>".
    EXPECT_TRUE(frame->windowTitle().isEmpty() || frame->windowTitle().contains("<Filter Off>"));

    // The toggle brings back the value the session started with.
    frame->toggleUrlFiltering();
    EXPECT_TRUE(session.state().urlFilterActive(session.config()));
    EXPECT_FALSE(frame->FilterSuspended());
    delete frame;
}

TEST(HtmlDialog, ScriptClicksAndPagesTheSourceLeadsToEndNothing)
{
    TestServer server;
    server.page("/other.html", page("Other", Buttons));
    Session session;
    const std::string source = session.writeFile("notice.html",
        page("Notice",
            Buttons + "<a id='away' href='" + server.url("/other.html").toEncoded()
                + "'>away</a><script>onload = () => document.getElementById('ButtonOK')"
                  ".click()</script>"));
    // The page's onload click and both script clicks come first; none of them may end the dialog.
    Shown shown(session, source);
    ASSERT_TRUE(shown.completed());
    shown.scriptClick("ButtonOK");
    shown.scriptClick("ButtonCancel");
    // A person's click on a link leads on; the page there speaks for nobody.
    shown.click("away");
    // A person's click follows the link to the other page.
    ASSERT_TRUE(waitUntil([&] { return shown.dialog->page()->title() == "Other"; }));
    shown.click("ButtonOK");
    shown.click("ButtonCancel");
    // The dialog still runs: Esc, which the dialog handles itself, is what ends it.
    EXPECT_EQ(shown.result, -1);
    // Esc is the only way out here, since the buttons on the page reached through the link end
    // nothing.
    shown.key(Qt::Key_Escape);
    ASSERT_TRUE(shown.ended());
    EXPECT_EQ(shown.result, static_cast<int>(DialogResult::Cancel));
}

TEST(HtmlDialog, PagesTheSourceLeadsToPassTheAccessCheck)
{
    TestServer server;
    server.page("/denied.html", page("Denied", ""));
    server.page("/allowed.html", page("Allowed", ""));
    Session session;
    const std::string source = session.writeFile("notice.html",
        page("Notice",
            "<a id='denied' href='" + server.url("/denied.html").toEncoded()
                + "'>x</a> <a id='allowed' href='" + server.url("/allowed.html").toEncoded()
                + "'>y</a>"));
    Shown shown(session, source);
    std::vector<std::string> asked;
    // The check receives the address of each navigation the page asks for and returns whether it
    // may go ahead; here any address containing "denied" is refused.
    shown.dialog->setNavigationCheck([&](const std::string &url, bool) {
        asked.push_back(url);
        return url.find("denied") == std::string::npos;
    });
    ASSERT_TRUE(shown.completed());
    // The source itself was not asked about.
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(shown.dialog->findChild<QWebEngineView *>()->contextMenuPolicy(), Qt::NoContextMenu);
    shown.click("denied");
    shown.click("allowed");
    ASSERT_TRUE(waitUntil([&] { return shown.dialog->page()->title() == "Allowed"; }));
    // The refused page never reached the server, so the check runs before the request goes out.
    EXPECT_FALSE(server.wasRequested("/denied.html"));
    // Exactly two calls, one for each link, which confirms the source was not checked.
    ASSERT_EQ(asked.size(), 2u);
}

TEST(HtmlDialog, WrongOverrideKeywordsAreSlowedDown)
{
    Session session("[Overrides]\nDisableFilters=Op3nUp\n");
    const std::string source = session.writeFile("ask.html", page("Ask", Buttons));
    Shown shown(session, source);
    // The slow-down runs on a clock of the test's: time passes only when the test says so.
    int64_t now = 0;
    // The clock lambda reads now by reference, so raising now is the only thing that moves the
    // slow-down's time.
    KeywordAttempts attempts([&] { return now; });
    shown.dialog->setKeywordAttempts(&attempts);
    bool toggled = false;
    shown.dialog->setOverrideAction([&] { toggled = true; });
    ASSERT_TRUE(shown.completed());
    auto attempt = [&](const char *keyword) {
        evaluate(shown.dialog->page(),
            QString("document.getElementById('password').value = '%1'").arg(keyword));
        shown.click("ButtonOverride");
        // The password read back shows the click has been handled.
        return waitUntil([&] { return shown.dialog->PasswordText() == keyword; }, 5000);
    };
    // Three wrong keywords within the same instant, since the clock never moves.
    for (const char *wrong : { "a", "b", "c" })
        ASSERT_TRUE(attempt(wrong));
    // Right at once after three wrong ones: not even compared.
    ASSERT_TRUE(attempt("Op3nUp"));
    EXPECT_FALSE(toggled);
    EXPECT_EQ(shown.result, -1);
    // After the wait, the right keyword works.
    now += KeywordAttempts::FirstWaitMilliseconds;
    // Once now has been raised by FirstWaitMilliseconds, the same keyword ends the dialog.
    evaluate(shown.dialog->page(), "document.getElementById('password').value = 'Op3nUp'");
    shown.click("ButtonOverride");
    ASSERT_TRUE(shown.ended());
    EXPECT_TRUE(toggled);
}

TEST(HtmlDialog, TheOverrideButtonAndTheOverrideDialogShareTheWrongKeywords)
{
    Session session("[Overrides]\nDisableFilters=Op3nUp\n");
    // A clock of the test's that stands still: "at once" holds however busy the machine is.
    KeywordAttempts shared([] { return int64_t(0); });
    const std::string source = session.writeFile("ask.html", page("Ask", Buttons));
    Shown shown(session, source);
    shown.dialog->setKeywordAttempts(&shared);
    bool toggled = false;
    shown.dialog->setOverrideAction([&] { toggled = true; });
    ASSERT_TRUE(shown.completed());
    auto attempt = [&](const char *keyword) {
        evaluate(shown.dialog->page(),
            QString("document.getElementById('password').value = '%1'").arg(keyword));
        shown.click("ButtonOverride");
        // The password read back shows the click has been handled.
        return waitUntil([&] { return shown.dialog->PasswordText() == keyword; }, 5000);
    };

    // One wrong keyword on the page, two in the override dialog.
    ASSERT_TRUE(attempt("Nope1"));
    // The wrong keyword from the page is counted in the shared attempts.
    EXPECT_EQ(shared.wrongKeywords(), 1);
    // Handing the same KeywordAttempts to the override dialog makes both count into one tally.
    OverrideServices services;
    services.attempts = &shared;
    for (const char *wrong : { "Nope2", "Nope3" }) {
        // Queued before the call below, which returns only when its dialog has ended, so the wrong
        // keyword is typed and OK clicked while that dialog is open.
        runSoon([wrong] {
            waitUntil(
                [] { return qobject_cast<COverrideDlg *>(QApplication::activeModalWidget()); });
            auto *dialog = qobject_cast<COverrideDlg *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->commandField()->setText(wrong);
            dialog->okButton()->click();
        });
        // A wrong keyword in the override dialog gives NotFound.
        EXPECT_EQ(
            RunOverrideCommand(nullptr, session.config(), services), OverrideAction::NotFound);
    }
    // One from the page plus two from the override dialog makes 3.
    EXPECT_EQ(shared.wrongKeywords(), 3);

    // The page's button at once: the right keyword is not even compared.
    ASSERT_TRUE(attempt("Op3nUp"));
    EXPECT_EQ(shown.result, -1);
    EXPECT_FALSE(toggled);
    // The blocked attempt is not counted as wrong: the count stays 3.
    EXPECT_EQ(shared.wrongKeywords(), 3);
}

TEST(HtmlDialog, EmptyOverrideKeywordMatchesNothing)
{
    // No DisableFilters keyword is set, so an empty password field must not count as a match.
    Session session("[Security]\nCheckURLAccess=TRUE\n");
    const std::string source = session.writeFile("ask.html", page("Ask", Buttons));
    Shown shown(session, source);
    bool toggled = false;
    shown.dialog->setOverrideAction([&] { toggled = true; });
    ASSERT_TRUE(shown.completed());
    // The click goes through with the password field empty.
    shown.click("ButtonOverride");
    EXPECT_FALSE(shown.ended(1000));
    EXPECT_FALSE(toggled);
}

TEST(HtmlDialog, ProtocolDenialCountsForTheOncePerViewRule)
{
    Session session("[Security]\nCheckProtocolAccess=TRUE\nShowDenyDialogOncePerSession=TRUE\n"
                    "[Files]\nProtocolFilterFile=protocols.txt\n",
        { { "protocols.txt", "+^http\n-all\n" } });
    CZELCEFView *view = session.openFrame()->activeView();
    // An empty address only gives the view its browser.
    view->OpenBrowser({});
    EXPECT_FALSE(view->accessState().DenyShownFlag);
    // The refusal returns Cancel and also sets DenyShownFlag, as a denied URL would, so a later
    // denial in this view is not shown again.
    EXPECT_EQ(session.engine().handler()->onBeforeBrowse(view, QUrl("ssh://host"), true),
        NavigationVerdict::Cancel);
    EXPECT_TRUE(view->accessState().DenyShownFlag);
}

TEST(Frame, UrlFilteringToggleRestoresTheStartValue)
{
    // Filter off from the start: the first toggle "restores" off and stays suspended.
    Session session("[Security]\nCheckURLAccess=FALSE\n");
    CMainFrame *frame = session.openFrame();
    // A filter off from the start already counts as suspended.
    EXPECT_TRUE(frame->FilterSuspended());
    frame->toggleUrlFiltering();
    EXPECT_FALSE(session.state().urlFilterActive(session.config()));
    EXPECT_TRUE(frame->FilterSuspended());
    frame->toggleUrlFiltering();
    EXPECT_FALSE(session.state().urlFilterActive(session.config()));
    // Toggling twice never wrote into the configuration.
    EXPECT_TRUE(session.config().Security.CheckURLAccess == false);
    delete frame;
}

TEST(Frame, AWindowOpenedWhileTheFilterIsSuspendedCanSwitchItBackOn)
{
    Session session("[Security]\nCheckURLAccess=TRUE\nShowFilterStatus=TRUE\n");
    QPointer<CMainFrame> main = session.openFrame();
    main->toggleUrlFiltering();
    ASSERT_TRUE(main->FilterSuspended());
    // A second window opened now must not take the suspension for its configuration.
    QPointer<CMainFrame> viewer = main->openViewerFrame();
    // The new window sees the suspension the first window caused.
    EXPECT_TRUE(viewer->FilterSuspended());
    // The toggle in the second window switches the filter on for both windows, and the
    // configuration keeps its starting value.
    viewer->toggleUrlFiltering();
    EXPECT_TRUE(session.state().urlFilterActive(session.config()));
    EXPECT_FALSE(viewer->FilterSuspended());
    EXPECT_FALSE(main->FilterSuspended());
    // The configuration itself never changed.
    EXPECT_TRUE(session.config().Security.CheckURLAccess);
}

// --- the log-in dialog ---------------------------------------------------------------------

TEST(AuthenticationDialog, BuiltInPageNeedsBothInputsAndReadsThemBack)
{
    Session session;
    // The dialog shows its built-in log-in page instead of a file.
    CMessageDlg dialog(session.config(), CMessageDlg::kBuiltInPage);
    // OK needs both the user name and the password filled in.
    dialog.RequireBoth = true;
    dialog.ServerHost = "intra.example";
    dialog.ServerRealm = "Staff <b>Area</b>";
    int result = -1;
    QObject::connect(&dialog, &QDialog::finished, [&](int r) { result = r; });
    ASSERT_TRUE(dialog.start());
    ASSERT_TRUE(waitUntil([&] { return dialog.pageCompleted(); }));
    EXPECT_EQ(dialog.windowTitle(), "Windows Security");
    // Host and realm are texts, never markup.
    EXPECT_EQ(evaluate(dialog.page(),
                  "document.getElementById('ServerHost').textContent + '|'"
                  " + document.getElementById('ServerRealm').textContent + '|'"
                  " + document.getElementById('ServerRealm').children.length"),
        "intra.example|Staff <b>Area</b>|0");
    // autofocus takes effect a moment after the load has completed.
    EXPECT_TRUE(waitUntil(
        [&] { return evaluate(dialog.page(), "document.activeElement.id") == "UserName"; }));

    // OK with the password empty leaves the dialog as it is; the second OK reads both inputs.
    evaluate(dialog.page(), "document.getElementById('UserName').value = 'alice'");
    // This first OK, with the password still empty, must leave the dialog open.
    clickElement(&dialog, "ButtonOK");
    evaluate(dialog.page(), "document.getElementById('UserPass').value = 'pw \u00e9'");
    // The second OK, with both fields filled, ends the dialog, and the non-ASCII character comes
    // back unchanged.
    clickElement(&dialog, "ButtonOK");
    ASSERT_TRUE(waitUntil([&] { return result != -1; }));
    EXPECT_EQ(result, static_cast<int>(DialogResult::Ok));
    EXPECT_EQ(dialog.UserName(), "alice");
    EXPECT_EQ(dialog.UserPass(), "pw \u00e9");
}

TEST(AuthenticationDialog, PageWithoutOkCanOnlyBeCancelled)
{
    Session session;
    const std::string source = session.writeFile("signin.html",
        page("Sign in", "<input id='UserName' autofocus><button id='ButtonCancel'>No</button>"));
    // A page of its own with a Cancel button but no OK button.
    CMessageDlg dialog(session.config(), source);
    int result = -1;
    QObject::connect(&dialog, &QDialog::finished, [&](int r) { result = r; });
    ASSERT_TRUE(dialog.start());
    ASSERT_TRUE(waitUntil([&] { return dialog.pageCompleted(); }));
    ASSERT_TRUE(waitUntil(
        [&] { return evaluate(dialog.page(), "document.activeElement.id") == "UserName"; }));
    // Enter in the field would be OK, but the page has no OK.
    QWidget *input = dialog.findChild<QWebEngineView *>()->focusProxy();
    // Return in the field ends nothing, since the page has no OK.
    QTest::keyClick(input, Qt::Key_Return);
    clickElement(&dialog, "ButtonCancel");
    ASSERT_TRUE(waitUntil([&] { return result != -1; }));
    EXPECT_EQ(result, static_cast<int>(DialogResult::Cancel));
    // Cancel leaves UserName empty.
    EXPECT_EQ(dialog.UserName(), "");
}

} // namespace
