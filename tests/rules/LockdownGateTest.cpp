// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/LockdownGate.h"

#include "config/Configuration.h"

#include <gtest/gtest.h>

#include <functional>

namespace zel {
namespace {

// One row of the open-gate table. configure adjusts the fixture's baseline configuration, request
// goes to decideOpen, and refusedBy is the key expected in the decision, with LockdownKey::None
// meaning the tab or window opens.
struct OpenCase {
    const char *name;
    std::function<void(CZELConfiguration &)> configure;
    OpenRequest request;
    LockdownKey refusedBy;
};

// The instantiation below passes a name generator, so each test is named after its row's name
// field.
class OpenGateTest : public testing::TestWithParam<OpenCase> { };

TEST_P(OpenGateTest, DecidesWhetherATabOrWindowOpens)
{
    const OpenCase &c = GetParam();
    CZELConfiguration config;
    // The baseline gives a tab limit of 0, a New Tab button name and a New Tab (IE) menu-item
    // name. Each row then differs from it by the keys its configure callback touches.
    config.Browser.MaxTabsPerWindow = 0;
    // Both names are filled because clearing either one refuses: NewTabWithoutButton expects
    // NewTabButton, and NewIETabWithoutMenuItem expects AppOpenIETab.
    config.Buttons.NewTab = "New Tab";
    config.MenuItems.AppOpenIETab = "New Tab (IE)";
    // The default rows pass nullptr, which leaves the std::function empty and false here, so the
    // baseline is used unchanged.
    if (c.configure)
        c.configure(config);
    // Only RefusedBy is compared; no other part of the decision is checked.
    EXPECT_EQ(decideOpen(config, c.request).RefusedBy, c.refusedBy);
}

// Plain helper functions shared by several rows; they convert to the std::function member like the
// lambdas do.
void disableNewTab(CZELConfiguration &c)
{
    c.Browser.DisableNewTab = true;
}
void disableNewWindow(CZELConfiguration &c)
{
    c.Browser.DisableNewWindow = true;
}
void twoTabs(CZELConfiguration &c)
{
    c.Browser.MaxTabsPerWindow = 2;
}

// The rows show that DisableNewTab refuses tabs asked for by a command or a page, but not
// ProgramTab, NewWindowCommand or ViewerWindow. They also show that MaxTabsPerWindow counts
// against PageTab and PageWindow requests but not NewTabCommand, even with 5 open.
INSTANTIATE_TEST_SUITE_P(Lockdown, OpenGateTest,
    testing::Values(
        OpenCase { "NewTabByDefault", nullptr, { OpenKind::NewTabCommand }, LockdownKey::None },
        OpenCase { "NewTabDisabled", disableNewTab, { OpenKind::NewTabCommand },
            LockdownKey::DisableNewTab },
        // Ctrl+I is a new tab like Ctrl+T, whichever engine shows the page.
        OpenCase { "NewIETabDisabled", disableNewTab, { OpenKind::NewIETabCommand },
            LockdownKey::DisableNewTab },
        OpenCase { "NewIETabByDefault", nullptr, { OpenKind::NewIETabCommand }, LockdownKey::None },
        OpenCase { "NewIETabWithoutMenuItem",
            [](CZELConfiguration &c) { c.MenuItems.AppOpenIETab.clear(); },
            { OpenKind::NewIETabCommand }, LockdownKey::AppOpenIETab },
        OpenCase { "NewTabWithoutButton", [](CZELConfiguration &c) { c.Buttons.NewTab.clear(); },
            { OpenKind::NewTabCommand }, LockdownKey::NewTabButton },
        // A tab that could not be closed again is not opened.
        OpenCase { "NewTabWithTabCloseDisabled",
            [](CZELConfiguration &c) { c.Browser.DisableTabClose = true; },
            { OpenKind::NewTabCommand }, LockdownKey::DisableTabClose },
        OpenCase {
            "PageTabDisabled", disableNewTab, { OpenKind::PageTab }, LockdownKey::DisableNewTab },
        OpenCase { "PageTabBelowLimit", twoTabs, { OpenKind::PageTab, 1 }, LockdownKey::None },
        OpenCase {
            "PageTabAtLimit", twoTabs, { OpenKind::PageTab, 2 }, LockdownKey::MaxTabsPerWindow },
        // The limit is the pages'; a person's own command is not counted against it.
        OpenCase {
            "NewTabCommandAtLimit", twoTabs, { OpenKind::NewTabCommand, 5 }, LockdownKey::None },
        OpenCase { "ProgramTabWithTabsDisabled", disableNewTab, { OpenKind::ProgramTab },
            LockdownKey::None },
        OpenCase { "NewWindowDisabled", disableNewWindow, { OpenKind::NewWindowCommand },
            LockdownKey::DisableNewWindow },
        OpenCase {
            "NewWindowByDefault", nullptr, { OpenKind::NewWindowCommand }, LockdownKey::None },
        OpenCase { "NewWindowWithTabsDisabled", disableNewTab, { OpenKind::NewWindowCommand },
            LockdownKey::None },
        OpenCase { "PageWindowDisabled", disableNewWindow, { OpenKind::PageWindow },
            LockdownKey::DisableNewWindow },
        OpenCase { "PageWindowAtLimit", twoTabs, { OpenKind::PageWindow, 1, 2 },
            LockdownKey::MaxTabsPerWindow },
        OpenCase { "ViewerWithEverythingDisabled",
            [](CZELConfiguration &c) {
                // Tabs and windows are both disabled, and the viewer window is still expected to
                // open.
                disableNewTab(c);
                disableNewWindow(c);
            },
            { OpenKind::ViewerWindow }, LockdownKey::None }),
    [](const testing::TestParamInfo<OpenCase> &info) { return info.param.name; });

// One row of the file-dialog table: the dialog kind, the three keys set on the configuration, and
// the key expected to refuse.
struct FileDialogCase {
    const char *name;
    FileDialogKind kind;
    bool checkPrinterAccess;
    const char *printerFile;
    bool disableFileOpen;
    LockdownKey refusedBy;
};

class FileDialogGateTest : public testing::TestWithParam<FileDialogCase> { };

TEST_P(FileDialogGateTest, OpensOnlyWhereNoKeyKeepsThePersonFromTheFolders)
{
    const FileDialogCase &c = GetParam();
    CZELConfiguration config;
    config.Printer.CheckPrinterAccess = c.checkPrinterAccess;
    config.Printer.CheckPrinterFile = c.printerFile;
    // The three keys are written straight from the row; every other setting keeps its default.
    config.Security.DisableFileOpen = c.disableFileOpen;
    EXPECT_EQ(decideFileDialog(config, c.kind).RefusedBy, c.refusedBy);
}

// Short names that keep each row below on as few lines as possible.
constexpr auto kPrint = FileDialogKind::PrintToFile;
constexpr auto kUpload = FileDialogKind::Upload;

// PrinterList refuses only when CheckPrinterAccess is set and the list file name is non-empty.
// When it meets DisableFileOpen (PrintBoth), DisableFileOpen is the key reported. Uploads ignore
// the printer keys.
INSTANTIATE_TEST_SUITE_P(Lockdown, FileDialogGateTest,
    testing::Values(
        FileDialogCase { "PrintNothingConfigured", kPrint, false, "", false, LockdownKey::None },
        // A list file without the check is no printer list.
        FileDialogCase {
            "PrintListFileWithoutCheck", kPrint, false, "printers.txt", false, LockdownKey::None },
        FileDialogCase { "PrintCheckWithoutListFile", kPrint, true, "", false, LockdownKey::None },
        FileDialogCase {
            "PrintPrinterList", kPrint, true, "printers.txt", false, LockdownKey::PrinterList },
        FileDialogCase {
            "PrintFileOpenDisabled", kPrint, false, "", true, LockdownKey::DisableFileOpen },
        FileDialogCase {
            "PrintBoth", kPrint, true, "printers.txt", true, LockdownKey::DisableFileOpen },
        FileDialogCase { "UploadByDefault", kUpload, false, "", false, LockdownKey::None },
        // A printer list is about printing only.
        FileDialogCase {
            "UploadWithPrinterList", kUpload, true, "printers.txt", false, LockdownKey::None },
        FileDialogCase {
            "UploadFileOpenDisabled", kUpload, false, "", true, LockdownKey::DisableFileOpen }),
    [](const testing::TestParamInfo<FileDialogCase> &info) { return info.param.name; });

// lockdownKeyName gives the bracketed section followed by the key name; for None it gives an empty
// string.
TEST(LockdownGate, NamesTheKeyThatRefused)
{
    EXPECT_EQ(lockdownKeyName(LockdownKey::DisableNewTab), "[Browser] DisableNewTab");
    EXPECT_EQ(lockdownKeyName(LockdownKey::DisableFileOpen), "[Security] DisableFileOpen");
    EXPECT_TRUE(lockdownKeyName(LockdownKey::None).empty());
}

} // namespace
} // namespace zel
