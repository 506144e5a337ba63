// SPDX-License-Identifier: GPL-3.0-or-later
// Page scripts: the file format, the file names of [PageScripts], the loading with its error
// rule, which records run for a page, and how a text to type becomes key strokes.
#include "ConfigTestSupport.h"

#include "config/PageScripts.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

using test::ConfigWorld;

// name labels a failing row. An empty expected value means parseScriptFile rejects the text.
struct ParseCase {
    const char *name;
    std::string text;
    std::optional<ScriptFile> expected;
};

TEST(PageScripts, FileFormat)
{
    // The first three lines give address, delay and kind. Every later line goes into the body with
    // LF appended, so an unterminated "last" gains "\n". CRLF ends lose their CR, while a CR
    // inside a line stays. A leading UTF-8 byte order mark is dropped. Only a wholly empty text is
    // rejected: a lone "\n" still gives a record with all fields empty.
    const ParseCase cases[] = {
        { "empty file", "", std::nullopt },
        { "only the address", "http://a/", ScriptFile { "http://a/", "", "", "" } },
        { "empty first line", "\n", ScriptFile { "", "", "", "" } },
        { "no body", "http://a/\n500\nJavaScript\n",
            ScriptFile { "http://a/", "500", "JavaScript", "" } },
        { "body lines each end in LF", "http://a/\n0\nTextOut\nuser\tpass\n\nlast",
            ScriptFile { "http://a/", "0", "TextOut", "user\tpass\n\nlast\n" } },
        { "CRLF line ends", "http://a/\r\n10\r\nJavaScript\r\nx=1;\r\ny=2;\r\n",
            ScriptFile { "http://a/", "10", "JavaScript", "x=1;\ny=2;\n" } },
        { "a lone CR stays", "http://a/\n0\nTextOut\na\rb\n",
            ScriptFile { "http://a/", "0", "TextOut", "a\rb\n" } },
        { "byte order mark", "\xEF\xBB\xBFhttp://a/\n0\nTextOut\n",
            ScriptFile { "http://a/", "0", "TextOut", "" } },
    };
    for (const ParseCase &c : cases)
        EXPECT_EQ(parseScriptFile(c.text), c.expected) << c.name;
}

TEST(PageScripts, FileNamesOfTheSection)
{
    // The folder ends in "/", so appending a bare name gives a full path.
    const std::string app = "/opt/zel/";
    // The name is the text after the first "=", or the whole line if there is none. Backslashes
    // become slashes, and each ".\" becomes the program folder. A name with no folder part gets
    // the folder in front, while other names, absolute or relative, are kept as they are.
    const std::pair<const char *, const char *> cases[] = {
        { "login=login.txt", "/opt/zel/login.txt" },
        { "a=.\\scripts\\login.txt", "/opt/zel/scripts/login.txt" },
        { "a=scripts\\.\\login.txt",
            "scripts//opt/zel/login.txt" }, // every ".\", not only a leading one
        { "a=/srv/login.txt", "/srv/login.txt" },
        { "a=scripts/login.txt", "scripts/login.txt" },
        { "a=./login.txt", "./login.txt" }, // only ".\" stands for the program folder
        { "a=b=c.txt", "/opt/zel/b=c.txt" }, // the text after the first "="
        { "bare.txt", "/opt/zel/bare.txt" },
        { "a=", "/opt/zel/" },
    };
    for (const auto &[line, expected] : cases)
        EXPECT_EQ(scriptFilePath(line, app), expected) << line;
}

TEST(PageScripts, RecordsForALoadedPage)
{
    // The address matches case-insensitively but otherwise exactly, so trailing slashes and
    // queries miss. The kind is matched case-insensitively, and "Text" is no kind, so that record
    // is dropped. The delay is read as a leading decimal: "x" gives 0, " 40ms" gives 40, and
    // negative "-5" gives 0. Runs come out in list order.
    const std::vector<ScriptFile> scripts = {
        { "http://Host/Login", "250", "javascript", "a();\n" },
        { "http://host/login/", "0", "JavaScript", "slash();\n" },
        { "http://host/login", "x", "TEXTOUT", "typed\n" },
        { "http://host/login", "100", "Text", "nothing\n" },
        { "http://host/login", " 40ms", "JavaScript", "b();\n" },
        { "http://host/login", "-5", "JavaScript", "c();\n" },
        { "http://other/", "0", "JavaScript", "other();\n" },
    };
    const std::vector<PageScriptRun> expected = {
        { PageScriptKind::JavaScript, 250, "a();\n" },
        { PageScriptKind::TextOut, 0, "typed\n" },
        { PageScriptKind::JavaScript, 40, "b();\n" },
        { PageScriptKind::JavaScript, 0, "c();\n" },
    };
    EXPECT_EQ(PageScriptsFor(scripts, "http://host/login"), expected);
    EXPECT_TRUE(PageScriptsFor(scripts, "http://host/login?x").empty());
    EXPECT_TRUE(PageScriptsFor({}, "http://host/login").empty());
}

