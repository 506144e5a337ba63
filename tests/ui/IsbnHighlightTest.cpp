// SPDX-License-Identifier: GPL-3.0-or-later
// ISBN highlighting on a real page of the engine: what is wrapped, how, and what is left alone.
#include "TestSupport.h"

#include "config/Configuration.h"
#include "ie/IsbnHighlighter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

using namespace zel;
using namespace zel::test;

// The page rewrites the DOM functions the highlighter uses: in its own script world it never
// sees them.
const QByteArray BooksPage = R"html(<html><head><title>Books</title>
<script>
Text.prototype.splitText = function () { throw new Error('page'); };
Node.prototype.insertBefore = function () { throw new Error('page'); };
document.createTreeWalker = null;
</script></head><body>
<p id="ten">Ten: 0-306-40615-2.</p>
<p id="plain">Plain: 0306406152.</p>
<p id="bad">Bad: 0-306-40615-3.</p>
<p id="twice">Twice: 9780306406157, again 9780306406157.</p>
<p id="x">X: ISBN:0-306-40615-X.</p>
<p id="attr" data-isbn="978-3-16-148410-0">Only in an attribute.</p>
<textarea id="area">4006381333931</textarea>
<script>var code = '9783161484100';</script>
</body></html>)html";

// Every paragraph's markup and the other places the numbers were, in one text.
const QString Summary = QStringLiteral(R"js((function () {
    const parts = [];
    for (const p of document.querySelectorAll('p'))
        parts.push(p.id + '=' + p.innerHTML);
    parts.push('area=' + document.getElementById('area').value);
    parts.push('script=' + document.scripts[1].text);
    parts.push('title=' + document.title);
    parts.push('mark=' + typeof document.zelIsbnRun);
    return parts.join('\n');
})())js");

// Owns one page on its own profile and the highlighter under test; the spy is connected once and
// records every finished signal, so each run reads the count it reported from the signal's first
// argument.
struct Fixture {
    QWebEngineProfile profile; // off the record
    // Held as a raw pointer so a test can delete it in the middle of a run and set it to null; the
    // destructor below then deletes nothing.
    QWebEnginePage *page = new QWebEnginePage(&profile, &profile);
    CZELConfiguration config;
    // Declared after config because it is built from it. The tests set config fields only after
    // the fixture exists and still expect those values to shape each run.
    IsbnHighlighter highlighter { config };
    // Connected after the highlighter is built, so it watches the live object for as long as the
    // fixture exists.
    QSignalSpy finished { &highlighter, &IsbnHighlighter::finished };

    // Deleting a null pointer does nothing, so this is also correct after a test has already
    // removed the page.
    ~Fixture() { delete page; } // before its profile

    // True only when loadFinished arrives before waitUntil gives up and its first argument reports
    // success; a timeout or a failed load both give false.
    bool load(const QUrl &url)
    {
        // Connected before load() is called, so a load that finishes at once is still recorded.
        QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
        page->load(url);
        return waitUntil([&] { return !loaded.isEmpty(); }) && loaded.first().at(0).toBool();
    }
    // One run; the number of occurrences it wrapped.
    int highlight()
    {
        // An earlier run's signal would otherwise be read as this run's count.
        finished.clear();
        highlighter.HighlightIsbns(page);
        // -100 cannot be a count, not even 0, so a run that never finishes fails every equality
        // check below.
        if (!waitUntil([&] { return !finished.isEmpty(); }))
            return -100;
        return finished.first().at(0).toInt();
    }
};

