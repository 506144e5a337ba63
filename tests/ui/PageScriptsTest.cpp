// SPDX-License-Identifier: GPL-3.0-or-later
// Page scripts in a Chromium view: a text typed into a form as key strokes (Shift, Tab and
// Enter included) and a script run in the page, each after its delay; scripts waiting for a
// page are dropped when the view loads another one.
#include "TestSupport.h"

#include "chromium/CZELCEFView.h"
#include "config/Configuration.h"
#include "frame/CMainFrame.h"

#include <gtest/gtest.h>

namespace {

using namespace zel;
using namespace zel::test;

// Records every key that goes down, and the form's submission, in the page's title-free state.
const QByteArray FormPage = R"(<html><body>
<form id="form" onsubmit="window.submitted = (window.submitted || 0) + 1; return false;">
<input id="user" autofocus> <input id="pass" type="password"> <button>Go</button>
</form>
<script>
window.keys = [];
document.addEventListener('keydown', function (e) {
    window.keys.push(e.key + (e.shiftKey && e.key !== 'Shift' ? '+' : ''));
}, true);
</script></body></html>)";

QByteArray scriptFile(const QString &address, int delay, const char *kind, const QByteArray &body)
{
    return address.toUtf8() + "\r\n" + QByteArray::number(delay) + "\r\n" + kind + "\r\n" + body;
}

TEST(PageScripts, TypesIntoTheFormAndRunsScriptInOrder)
{
    TestServer server;
    server.page("/form.html", FormPage);
    // The address matches whatever its letter case.
    const QString address = server.url("/form.html").toString().toUpper();
    Session session("[PageScripts]\nlogin=type.txt\nafter=after.txt\n",
        { { "type.txt", scriptFile(address, 100, "TextOut", "Ab1!@ zZ?\tp~\"{x}\n") },
            { "after.txt",
                scriptFile(address, 50, "javascript",
                    "document.body.setAttribute('data-typed',\n"
                    "  document.getElementById('user').value.length);\n") } });
    ASSERT_TRUE(session.config().LoadPageScripts());
    CMainFrame *frame = session.openFrame();
    frame->show();
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, server.url("/form.html")));
    view->setFocus();

    // The script runs after the text has been typed: it sees the whole first field.
    ASSERT_TRUE(waitUntil(
        [&] { return evaluate(view, "document.body.getAttribute('data-typed')") == "9"; }));
    EXPECT_EQ(evaluate(view, "document.getElementById('user').value"), "Ab1!@ zZ?");
    EXPECT_EQ(evaluate(view, "document.getElementById('pass').value"), "p~\"{x}");
    EXPECT_EQ(evaluate(view, "String(window.submitted)"), "1"); // the line's end is Enter
    // Shift goes down before each character that needs it and is held for that one only.
    EXPECT_EQ(
        evaluate(view, "window.keys.slice(0, 8).join(' ')"), "Shift A+ b 1 Shift !+ Shift @+");
}

TEST(PageScripts, ScriptsOfAPageGoWhenTheViewLoadsAnother)
{
    TestServer server;
    server.page("/first.html", "<html><body>first</body></html>");
    server.page("/second.html", "<html><body>second</body></html>");
    const auto ping
        = [](const char *path) { return QByteArray("new Image().src = '") + path + "';\n"; };
    Session session("[PageScripts]\na=first.txt\nb=second.txt\n",
        { { "first.txt",
              scriptFile(server.url("/first.html").toString(), 300, "JavaScript", ping("/late")) },
            { "second.txt",
                scriptFile(
                    server.url("/second.html").toString(), 900, "JavaScript", ping("/done")) } });
    ASSERT_TRUE(session.config().LoadPageScripts());
    CMainFrame *frame = session.openFrame();
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, server.url("/first.html")));
    ASSERT_TRUE(session.load(view, server.url("/second.html")));

    // The second page's script comes later than the first page's would have.
    ASSERT_TRUE(waitUntil([&] { return server.wasRequested("/done"); }));
    EXPECT_FALSE(server.wasRequested("/late"));
}

} // namespace