// Unless told otherwise, a stroke is an unshifted Character key.
KeyStroke stroke(char32_t c, bool shift = false, TypedKey key = TypedKey::Character)
{
    return KeyStroke { key, c, shift };
}

TEST(PageScripts, KeyStrokesOfTheUsLayout)
{
    // Letters, digits and US punctuation become Character strokes, with Shift where the US layout
    // needs it. Tab, LF, CR, Backspace and Escape become their own keys. Other control bytes give
    // nothing. Characters not on the layout are sent as their code point. Bytes that are not valid
    // UTF-8 are skipped, so "\xC3(" still yields a shifted "(".
    const std::pair<std::string, std::vector<KeyStroke>> cases[] = {
        { "aZ9", { stroke('a'), stroke('Z', true), stroke('9') } },
        { "!@#$%^&*()_+", {} }, // filled below: every one with Shift
        { "`-=[]\\;',./ ", {} }, // every one without
        { "~{}|:\"<>?", {} },
        { "u\tp\n",
            { stroke('u'), stroke('\t', false, TypedKey::Tab), stroke('p'),
                stroke('\n', false, TypedKey::Return) } },
        { "\r\b\x1b",
            { stroke('\r', false, TypedKey::Return), stroke('\b', false, TypedKey::Backspace),
                stroke(0x1B, false, TypedKey::Escape) } },
        { std::string("a\x01\x7f"
                      "b",
              4),
            { stroke('a'), stroke('b') } }, // no key for these
        { "\xC3\xA9\xE2\x82\xAC", { stroke(0xE9), stroke(0x20AC) } }, // not on the layout: as text
        { "a\xFF\xC3(b", { stroke('a'), stroke('(', true), stroke('b') } }, // invalid bytes skipped
    };
    for (const auto &[text, given] : cases) {
        std::vector<KeyStroke> expected = given;
        // An empty list marks a row whose strokes are built from its own characters. The rows
        // starting with '!' or '~' are the all-Shift ones.
        if (expected.empty()) {
            const bool shift = text.front() == '!' || text.front() == '~';
            for (char c : text)
                expected.push_back(stroke(static_cast<unsigned char>(c), shift));
        }
        EXPECT_EQ(keyStrokesFor(text), expected) << text;
    }
}

class LoadPageScriptsTest : public ::testing::Test {
protected:
    // Every message box is recorded in boxes and answered with Ok, so no dialog blocks the test.
    // TearDown puts the previous presenter back for later tests.
    void SetUp() override
    {
        m_previous = platform::setMessagePresenter(
            [this](const std::string &text, platform::MessageIcon, platform::MessageButtons) {
                boxes.push_back(text);
                return platform::MessageResult::Ok;
            });
    }
    void TearDown() override { platform::setMessagePresenter(m_previous); }

    ConfigWorld world;
    std::vector<std::string> boxes;

private:
    platform::MessagePresenter m_previous;
};

TEST_F(LoadPageScriptsTest, LoadsInSectionOrderAndStopsAtAFileThatCannotBeRead)
{
    world.dir.write("app/one.txt", "http://a/\n0\nJavaScript\none();\n");
    world.dir.write("app/empty.txt", "");
    world.dir.write("app/three.txt", "http://c/\n0\nTextOut\nthree\n");
    // The files are loaded in section order. empty.txt parses to nothing and is skipped silently.
    // missing.txt stops the load, so three.txt after it is never read.
    CZELConfiguration config = world.read("[PageScripts]\nx=one.txt\ny=empty.txt\nz=missing.txt\n"
                                          "w=three.txt\n");
    // This stale entry must be gone afterwards, which shows that loading replaces the list rather
    // than appending to it.
    config.PageScripts.push_back({ "http://stale/", "", "", "" });

    EXPECT_FALSE(config.LoadPageScripts());
    ASSERT_EQ(config.PageScripts.size(), 1u);
    EXPECT_EQ(config.PageScripts[0].PageAddress, "http://a/");
    ASSERT_EQ(boxes.size(), 1u);
    // The single message names the full path, with the program folder in front.
    EXPECT_NE(boxes[0].find(world.appFolder + "missing.txt"), std::string::npos) << boxes[0];

    // A re-read of the INI keeps the scripts of start-up.
    world.writeIni("[PageScripts]\nw=three.txt\n");
    // ReadINI leaves PageScripts alone. Only the next LoadPageScripts replaces them, and since it
    // succeeds it shows no new box.
    config.ReadINI();
    EXPECT_EQ(config.PageScripts.size(), 1u);
    EXPECT_TRUE(config.LoadPageScripts());
    ASSERT_EQ(config.PageScripts.size(), 1u);
    EXPECT_EQ(config.PageScripts[0].PageAddress, "http://c/");
    EXPECT_EQ(boxes.size(), 1u);
}

} // namespace
} // namespace zel