// Font and link attributes are set and the emulation stays at its default, so each hit gets font
// and link wrappers and no title wrapper. The expected list also shows what stays untouched: the
// unhyphenated number, the wrong check digit, the attribute, the textarea, the script, the title
// and the page world's document.
TEST(IsbnHighlight, WrapsEveryValidNumberOfTheTextInFontAndLink)
{
    TestServer server;
    server.page("/books.html", BooksPage);
    Fixture f;
    f.config.HighLight.ISBNFontAttributes = "style=\"background-color: yellow\"";
    f.config.HighLight.ISBNLinkAttributes = "href=\"/find?isbn=%ISBN%\" target=\"_blank\"";
    f.config.HighLight.ISBNTitleAttributes = "title=\"%ISBN%\""; // no emulation: never made
    ASSERT_TRUE(f.load(server.url("/books.html")));

    // Connected before the run so it sees both edges: busy on at the start, off at the end.
    QSignalSpy busy(&f.highlighter, &IsbnHighlighter::busyChanged);
    // ten 1, X 1, and the number listed twice wraps both of its occurrences twice.
    EXPECT_EQ(f.highlight(), 6);
    // Exactly two changes: one run switches busy on once and off once.
    ASSERT_EQ(busy.count(), 2);
    EXPECT_TRUE(busy.at(0).at(0).toBool());
    EXPECT_FALSE(busy.at(1).at(0).toBool());

    const QString font = QStringLiteral("<font style=\"background-color: yellow\">");
    // Builds the opening link tag the highlighter is expected to produce for one number, with the
    // number in place of %1.
    auto link = [](const char *number) {
        return QStringLiteral("<a href=\"/find?isbn=%1\" %20target=\"_blank\">")
            .arg(QLatin1String(number));
    };
    // Each occurrence of the 13-digit number is wrapped twice: an outer font and link pair around
    // an inner one, with the inner pair closing first. Four of the six counted wraps are here.
    const QString w13 = font + link("9780306406157") + font + link("9780306406157")
        + "9780306406157</a></font></a></font>";
    const QStringList expected {
        "ten=Ten: " + font + link("0-306-40615-2") + "0-306-40615-2</a></font>.",
        "plain=Plain: 0306406152.",
        "bad=Bad: 0-306-40615-3.",
        "twice=Twice: " + w13 + ", again " + w13 + ".",
        "x=X: ISBN:" + font + link("0-306-40615-X") + "0-306-40615-X</a></font>.",
        "attr=Only in an attribute.",
        "area=4006381333931",
        "script=var code = '9783161484100';",
        "title=Books",
        "mark=undefined",
    };
    // The summary runs in the page's own world, which is why mark comes out undefined there.
    EXPECT_EQ(QString::fromStdString(evaluate(f.page, Summary)), expected.join('\n'));
}

// Uses one fixture for both cases and reloads the page in each, so every run starts from unwrapped
// text. Only the case with emulation 8000 gets a title element, and that element carries an inline
// display style.
TEST(IsbnHighlight, TitleComesOutermostAndStaysVisibleOnlyWithTheEmulation)
{
    TestServer server;
    server.page("/one.html",
        "<html><head><title>One</title></head><body><p id=\"p\">See 9780306406157.</p>"
        "</body></html>");
    Fixture f;
    f.config.HighLight.ISBNTitleAttributes = "title=\"Book %ISBN%\"";
    f.config.HighLight.ISBNLinkAttributes = "href=\"/s?%ISBN%\"";

    const QString inner = QStringLiteral("<a href=\"/s?9780306406157\">9780306406157</a>");
    const struct {
        int emulation;
        QString paragraph;
    } cases[] = {
        { 0, "See " + inner + "." },
        { 8000,
            "See <title title=\"Book 9780306406157\" style=\"display: inline;\">" + inner
                + "</title>." },
    };
    // The configuration is changed before the reload, so the run after it uses the new emulation
    // value.
    for (const auto &c : cases) {
        f.config.Browser.IEBrowserEmulation = c.emulation;
        ASSERT_TRUE(f.load(server.url("/one.html")));
        EXPECT_EQ(f.highlight(), 1);
        EXPECT_EQ(
            evaluate(f.page, "document.getElementById('p').innerHTML"), c.paragraph.toStdString())
            << c.emulation;
        // The inserted title element sits in the body, after the head's title, so document.title
        // stays "One" in both cases.
        EXPECT_EQ(evaluate(f.page, "document.title"), "One");
    }
}

