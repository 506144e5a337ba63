// SPDX-License-Identifier: GPL-3.0-or-later
// Decisions of the browser windows that need no window: tab rules, captions, the window
// policy, the key table, alert and certificate texts, clearing the cache folder.
#include "config/Configuration.h"
#include "platform/SessionEnd.h"
#include "rules/ContextMenu.h"
#include "rules/FramePolicy.h"
#include "rules/KeyTable.h"
#include "rules/PageTexts.h"
#include "rules/TabRules.h"

#include <gtest/gtest.h>

#include "../config/ConfigTestSupport.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace zel;

TEST(TabColors, ParsesHexTriplesAndReadsMissingDigitsAsZero)
{
    EXPECT_EQ(
        parseTabColors("#FF0000,00ff00"), (std::vector<TabColor> { { 255, 0, 0 }, { 0, 255, 0 } }));
    EXPECT_EQ(parseTabColors("#12#34#56"), (std::vector<TabColor> { { 0x12, 0x34, 0x56 } }));
    EXPECT_EQ(parseTabColors("ABC"), (std::vector<TabColor> { { 0xAB, 0x0C, 0 } }));
    EXPECT_EQ(parseTabColors("zz1234"), (std::vector<TabColor> { { 0, 0x12, 0x34 } }));
    EXPECT_TRUE(parseTabColors("").empty());
    EXPECT_EQ(parseTabColors(",#0000FF,"), (std::vector<TabColor> { { 0, 0, 255 } }));
}

// One "pixel" per character keeps the padding arithmetic visible.
int charWidth(const std::string &text)
{
    return static_cast<int>(text.size());
}

TEST(TabLabels, ForcedLinesPaddingAndCut)
{
    const std::vector<std::string> forced { "a=Catalogue", "Second", "c=x=y" };
    // Forced labels by line, the text after the first "=", the whole line without one.
    EXPECT_EQ(tabLabel("Page", 0, forced, 0, 1024, charWidth), "Catalogue");
    EXPECT_EQ(tabLabel("Page", 1, forced, 0, 1024, charWidth), "Second");
    EXPECT_EQ(tabLabel("Page", 2, forced, 0, 1024, charWidth), "x=y");
    EXPECT_EQ(tabLabel("Page", 3, forced, 0, 1024, charWidth), "Page");
    // Blanks up to the tab width.
    EXPECT_EQ(tabLabel("Hello", 5, {}, 8, 1024, charWidth), "Hello   ");
    // The cut happens only because the title (5) is longer than TabLabelLength (3).
    EXPECT_EQ(tabLabel("Hello", 5, {}, 8, 3, charWidth), "Hel");
    // A short title is padded and not cut, even though the padded label is longer.
    EXPECT_EQ(tabLabel("Hi", 5, {}, 5, 3, charWidth), "Hi   ");
    // Characters, not bytes.
    EXPECT_EQ(tabLabel("\xC3\xA9t\xC3\xA9s", 0, {}, 0, 2, charWidth), "\xC3\xA9t");
}

struct CaptionCase {
    bool url;
    bool address;
    bool filterStatus;
    bool suspended;
    std::string expected;
};

class Captions : public ::testing::TestWithParam<CaptionCase> { };

