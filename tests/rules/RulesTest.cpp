// SPDX-License-Identifier: GPL-3.0-or-later
// Decisions of the browser windows that need no window: tab rules, captions, the window
// policy, the key table, alert and certificate texts, clearing the cache folder.
#include "config/Configuration.h"
#include "platform/SessionEnd.h"
#include "rules/Commands.h"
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
    int expected; // CommandId, 0 for none
};

class KeyTable : public ::testing::TestWithParam<KeyCase> { };

TEST_P(KeyTable, Maps)
{
    EXPECT_EQ(keyCommandFor(GetParam().key, GetParam().modifiers, KeySource::ChromiumPage,
                  GetParam().multithreaded),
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
        KeyCase { Key::F5, kNone, false, CommandId::Refresh },
        KeyCase { Key::F5, kCtrlShift, true, CommandId::Refresh },
        KeyCase { Key::Left, kAlt, false, CommandId::Back },
        KeyCase { Key::Backspace, kAlt, true, CommandId::Back },
        KeyCase { Key::Right, kAlt, false, CommandId::Forward },
        KeyCase { Key::Home, kAlt, false, CommandId::Home },
        KeyCase { Key::F4, kAlt, false, CommandId::CloseWindow },
        // The Alt keys with another modifier are not ours.
        KeyCase { Key::Left, kCtrlAlt, true, 0 }, KeyCase { Key::Left, kAltShift, true, 0 },
        KeyCase { Key::Home, kCtrlAlt, false, 0 }, KeyCase { Key::F4, kCtrlAlt, false, 0 },
        KeyCase { Key::F4, kAltShift, true, 0 },
        // Ctrl+Alt+F4 is the Ctrl key F4 in the multi-threaded loop, never a close.
        KeyCase { Key::F4, kCtrlAlt, true, CommandId::AlternateOverrides },
        // With the multi-threaded loop from the page's own table; without it the window's
        // accelerator table takes them (exact modifiers).
        KeyCase { Key::F11, kNone, true, CommandId::TheaterMode },
        KeyCase { Key::F11, kNone, false, CommandId::TheaterMode },
        KeyCase { Key::F11, kCtrl, true, CommandId::TheaterMode },
        KeyCase { Key::F11, kCtrl, false, 0 },
        KeyCase { Key::Insert, kAll, true, CommandId::Overrides },
        KeyCase { Key::Insert, kAll, false, CommandId::Overrides },
        KeyCase { Key::Insert, kCtrlAlt, true, 0 },
        KeyCase { Key::T, kCtrl, true, CommandId::NewTab },
        KeyCase { Key::T, kCtrl, false, CommandId::NewTab }, KeyCase { Key::T, kCtrlAlt, false, 0 },
        // Ctrl+W is the window's accelerator, not a key of the page's own table.
        KeyCase { Key::W, kCtrl, true, 0 }, KeyCase { Key::W, kCtrl, false, CommandId::CloseTab },
        KeyCase { Key::Digit0, kCtrl, true, CommandId::ZoomNormal },
        KeyCase { Key::Plus, kCtrlShift, true, CommandId::ZoomIn },
        KeyCase { Key::Equal, kCtrl, true, CommandId::ZoomIn },
        KeyCase { Key::Minus, kCtrl, true, CommandId::ZoomOut },
        KeyCase { Key::L, kCtrl, true, CommandId::Open },
        KeyCase { Key::O, kCtrl, true, CommandId::Open },
        KeyCase { Key::F4, kCtrl, true, CommandId::AlternateOverrides },
        // An Alt key that is not in the first group falls through to the Ctrl group.
        KeyCase { Key::N, kCtrlAlt, true, CommandId::NewWindow },
        // Plain typing is the page's.
        KeyCase { Key::T, kNone, true, 0 }, KeyCase { Key::T, kShift, true, 0 },
        KeyCase { Key::Other, kCtrl, true, 0 }, KeyCase { Key::Left, kNone, true, 0 }));

struct IEKeyCase {
    Key key;
    KeyModifiers modifiers;
    int expected;
};

class IEPageKeys : public ::testing::TestWithParam<IEKeyCase> { };

// A page of an IE tab: the control's own keys, then the window's accelerator table, whatever
// the message loop (it is the Chromium engine's).
TEST_P(IEPageKeys, ControlKeysThenAccelerators)
{
    for (bool threaded : { false, true })
        EXPECT_EQ(keyCommandFor(GetParam().key, GetParam().modifiers, KeySource::IEPage, threaded),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, IEPageKeys,
    ::testing::Values(IEKeyCase { Key::F5, kNone, CommandId::Refresh },
        IEKeyCase { Key::F5, kCtrl, CommandId::Refresh },
        IEKeyCase { Key::Left, kAlt, CommandId::Back },
        IEKeyCase { Key::Backspace, kAlt, CommandId::Back },
        IEKeyCase { Key::Right, kAlt, CommandId::Forward },
        IEKeyCase { Key::Home, kAlt, CommandId::Home },
        IEKeyCase { Key::P, kCtrl, CommandId::Print },
        IEKeyCase { Key::W, kCtrl, CommandId::CloseTab },
        IEKeyCase { Key::F, kCtrl, CommandId::Find }, IEKeyCase { Key::S, kCtrl, CommandId::Save },
        IEKeyCase { Key::I, kCtrl, CommandId::NewIETab },
        IEKeyCase { Key::T, kCtrl, CommandId::NewTab },
        IEKeyCase { Key::Insert, kAll, CommandId::Overrides },
        IEKeyCase { Key::F11, kNone, CommandId::TheaterMode },
        // Exact modifiers, as in the window.
        IEKeyCase { Key::T, kCtrlAlt, 0 }, IEKeyCase { Key::F4, kAlt, 0 },
        IEKeyCase { Key::T, kNone, 0 }, IEKeyCase { Key::Left, kNone, 0 }));

TEST(KeyBindings, EveryRowNamesACommandAndAPlace)
{
    for (const KeyBinding &row : keyBindings()) {
        EXPECT_NE(row.command, 0);
        EXPECT_NE(row.scopes, 0u);
        EXPECT_NE(row.key, Key::Other);
    }
}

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
