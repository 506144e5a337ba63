// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/PdfViewer.h"

#include "config/Configuration.h"
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel {
namespace {

using Words = std::vector<std::string>;

// Each case fills the %1 markers of the argument text with the file name and expects the name to
// stay a single word, whatever blanks, quotes or markers it carries itself.
TEST(PdfViewerCommand, TheFileIsAlwaysOneArgument)
{
    struct Case {
        const char *name;
        std::string arguments;
        std::string file;
        Words expected;
    };
    // NameWithTheMarker expects %1 inside the file name to survive as text, so the substituted
    // name is not scanned for markers again; NoArguments expects an empty vector, not one empty
    // word.
    const Case cases[] = {
        { "Plain", "/s %1", "/tmp/a.pdf", { "/s", "/tmp/a.pdf" } },
        { "QuotedMarkerWithBlanks", "\"%1\" --fit", "/tmp/a b.pdf", { "/tmp/a b.pdf", "--fit" } },
        { "InsideAWord", "--file=%1", "/tmp/x y.pdf", { "--file=/tmp/x y.pdf" } },
        { "TwoMarkers", "%1 %1", "/t.pdf", { "/t.pdf", "/t.pdf" } },
        { "NoMarkerNoFile", "--blank", "/tmp/a.pdf", { "--blank" } },
        { "NoArguments", "", "/tmp/a.pdf", {} },
        // A name made to look like more arguments stays what it is.
        { "NameWithQuotesAndBlanks", "\"%1\"", "/tmp/a\" --print-to \"lp.pdf",
            { "/tmp/a\" --print-to \"lp.pdf" } },
        { "NameWithTheMarker", "%1", "/tmp/%1.pdf", { "/tmp/%1.pdf" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CZELConfiguration config;
        // The blank in the program path makes the round trip below check that the program is
        // quoted as one word.
        config.PDFViewer.PDFViewerPath = "/opt/viewer/bin/view pdf";
        config.PDFViewer.PDFViewerArguments = c.arguments;
        const auto command = PdfViewerCommandFor(config, c.file);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->Arguments, c.expected);
        EXPECT_EQ(command->QuotedFile, "\"" + c.file + "\"");
        // The launch joins the words into one command line and splits it again: the vector
        // must come back unchanged, the program as the first word.
        Words split = platform::splitCommandLine(
            "\"" + command->Program + "\" " + platform::joinCommandLine(command->Arguments));
        // The split result starts with the program, so the expected words are the program followed
        // by the case's arguments.
        Words expected { command->Program };
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(split, expected);
    }
}

// A default configuration has no program path and gives no command, and so does an empty file
// name; ShowModal=false and ShowMaximized=true come out as WaitForExit false and Maximized true.
TEST(PdfViewerCommand, NoProgramNoCommandAndTheWaitKeys)
{
    CZELConfiguration config;
    EXPECT_FALSE(PdfViewerCommandFor(config, "/tmp/a.pdf"));
    config.PDFViewer.PDFViewerPath = "viewer";
    EXPECT_FALSE(PdfViewerCommandFor(config, ""));
    config.PDFViewer.ShowModal = false;
    config.PDFViewer.ShowMaximized = true;
    const auto command = PdfViewerCommandFor(config, "/tmp/a.pdf");
    ASSERT_TRUE(command);
    EXPECT_FALSE(command->WaitForExit);
    EXPECT_TRUE(command->Maximized);
    EXPECT_EQ(PdfViewerStartError(config), "ERROR Starting PDF Viewer:\n viewer");
}

} // namespace
} // namespace zel