TEST_P(Captions, Format)
{
    CZELConfiguration config;
    config.Browser.ShowURLInBrowserCaption = GetParam().url;
    config.Browser.ShowAddressInBrowserCaption = GetParam().address;
    config.Security.ShowFilterStatus = GetParam().filterStatus;
    config.Security.FilterOnText = "<Filter On>";
    config.Security.FilterOffText = "<Filter Off>";
    EXPECT_EQ(formatCaption(config, "Kiosk", "Page", "http://a/", GetParam().suspended),
        GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Captions,
    ::testing::Values(CaptionCase { true, false, false, false, "Page - Kiosk" },
        // The bare title even when the address is added.
        CaptionCase { false, true, false, false, "Kiosk - http://a/" },
        CaptionCase { true, true, true, false, "Page - Kiosk - http://a/ <Filter On>" },
        CaptionCase { false, false, true, true, "Kiosk <Filter Off>" }));

TEST(WindowTitle, StationMarkerIsReplacedEverywhere)
{
    CZELConfiguration config;
    config.Browser.Title = "Station %station% (%station%)";
    EXPECT_EQ(windowTitle(config, "PC07"), "Station PC07 (PC07)");
    EXPECT_EQ(windowTitle(config, ""), "Station  ()");
}

TEST(WindowPolicy, BrowserKeysShapeTheMainWindow)
{
    CZELConfiguration config;
    config.Browser.ShowTitleBar = true;
    FrameWindowPolicy expected;
    EXPECT_EQ(mainWindowPolicy(config), expected);

    config.Browser.KioskMode = true;
    config.Browser.DisableCloseButton = true;
    config.Browser.DisableMoveWindow = true;
    config.Browser.DisableResizeWindow = true;
    config.Browser.AlwaysOnTop = true;
    expected.kioskMode = true;
    expected.titleBar = false;
    expected.closeButton = false;
    expected.movable = false;
    expected.resizable = false;
    expected.alwaysOnTop = true;
    EXPECT_EQ(mainWindowPolicy(config), expected);
}

TEST(SecureAddress, HttpsInAnyCaseOnly)
{
    EXPECT_TRUE(isSecureAddress("HTTPS://example.org/"));
    EXPECT_TRUE(isSecureAddress("https://x"));
    EXPECT_FALSE(isSecureAddress("http://example.org/"));
    EXPECT_FALSE(isSecureAddress("about:blank"));
    EXPECT_FALSE(isSecureAddress("https:/"));
}

struct KeyCase {
    Key key;
    KeyModifiers modifiers;
    bool multithreaded;
    KeyCommand expected;
};

class KeyTable : public ::testing::TestWithParam<KeyCase> { };

TEST_P(KeyTable, Maps)
{
    EXPECT_EQ(keyCommandFor(GetParam().key, GetParam().modifiers, GetParam().multithreaded),
        GetParam().expected);
}

const KeyModifiers kNone {};
const KeyModifiers kCtrl { .Ctrl = true };
const KeyModifiers kAlt { .Alt = true };
const KeyModifiers kShift { .Shift = true };
const KeyModifiers kCtrlAlt { .Ctrl = true, .Alt = true };
const KeyModifiers kCtrlShift { .Ctrl = true, .Shift = true };
const KeyModifiers kAltShift { .Alt = true, .Shift = true };
const KeyModifiers kAll { .Ctrl = true, .Alt = true, .Shift = true };

INSTANTIATE_TEST_SUITE_P(Table, KeyTable,
    ::testing::Values(
        // Always, in both loop modes.
        KeyCase { Key::F5, kNone, false, KeyCommand::ReloadIgnoreCache },
        KeyCase { Key::F5, kCtrlShift, true, KeyCommand::ReloadIgnoreCache },
        KeyCase { Key::Left, kAlt, false, KeyCommand::Back },
        KeyCase { Key::Backspace, kAlt, true, KeyCommand::Back },
        KeyCase { Key::Right, kAlt, false, KeyCommand::Forward },
        KeyCase { Key::Home, kAlt, false, KeyCommand::Home },
        KeyCase { Key::F4, kAlt, false, KeyCommand::CloseWindow },
        // The Alt keys with another modifier are not ours.
        KeyCase { Key::Left, kCtrlAlt, true, KeyCommand::None },
        KeyCase { Key::Left, kAltShift, true, KeyCommand::None },
        KeyCase { Key::Home, kCtrlAlt, false, KeyCommand::None },
        KeyCase { Key::F4, kCtrlAlt, false, KeyCommand::None },
        KeyCase { Key::F4, kAltShift, true, KeyCommand::None },
        // Ctrl+Alt+F4 is the Ctrl key F4 in the multi-threaded loop, never a close.
        KeyCase { Key::F4, kCtrlAlt, true, KeyCommand::AlternateOverrides },
        // Only with the multi-threaded loop.
        KeyCase { Key::F11, kNone, true, KeyCommand::TheaterMode },
        KeyCase { Key::F11, kNone, false, KeyCommand::None },
        KeyCase { Key::Insert, kAll, true, KeyCommand::Overrides },
        KeyCase { Key::Insert, kAll, false, KeyCommand::None },
        KeyCase { Key::Insert, kCtrlAlt, true, KeyCommand::None },
        KeyCase { Key::T, kCtrl, true, KeyCommand::NewTab },
        KeyCase { Key::T, kCtrl, false, KeyCommand::None },
        KeyCase { Key::Digit0, kCtrl, true, KeyCommand::ZoomReset },
        KeyCase { Key::Plus, kCtrlShift, true, KeyCommand::ZoomIn },
        KeyCase { Key::Equal, kCtrl, true, KeyCommand::ZoomIn },
        KeyCase { Key::Minus, kCtrl, true, KeyCommand::ZoomOut },
        KeyCase { Key::L, kCtrl, true, KeyCommand::Open },
        KeyCase { Key::O, kCtrl, true, KeyCommand::Open },
        KeyCase { Key::F4, kCtrl, true, KeyCommand::AlternateOverrides },
        // An Alt key that is not in the first group falls through to the Ctrl group.
        KeyCase { Key::N, kCtrlAlt, true, KeyCommand::NewWindow },
        // Plain typing is the page's.
        KeyCase { Key::T, kNone, true, KeyCommand::None },
        KeyCase { Key::T, kShift, true, KeyCommand::None },
        KeyCase { Key::Other, kCtrl, true, KeyCommand::None },
        KeyCase { Key::Left, kNone, true, KeyCommand::None }));

TEST(AlertText, NamesTheHostOnly)
{
    EXPECT_EQ(alertText("HTTP://Www.Example.org:8080/a/b?c", "Hi"),
        "Message From: www.example.org\n\r\n\r\n\rHi");
    EXPECT_EQ(alertText("about:blank", "x"), "Message From: about:blank\n\r\n\r\n\rx");
    EXPECT_EQ(alertText("javascript:alert(1)/x", "x"),
        "Message From: javascript:alert(1)/x\n\r\n\r\n\rx");
    // No scheme: the text up to the first "/" and ":".
    EXPECT_EQ(alertText("host:1/p", "x"), "Message From: host\n\r\n\r\n\rx");
}

TEST(CertificateText, FileWithUrlMarkersElseTheBuiltInText)
{
    CZELConfiguration config;
    const std::string builtIn = certificateMessage(config, "https://bad/");
    EXPECT_EQ(builtIn.rfind("The site's security certificate is not trusted!\n\n You attempted "
                            "to reach \"https://bad/\"but the server",
                  0),
        0u);
    EXPECT_NE(builtIn.find("system.This may mean"), std::string::npos);

    test::TempDir dir;
    const std::string file = dir.write("cert.html", "<p>[URL] is bad; [URL]</p>");
    config.Files.CertificateBadFile = file;
    EXPECT_EQ(certificateMessage(config, "https://x/"), "<p>https://x/ is bad; https://x/</p>");
    // An unreadable file falls back to the built-in text.
    config.Files.CertificateBadFile = file + ".missing";
    EXPECT_EQ(certificateMessage(config, "https://bad/"), builtIn);
}

CZELConfiguration contextMenuLabels()
{
    CZELConfiguration config;
    auto &m = config.ContextMenu;
    m.Spelling = "No Suggestions";
    m.Back = "Back";
    m.Forward = "Forward";
    m.SaveTarget = "Save Target";
    m.SavePicture = "Save Picture";
    m.Cut = "Cut";
    m.Copy = "Copy";
    m.Paste = "Paste";
    m.Search = "Search For:";
    m.Print = "Print";
    m.Refresh = "Refresh";
    m.Separator0 = m.Separator1 = m.Separator2 = m.Separator3 = m.Separator5 = true;
    return config;
}

std::vector<int> commands(const std::vector<ContextMenuItem> &items)
{
    std::vector<int> ids;
    for (const ContextMenuItem &item : items)
        ids.push_back(item.command);
    return ids;
}

TEST(CustomContextMenu, OrderLabelsAndStates)
{
    CZELConfiguration config = contextMenuLabels();
    ContextMenuContext context;
    context.canGoBack = true;
    context.canCopy = true;
    context.onLink = true;
    context.selectedText = "kiosk";
    const std::vector<ContextMenuItem> menu = customContextMenu(config, context);
    EXPECT_EQ(commands(menu),
        (std::vector<int> { MenuBack, MenuForward, 0, MenuSaveTarget, 0, MenuSavePicture, 0,
            MenuCut, MenuCopy, MenuPaste, MenuSearch, 0, MenuPrint, MenuReload, 0 }));
    EXPECT_TRUE(menu[0].enabled); // back
    EXPECT_FALSE(menu[1].enabled); // forward
    EXPECT_TRUE(menu[3].enabled); // save target: on a link
    EXPECT_FALSE(menu[5].enabled); // save picture: no media
    EXPECT_FALSE(menu[7].enabled); // cut
    EXPECT_TRUE(menu[8].enabled); // copy
    EXPECT_EQ(menu[10].label, "Search For: \"kiosk\"");

    // Spelling suggestions, at most five, come first; none gives the label's item.
    context.misspelled = true;
    context.suggestions = { "a", "b", "c", "d", "e", "f" };
    EXPECT_EQ(commands(customContextMenu(config, context)).front(), MenuSpellingFirst);
    EXPECT_EQ(commands(customContextMenu(config, context))[5], 0);
    context.suggestions.clear();
    EXPECT_EQ(commands(customContextMenu(config, context)).front(), MenuNoSuggestions);
    config.ContextMenu.Spelling.clear();
    EXPECT_EQ(commands(customContextMenu(config, context)).front(), MenuBack);
}

TEST(CustomContextMenu, EmptyLabelsAndNoSeparatorsGiveNoMenu)
{
    CZELConfiguration config; // every label empty, every separator off
    ContextMenuContext context;
    context.misspelled = true;
    context.selectedText = "x";
    EXPECT_TRUE(customContextMenu(config, context).empty());
}

TEST(ClearFolderContents, KeepsVisitedLinksAndTheFolder)
{
    namespace fs = std::filesystem;
    test::TempDir dir;
    const fs::path root = dir.path();
    fs::create_directories(root / "Cache" / "deep");
    fs::create_directories(root / "Default");
    std::ofstream(root / "Cookies") << "c";
    std::ofstream(root / "Cache" / "deep" / "data_1") << "d";
    std::ofstream(root / "Default" / "Visited Links") << "v";
    fs::create_directory_symlink(root / "Default", root / "link");

    ClearFolderContents(root.string());

    EXPECT_TRUE(fs::exists(root));
    EXPECT_FALSE(fs::exists(root / "Cookies"));
    EXPECT_FALSE(fs::exists(root / "Cache"));
    EXPECT_FALSE(fs::exists(root / "link"));
    EXPECT_TRUE(fs::exists(root / "Default" / "Visited Links"));
    // A missing folder is no error.
    ClearFolderContents((root / "none").string());
}

} // namespace
