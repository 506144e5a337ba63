// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/PrintChecks.h"

#include "RecordingHistorySink.h"
#include "access/FilterList.h"
#include "config/Configuration.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zel {
namespace {

// A printer list that lets the intranet print and nothing else.
constexpr std::string_view kPrinterList = "+intranet.example\n"
                                          "-all\n";

// Expected sources are nullopt when nothing is shown. An empty refusal string means printing is
// refused without a message page.
struct PrintCheckCase {
    const char *name;
    bool checkPrinterAccess;
    const char *printerFile;
    const char *message;
    bool showPrintingDialog;
    const char *address;
    std::optional<std::string> refusal;
    std::optional<std::string> notice;
};

class PrintCheckTest : public testing::TestWithParam<PrintCheckCase> { };

// The store holds one compiled printer list that allows intranet.example and refuses everything
// else. The history sink is shared by the file access and both checks.
TEST_P(PrintCheckTest, DecidesRefusalAndNotice)
{
    const PrintCheckCase &c = GetParam();
    CZELConfiguration config;
    config.Printer.CheckPrinterAccess = c.checkPrinterAccess;
    config.Printer.CheckPrinterFile = c.printerFile;
    config.Printer.CheckPrinterMessage = c.message;
    config.Printer.ShowPrintingDialog = c.showPrintingDialog;
    config.Printer.PrintingMessageFile = "/etc/zel/printing.html";
    auto store = std::make_shared<FilterListStore>();
    store->lists[PrinterList] = CompiledFilterList::fromText(PrinterList, kPrinterList);
    config.FilterLists = store;
    test::RecordingHistorySink history(config);
    const CFileAccess files(config, &history);

    const PrintCheck check = CheckPrintRequest({ config, files, &history }, c.address);
    EXPECT_EQ(check.RefusalSource, c.refusal);
    EXPECT_EQ(check.NoticeSource, c.notice);
    // A refusal source is present exactly when the list does not allow the address.
    EXPECT_EQ(PrinterListAllows({ config, files, &history }, c.address), !c.refusal.has_value());
}

// Two "[URL]" placeholders show that every occurrence is replaced, not only the first.
const char *const kMessage = "/etc/zel/noprint.html?page=[URL]&again=[URL]";

// With the check on, "games.example" falls to "-all" and is refused. Each placeholder gets the
// address percent-encoded (':' as %3A, '/' as %2F, '?' as %3F, '=' as %3D, '&' as %26), so the
// address's own '&' cannot split the message's query. A refusal suppresses the notice even with
// ShowPrintingDialog set. An empty CheckPrinterFile skips the list, although the store holds one
// that would refuse.
INSTANTIATE_TEST_SUITE_P(PrintOperation, PrintCheckTest,
    testing::Values(PrintCheckCase { "NoCheckPrintsAnything", false, "printers.txt", kMessage,
                        false, "https://games.example/", std::nullopt, std::nullopt },
        PrintCheckCase { "ListAllows", true, "printers.txt", kMessage, false,
            "https://intranet.example/form", std::nullopt, std::nullopt },
        // Every "[URL]" is replaced, encoded so that the address stays one value.
        PrintCheckCase { "ListRefusesWithTheMessage", true, "printers.txt", kMessage, true,
            "https://games.example/a?b=c&d",
            std::string("/etc/zel/noprint.html?page=https%3A%2F%2Fgames.example%2Fa%3Fb%3Dc%26d"
                        "&again=https%3A%2F%2Fgames.example%2Fa%3Fb%3Dc%26d"),
            std::nullopt },
        PrintCheckCase { "RefusalWithoutMessageHasAnEmptySource", true, "printers.txt", "", false,
            "https://games.example/", std::string(), std::nullopt },
        // No list configured: the check sees nothing to refuse.
        PrintCheckCase { "EmptyPrinterFileAllows", true, "", kMessage, false,
            "https://games.example/", std::nullopt, std::nullopt },
        PrintCheckCase { "NoticeAfterAllowedList", true, "printers.txt", kMessage, true,
            "https://intranet.example/", std::nullopt, std::string("/etc/zel/printing.html") },
        PrintCheckCase { "NoticeWithoutList", false, "", kMessage, true, "JavaScript", std::nullopt,
            std::string("/etc/zel/printing.html") }),
    [](const testing::TestParamInfo<PrintCheckCase> &info) { return info.param.name; });

// The second flag follows ShowPrintButtonDialog. The first, which ChooseIEPrintCommand turns into
// a preview, stays false for a print command.
TEST(PrintOperation, CallersAskWithTheirFlagsAndAddress)
{
    CZELConfiguration config;
    EXPECT_EQ(PrintCommandRequest(config, "https://a.example/"),
        (PrintRequest { false, false, "https://a.example/" }));
    config.Printer.ShowPrintButtonDialog = true;
    EXPECT_EQ(PrintCommandRequest(config, "https://a.example/"),
        (PrintRequest { false, true, "https://a.example/" }));
    // The page command: no dialogs and "JavaScript" in the history instead of an address.
    EXPECT_EQ(PageCommandPrintRequest(), (PrintRequest { false, false, "JavaScript" }));
}

// forcePreview sets ForcePrintPreview; expected holds the command, its prompt option and the
// address to log.
struct IECase {
    const char *name;
    bool forcePreview;
    PrintRequest request;
    IEPrintCommand expected;
};

class IEPrintCommandTest : public testing::TestWithParam<IECase> { };

TEST_P(IEPrintCommandTest, ChoosesCommandOptionAndLoggedAddress)
{
    CZELConfiguration config;
    config.Printer.ForcePrintPreview = GetParam().forcePreview;
    EXPECT_EQ(ChooseIEPrintCommand(config, GetParam().request), GetParam().expected);
}

using C = IEPrintCommand;
INSTANTIATE_TEST_SUITE_P(PrintOperation, IEPrintCommandTest,
    testing::Values(IECase { "PrintWithDialog", false, { false, true, "HTTP://A.example/X" },
                        { C::Print, C::OptionPromptUser, "HTTP://A.example/X" } },
        IECase { "PrintWithoutDialog", false, { false, false, "JavaScript" },
            { C::Print, C::OptionDontPromptUser, "JavaScript" } },
        IECase { "PreviewAsked", false, { true, true, "HTTP://A.example/X" },
            { C::PrintPreview, C::OptionDefault, "http://a.example/x" } },
        IECase { "ForcedPreview", true, { false, false, "https://a.example/page.html" },
            { C::PrintPreview, C::OptionDefault, "https://a.example/page.html" } },
        // A document has no preview: printed with the dialog, whatever the request said.
        IECase { "ForcedPreviewOfPdfPrints", true, { false, false, "https://a.example/R.PDF" },
            { C::Print, C::OptionPromptUser, "https://a.example/r.pdf" } },
        IECase { "PreviewOfDocPrints", false, { true, true, "https://a.example/letter.doc" },
            { C::Print, C::OptionPromptUser, "https://a.example/letter.doc" } },
        IECase { "ShortAddress", true, { false, false, "pdf" },
            { C::PrintPreview, C::OptionDefault, "pdf" } }),
    [](const testing::TestParamInfo<IECase> &info) { return info.param.name; });

// Exactly one '/' separates CachePath from "preview.pdf", whether or not the path already ends in
// one.
TEST(PrintOperation, PreviewFileInTheCacheFolder)
{
    CZELConfiguration config;
    config.CachePath = "/var/cache/zel";
    EXPECT_EQ(PreviewFilePath(config), "/var/cache/zel/preview.pdf");
    config.CachePath = "/var/cache/zel/";
    EXPECT_EQ(PreviewFilePath(config), "/var/cache/zel/preview.pdf");
}

} // namespace
} // namespace zel
