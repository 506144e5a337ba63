// SPDX-License-Identifier: GPL-3.0-or-later
// The command table, the menus and their pruning, the frame's accelerators, the enabling of
// Cut, Copy and Paste, and the favorites tree.
#include "config/Configuration.h"
#include "rules/CommandTable.h"
#include "rules/Favorites.h"

#include <gtest/gtest.h>

#include "../config/ConfigTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

namespace {

using namespace zel;

// "id" for a command, "-" for a separator, "[...]" for a popup.
std::string describe(const std::vector<MenuEntry> &menu)
{
    // Builds the compact form the tables below compare: entries joined by single spaces, each
    // popup described recursively inside brackets. An empty popup reads [], and the default menu
    // reads 32860 57607 57609 [32791 32792 32793] - - 32851.
    std::string out;
    for (const MenuEntry &entry : menu) {
        if (!out.empty())
            out += ' ';
        switch (entry.kind) {
        case MenuEntry::Kind::Command:
            out += std::to_string(entry.id);
            break;
        case MenuEntry::Kind::Separator:
            out += '-';
            break;
        case MenuEntry::Kind::Popup:
            out += '[' + describe(entry.children) + ']';
            break;
        }
    }
    return out;
}

// One pruning case: change edits the menu keys of a default configuration, expected is the
// describe() form of the result, and name becomes the test's name.
struct PruneCase {
    const char *name;
    std::function<void(MenuItemsKeys &)> change;
    const char *expected;
};

// A configuration with every key at its default.
CZELConfiguration defaults()
{
    // An empty file leaves every key at its default.
    test::ConfigWorld world;
    return world.read("");
}

class ApplicationMenuPruning : public ::testing::TestWithParam<PruneCase> { };

TEST_P(ApplicationMenuPruning, LeavesTheItemsTheKeysKeep)
{
    CZELConfiguration config = defaults();
    GetParam().change(config.MenuItems);
    EXPECT_EQ(describe(applicationMenu(config)), GetParam().expected);
}

// Adjacent separators are not merged: with Clear Cookies absent the defaults keep - -, and when
// every command key is emptied only the two separators are left.
INSTANTIATE_TEST_SUITE_P(Table, ApplicationMenuPruning,
    ::testing::Values(
        // Open and Clear Cookies are off by default; Properties never shows.
        PruneCase {
            "Defaults", [](MenuItemsKeys &) {}, "32860 57607 57609 [32791 32792 32793] - - 32851" },
        PruneCase { "ZoomKeyEmptyRemovesThePopup", [](MenuItemsKeys &k) { k.AppZoom.clear(); },
            "32860 57607 57609 - - 32851" },
        PruneCase { "ZoomIncreaseEmptyRemovesOnlyZoomIn",
            [](MenuItemsKeys &k) { k.AppZoomIncrease.clear(); },
            "32860 57607 57609 [32791 32793] - - 32851" },
        PruneCase { "AllZoomItemsEmptyLeaveAnEmptyPopup",
            [](MenuItemsKeys &k) {
                // Emptying all three zoom item keys still leaves the popup itself, just with no
                // children; only clearing AppZoom removes the popup.
                k.AppZoomIncrease.clear();
                k.AppZoomDecrease.clear();
                k.AppZoomNormal.clear();
            },
            "32860 57607 57609 [] - - 32851" },
        PruneCase { "NoSeparators",
            [](MenuItemsKeys &k) {
                // The separator keys are booleans, and turning both off drops the two separators
                // and nothing else.
                k.AppSeparator1 = false;
                k.AppSeparator2 = false;
            },
            "32860 57607 57609 [32791 32792 32793] 32851" },
        // Positions count in the unpruned menu: the second separator is the one after Clear
        // Cookies, the first the one after Zoom.
        PruneCase { "SecondSeparatorOff",
            [](MenuItemsKeys &k) {
                // Clear Cookies is switched on here so that 32868 shows where it stands: right
                // after the remaining first separator, with nothing after it but 32851.
                k.AppClearCookies = "x";
                k.AppSeparator2 = false;
            },
            "32860 57607 57609 [32791 32792 32793] - 32868 32851" },
        PruneCase { "FirstSeparatorOffAndNoZoom",
            [](MenuItemsKeys &k) {
                // With the zoom popup gone and the first separator off, 32868 follows 57609
                // directly and the second separator stays after it.
                k.AppClearCookies = "x";
                k.AppSeparator1 = false;
                k.AppZoom.clear();
            },
            "32860 57607 57609 32868 - 32851" },
        PruneCase { "EveryCommandKeyEmpty",
            [](MenuItemsKeys &k) {
                // These five keys cover every command in the default menu, the zoom popup
                // included, so only the separators remain.
                k.AppPrint.clear();
                k.AppPrintPreview.clear();
                k.AppPolicy.clear();
                k.AppOpenIETab.clear();
                k.AppZoom.clear();
            },
            "- -" },
        PruneCase { "OpenAndClearCookiesConfigured",
            [](MenuItemsKeys &k) {
                // Setting these two keys adds 57601 after the first item and 32868 between the two
                // separators.
                k.AppOpen = "Go somewhere";
                k.AppClearCookies = "Clear";
            },
            "32860 57601 57607 57609 [32791 32792 32793] - 32868 - 32851" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ApplicationMenu, KeysDecidePresenceButTheItemsKeepTheMenuTexts)
{
    CZELConfiguration config = defaults();
    config.MenuItems.AppOpen = "Go somewhere";
    // The key's own value, Go somewhere, only switches the item on; its text comes from the
    // command table, so index 1 still reads Open... with its shortcut. The 8 entries are the
    // default seven plus Open.
    const std::vector<MenuEntry> menu = applicationMenu(config);
    ASSERT_EQ(menu.size(), 8u);
    ASSERT_EQ(menu[1].id, CommandId::Open);
    EXPECT_EQ(menu[1].text, "Open...\tCtrl-O");
    EXPECT_EQ(menu[2].text, "Print...\tCtrl-P");
    // Once Open is in, the popup sits at index 4, and its three children carry their own texts.
    ASSERT_EQ(menu[4].kind, MenuEntry::Kind::Popup);
    EXPECT_EQ(menu[4].text, "Zoom");
    ASSERT_EQ(menu[4].children.size(), 3u);
    EXPECT_EQ(menu[4].children[2].text, "Zooms Out");
}

TEST(DropDownMenus, ZoomAndSiteLog)
{
    // The stand-alone zoom menu has the same three ids as the application menu's popup.
    EXPECT_EQ(describe(zoomMenu()), "32791 32792 32793");
    EXPECT_EQ(describe(siteLogMenu()), "32812 32811");
}

TEST(CommandTable, PromptAndTooltipSplitAtTheLineBreak)
{
    // Open's prompt and tooltip are the two halves of one text, split at its line break.
    EXPECT_EQ(commandPrompt(CommandId::Open), "Open an URL");
    EXPECT_EQ(commandTooltip(CommandId::Open), "Open");
    // About has a tooltip only; the override command has neither.
    EXPECT_EQ(commandPrompt(CommandId::About), "");
    EXPECT_EQ(commandTooltip(CommandId::About), "About");
    EXPECT_EQ(commandTooltip(CommandId::Overrides), "");
    // An id not in the table gives empty texts and a null lookup instead of failing.
    EXPECT_EQ(commandTooltip(12345), "");
    ASSERT_NE(findCommand(CommandId::NewTab), nullptr);
    EXPECT_EQ(findCommand(CommandId::NewTab)->menuText, "New &Tab\tCtrl+T");
    EXPECT_EQ(findCommand(12345), nullptr);
    // set::insert reports false for a repeated id, so any duplicate in the table fails with that
    // id printed.
    std::set<int> ids;
    for (const CommandInfo &command : commandTable())
        EXPECT_TRUE(ids.insert(command.id).second) << command.id;
}

// One accelerator row: a key, the exact modifier set, and the command expected, or 0 where no
// command may fire.
struct AcceleratorCase {
    Key key;
    KeyModifiers modifiers;
    int command;
};

class Accelerators : public ::testing::TestWithParam<AcceleratorCase> { };

// Each row is checked with threaded both false and true, so a key bound in one mode and not the
// other fails.
TEST_P(Accelerators, KeyAndExactModifiers)
{
    // The window's own controls get the accelerator table, whatever the message loop.
    for (bool threaded : { false, true })
        EXPECT_EQ(keyCommandFor(GetParam().key, GetParam().modifiers, KeySource::Window, threaded),
            GetParam().command);
}

// The fields are in ctrl, alt, shift order, as the names show: kCtrlShift is {true, false, true}.
constexpr KeyModifiers kNone {};
constexpr KeyModifiers kCtrl { true, false, false };
constexpr KeyModifiers kAlt { false, true, false };
constexpr KeyModifiers kCtrlShift { true, false, true };
constexpr KeyModifiers kCtrlAlt { true, true, false };
constexpr KeyModifiers kCtrlAltShift { true, true, true };

// Modifiers must match exactly, not merely include the binding's. Ctrl+Shift+T, Ctrl+Alt+Home and
// Ctrl+Alt+Insert give 0, although Ctrl+T, Alt+Home and Ctrl+Alt+Shift+Insert are bound. Equal and
// Plus both zoom in, and F5 has no binding here.
INSTANTIATE_TEST_SUITE_P(Table, Accelerators,
    ::testing::Values(AcceleratorCase { Key::L, kCtrl, CommandId::Open },
        AcceleratorCase { Key::O, kCtrl, CommandId::Open },
        AcceleratorCase { Key::T, kCtrl, CommandId::NewTab },
        AcceleratorCase { Key::T, kCtrlShift, 0 }, AcceleratorCase { Key::T, kNone, 0 },
        AcceleratorCase { Key::F, kCtrl, CommandId::Find },
        AcceleratorCase { Key::W, kCtrl, CommandId::CloseTab },
        AcceleratorCase { Key::C, kCtrl, CommandId::Copy },
        AcceleratorCase { Key::X, kCtrl, CommandId::Cut },
        AcceleratorCase { Key::V, kCtrl, CommandId::Paste },
        AcceleratorCase { Key::Z, kCtrl, CommandId::Undo },
        AcceleratorCase { Key::M, kCtrl, CommandId::MarkSite },
        AcceleratorCase { Key::E, kCtrl, CommandId::GoToJotter },
        AcceleratorCase { Key::I, kCtrl, CommandId::NewIETab },
        AcceleratorCase { Key::N, kCtrl, CommandId::NewWindow },
        AcceleratorCase { Key::P, kCtrl, CommandId::Print },
        AcceleratorCase { Key::S, kCtrl, CommandId::Save },
        AcceleratorCase { Key::D, kAlt, CommandId::FocusAddress },
        AcceleratorCase { Key::D, kCtrl, 0 },
        AcceleratorCase { Key::F4, kCtrl, CommandId::AlternateOverrides },
        AcceleratorCase { Key::F4, kAlt, 0 },
        AcceleratorCase { Key::Insert, kCtrlAltShift, CommandId::Overrides },
        AcceleratorCase { Key::Insert, kCtrlAlt, 0 },
        AcceleratorCase { Key::F11, kNone, CommandId::TheaterMode },
        AcceleratorCase { Key::F11, kCtrl, 0 },
        AcceleratorCase { Key::Equal, kCtrl, CommandId::ZoomIn },
        AcceleratorCase { Key::Plus, kCtrl, CommandId::ZoomIn },
        AcceleratorCase { Key::Minus, kCtrl, CommandId::ZoomOut },
        AcceleratorCase { Key::Digit0, kCtrl, CommandId::ZoomNormal },
        AcceleratorCase { Key::Home, kAlt, CommandId::Home },
        AcceleratorCase { Key::Home, kCtrlAlt, 0 }, AcceleratorCase { Key::F5, kNone, 0 }));

// A context, and the expected state of Cut, Copy and Paste in it.
struct EnablingCase {
    EditCommandContext context;
    bool cut, copy, paste;
};

class EditEnabling : public ::testing::TestWithParam<EnablingCase> { };

// Reading the rows: with focus in the address box, Cut and Copy follow its selection and Paste
// follows the clipboard. Without the box the view decides, and with no browser all three are off.
// With focus elsewhere all three follow whether the view has a browser, so a selection in the box
// no longer counts.
TEST_P(EditEnabling, CutCopyPaste)
{
    const EditCommandContext &context = GetParam().context;
    EXPECT_EQ(editCommandEnabled(CommandId::Cut, context), GetParam().cut);
    EXPECT_EQ(editCommandEnabled(CommandId::Copy, context), GetParam().copy);
    EXPECT_EQ(editCommandEnabled(CommandId::Paste, context), GetParam().paste);
    // Find does not depend on the context and is enabled in every row.
    EXPECT_TRUE(editCommandEnabled(CommandId::Find, context));
}

// Fields: disableDynamicMenus, focusInEdit, addressEditExists, addressHasSelection,
// clipboardHasText, viewHasBrowser.
INSTANTIATE_TEST_SUITE_P(Table, EditEnabling,
    ::testing::Values(
        // DisableDynamicMenus: all enabled, whatever else holds.
        EnablingCase { { true, true, true, false, false, false }, true, true, true },
        // A selection in the address box enables Cut and Copy even without a browser.
        EnablingCase { { false, true, true, true, false, false }, true, true, false },
        EnablingCase { { false, true, true, false, true, true }, false, false, true },
        // Without the address box the view decides.
        EnablingCase { { false, true, false, true, true, false }, false, false, false },
        EnablingCase { { false, false, true, false, false, true }, true, true, true },
        EnablingCase { { false, false, true, true, true, false }, false, false, false }));

// --- favorites -------------------------------------------------------------------------------

std::vector<std::string> namesOf(const CFavorite &node)
{
    // Names of the direct children only, in the order the tree keeps them.
    std::vector<std::string> names;
    for (const CFavorite &child : node.children)
        names.push_back(child.name);
    return names;
}

TEST(Favorites, ReadsShortcutsAndFoldersFromAFolder)
{
    test::TempDir dir;
    const std::string root = dir.path() + "fav/";
    // Four links sit at the top and one inside Sub, two files are to be skipped, and Empty is a
    // folder with nothing in it.
    dir.write("fav/News.url", "[InternetShortcut]\r\nURL=http://news.example/today\r\n");
    dir.write("fav/CAPS.URL", "[internetshortcut]\nurl=https://caps.example/\n");
    dir.write("fav/Editor.desktop",
        "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\nIcon=accessories-editor\n");
    dir.write("fav/Loud.DESKTOP", "[Desktop Entry]\nType=Application\nExec=x\n");
    dir.write("fav/readme.txt", "nothing");
    dir.write("fav/NoUrl.url", "[Other]\nURL=http://ignored/\n");
    dir.write("fav/Sub/Inner.url", "[InternetShortcut]\nURL=http://inner.example/\n");
    std::filesystem::create_directories(root + "Empty");

    CFavoritesManager favorites;
    favorites.LoadFolder(root);
    const CFavorite &tree = favorites.root();
    EXPECT_EQ(tree.id, 0);

    // Capitals in ".url" are read, in ".desktop" they are not; other files are ignored.
    const std::vector<std::string> names = namesOf(tree);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
        (std::set<std::string> { "News", "CAPS", "Editor", "NoUrl", "Sub", "Empty" }));

    // Links in enumeration order, one id each from the first favorites id on; a folder goes
    // before the folders already in the list, so the folders keep together, the later first.
    std::vector<std::string> expected;
    std::vector<std::string> folders;
    // The expected order is rebuilt from the same directory enumeration, whose order is not fixed.
    // For example, an enumeration News, Sub, CAPS, Empty gives News, <folders>, CAPS with folders
    // holding Empty, Sub; after the splice below this becomes News, Empty, Sub, CAPS.
    for (const auto &entry : std::filesystem::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory()) {
            if (folders.empty())
                expected.push_back("<folders>");
            // Inserting at the front puts each later folder before the earlier ones.
            folders.insert(folders.begin(), name);
        } else if (name != "readme.txt" && name != "Loud.DESKTOP") {
            // The extension is cut at the last dot, giving the name the tree uses.
            expected.push_back(name.substr(0, name.rfind('.')));
        }
    }
    // There are exactly two folders here, so the placeholder becomes the first and the second is
    // inserted after it.
    const auto at = std::find(expected.begin(), expected.end(), "<folders>");
    *at = folders[0];
    expected.insert(at + 1, folders[1]);
    EXPECT_EQ(names, expected);

    std::set<int> ids;
    // Folders carry id 0, which is also the root's id, so only links are collected for the id
    // check.
    for (const CFavorite &child : tree.children) {
        switch (child.kind) {
        case CFavorite::Kind::Folder:
            EXPECT_EQ(child.id, 0);
            break;
        case CFavorite::Kind::Address:
        case CFavorite::Kind::DesktopLink:
            ids.insert(child.id);
            break;
        }
    }

    // Finds a direct child by name; the dereference assumes the name is present.
    const auto child = [&](const std::string &name) -> const CFavorite & {
        return *std::find_if(tree.children.begin(), tree.children.end(),
            [&](const CFavorite &c) { return c.name == name; });
    };
    EXPECT_EQ(child("News").target, "http://news.example/today");
    EXPECT_EQ(child("CAPS").target, "https://caps.example/");
    // NoUrl.url has no [InternetShortcut] section, yet it still becomes an address, with an empty
    // target.
    EXPECT_EQ(child("NoUrl").kind, CFavorite::Kind::Address);
    EXPECT_EQ(child("NoUrl").target, "");
    EXPECT_EQ(child("Editor").kind, CFavorite::Kind::DesktopLink);
    EXPECT_EQ(child("Editor").target, root + "Editor.desktop");
    EXPECT_EQ(child("Editor").iconName, "accessories-editor");
    EXPECT_TRUE(child("Empty").children.empty());
    ASSERT_EQ(child("Sub").children.size(), 1u);
    const CFavorite &inner = child("Sub").children[0];
    EXPECT_EQ(inner.target, "http://inner.example/");
    // Found at any depth; 0 is the root; unknown ids find nothing.
    EXPECT_EQ(favorites.Find(inner.id), &inner);
    EXPECT_EQ(favorites.Find(0), &tree);
    EXPECT_EQ(favorites.Find(CFavoritesManager::kFirstId + 100), nullptr);
    // Five links in all, each with its own id.
    ids.insert(inner.id);
    // Together with the inner link this makes five distinct ids. Since the smallest is kFirstId
    // and the largest kFirstId + 4, they run without gaps.
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(*ids.begin(), CFavoritesManager::kFirstId);
    EXPECT_EQ(*ids.rbegin(), CFavoritesManager::kFirstId + 4);
}

TEST(Favorites, MissingFolderGivesAnEmptyTree)
{
    CFavoritesManager favorites;
    // A folder that does not exist leaves an empty root without an error.
    favorites.LoadFolder("/nonexistent/zel-favorites/");
    EXPECT_TRUE(favorites.root().children.empty());
}

TEST(Favorites, FolderFromTheConfiguration)
{
    test::ConfigWorld world;
    // SHARE is placed in the world's environment, so %SHARE% in a path expands into the temporary
    // directory.
    world.env["SHARE"] = world.dir.path() + "share";
    std::filesystem::create_directories(world.appFolder + "Favorites");
    world.dir.write("app/Favorites/Here.url", "[InternetShortcut]\nURL=http://here/\n");

    // The default is a folder beside the program.
    CZELConfiguration config = world.read("");
    // The default folder is Favorites beside the program, with no trailing slash.
    EXPECT_EQ(CFavoritesManager::favoritesFolder(config), world.appFolder + "Favorites");
    CFavoritesManager favorites;
    EXPECT_TRUE(favorites.Load(config));
    ASSERT_EQ(favorites.root().children.size(), 1u);
    EXPECT_EQ(favorites.root().children[0].name, "Here");

    // The configured folder has %SHARE% expanded and keeps its /fav suffix.
    config.Files.FavoritesFolder = "%SHARE%/fav";
    EXPECT_EQ(CFavoritesManager::favoritesFolder(config), world.dir.path() + "share/fav");

    // The user's shell folder: absent key, key without the value, the value expanded.
    config.Browser.UseIEFavorites = true;
    // An absent registry key gives no folder at all. Load then returns false and leaves the tree
    // empty, even though the earlier Load had filled it with Here.
    EXPECT_EQ(CFavoritesManager::favoritesFolder(config), std::nullopt);
    EXPECT_FALSE(favorites.Load(config));
    EXPECT_TRUE(favorites.root().children.empty());
    world.writeHive(platform::Hive::CurrentUser,
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell "
        "Folders]\r\n\"Other\"=\"x\"\r\n");
    // A key without a Favorites value gives an empty string, which differs from the nullopt given
    // for an absent key.
    EXPECT_EQ(CFavoritesManager::favoritesFolder(config), "");
    // The four backslashes in the C++ literal give two in the .reg text, the escape for one, so
    // the expanded folder ends in share\ie with a single backslash.
    world.writeHive(platform::Hive::CurrentUser,
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell "
        "Folders]\r\n\"Favorites\"=\"%SHARE%\\\\ie\"\r\n");
    EXPECT_EQ(CFavoritesManager::favoritesFolder(config), world.dir.path() + "share\\ie");
}

TEST(Favorites, HostOfAnAddress)
{
    // The host is lower-cased and stripped of scheme, port, user info, path and query, while an
    // IPv6 host keeps its brackets. An address with no // part gives an empty host, and one with
    // no path still gives its host.
    EXPECT_EQ(favoriteHost("http://News.Example:8080/a?b"), "news.example");
    EXPECT_EQ(favoriteHost("https://user:pw@host.example/"), "host.example");
    EXPECT_EQ(favoriteHost("http://[::1]:80/"), "[::1]");
    EXPECT_EQ(favoriteHost("about:blank"), "");
    EXPECT_EQ(favoriteHost("http://a.example"), "a.example");
}

} // namespace