// Two cases that must wrap nothing. First, a page whose address is a file URL, even with a link
// attribute set. Second, an http page with no font, link or title attribute set at all.
TEST(IsbnHighlight, LeavesPagesAloneWithoutAnHttpAddressOrAttributes)
{
    TestServer server;
    server.page("/one.html", "<html><body><p id=\"p\">9780306406157.</p></body></html>");
    Fixture f;
    f.config.HighLight.ISBNLinkAttributes = "href=\"/s?%ISBN%\"";
    const QString html = "<html><body><p id=\"p\">9780306406157.</p></body></html>";
    // Connected before setHtml, so the load of the inline HTML is caught however fast it finishes.
    QSignalSpy loaded(f.page, &QWebEnginePage::loadFinished);
    f.page->setHtml(html, QUrl(QStringLiteral("file:///srv/one.html")));
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }));
    EXPECT_EQ(f.highlight(), 0);
    EXPECT_EQ(evaluate(f.page, "document.getElementById('p').innerHTML"), "9780306406157.");

    // Font and title attributes were never set in this test, so clearing the link attribute leaves
    // no attributes at all.
    f.config.HighLight.ISBNLinkAttributes.clear();
    ASSERT_TRUE(f.load(server.url("/one.html")));
    EXPECT_EQ(f.highlight(), 0);
    EXPECT_EQ(evaluate(f.page, "document.getElementById('p').innerHTML"), "9780306406157.");
}

// The page is deleted while the highlighter still waits for the engine. The run must still send
// busy off and give back the cursor.
TEST(IsbnHighlight, ThePageGoingAwayDuringARunEndsTheBusyState)
{
    TestServer server;
    server.page("/a.html", "<html><body><p id=\"p\">9780306406157.</p></body></html>");
    Fixture f;
    f.config.HighLight.ISBNFontAttributes = "color=\"red\"";
    ASSERT_TRUE(f.load(server.url("/a.html")));
    QSignalSpy busy(&f.highlighter, &IsbnHighlighter::busyChanged);
    // Gone right after the elements were asked for, before the engine can answer.
    QObject::connect(&f.highlighter, &IsbnHighlighter::busyChanged, [&f](bool on) {
        if (on)
            runSoon([&f] {
                delete f.page;
                f.page = nullptr;
            });
    });
    f.highlighter.HighlightIsbns(f.page);
    // Waiting for the second change, busy off, shows that the run ended without a page to answer
    // it.
    ASSERT_TRUE(waitUntil([&] { return busy.count() == 2; }));
    EXPECT_FALSE(busy.at(1).at(0).toBool());
    // No override cursor may remain once busy is off.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Shows a highlighted page, checks that the highlight is painted and keeps the picture as an
// artifact of the build: <build>/tests/ui/artifacts/isbn-highlight.png.
TEST(IsbnHighlight, HighlightIsPainted)
{
    // Shows the page in a real view so the background from the font attribute is painted and can
    // be measured in a screenshot.
    TestServer server;
    server.page("/shelf.html",
        "<html><head><title>Shelf</title></head><body style=\"font: 20px sans-serif\">"
        "<h3>Shelf</h3><p>Book one, ISBN 0-306-40615-2; book two, 978-0-306-40615-7.</p>"
        "<p>Not a book number: 0-306-40615-3, nor 0306406152.</p>"
        "<p>A bar code: 4006381333931.</p></body></html>");
    Fixture f;
    f.config.HighLight.ISBNFontAttributes = "style=\"background-color: #ffff00\"";
    f.config.HighLight.ISBNLinkAttributes = "href=\"/find?isbn=%ISBN%\"";
    QWebEngineView view;
    view.setPage(f.page);
    view.resize(720, 240);
    view.show();
    ASSERT_TRUE(f.load(server.url("/shelf.html")));
    // Checks the run's count before any pixel is measured.
    EXPECT_EQ(f.highlight(), 3);

    // Counts only exact pure-yellow pixels, the colour set as #ffff00 in the font attribute;
    // blended edge pixels do not count.
    auto yellowPixels = [](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == qRgb(255, 255, 0))
                    ++count;
        return count;
    };
    QImage shot;
    // Painting happens after the run finishes, so the view is grabbed again until more than 500
    // yellow pixels show up.
    EXPECT_TRUE(waitUntil([&] {
        // Converted to RGB32 so that pixel() returns opaque values that can be compared with qRgb.
        shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        return yellowPixels(shot) > 500;
    }));
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/isbn-highlight.png")));
    // The view is destroyed before the fixture. Detaching the page here leaves it to be deleted
    // only by the fixture's destructor.
    view.setPage(nullptr);
}

} // namespace
