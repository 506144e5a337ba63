// SPDX-License-Identifier: GPL-3.0-or-later
// The bars without a window: resource buttons and captions, shortcut folders, the address box's
// Enter rules.
#include "rules/BarButtons.h"
#include "config/Configuration.h"
#include "rules/Commands.h"

#include <gtest/gtest.h>

#include "../config/ConfigTestSupport.h"

#include <algorithm>
#include <filesystem>

namespace {

using namespace zel;

// Reduces a bar to its command ids in order, zeros included, so a whole bar compares as one list.
std::vector<int> commands(const std::vector<BarItem> &items)
{
    std::vector<int> out;
    for (const BarItem &item : items)
        out.push_back(item.Command);
    return out;
}

// Only the version key is set, so every button key keeps its default; the lists fix both which
// buttons appear and their order.
TEST(BarItems, DefaultsGiveTheResourceOrderWithCaptions)
{
    test::ConfigWorld world;
    const CZELConfiguration config = world.read("[Browser]\nIniFileVersion=3.05\n");
    const std::vector<BarItem> nav = navigationBarItems(config, false);
    // Compatibility has no caption by default and the companion program is absent.
    EXPECT_EQ(commands(nav), (std::vector<int> { 41001, 41002, 0, 41007, 41005, 41003, 32821 }));
    EXPECT_EQ(nav[0].Caption, "Back");
    EXPECT_EQ(commands(toolBarItems(config)),
        (std::vector<int> { 32823, 0, 32773, 32772, 32842, 0, 57603, 0, 57635, 57634, 57637, 0,
            32865, 57636, 57607, 57609, 0, 32851 }));
    // The kiosk bar has no Stop caption by default.
    EXPECT_EQ(commands(kioskBarItems(config)),
        (std::vector<int> { 41001, 41002, 0, 41005, 41003, 0, 57607, 0, 32792, 32791, 32793, 0,
            2004, 2003, 32777, 57665 }));
}

TEST(BarItems, EmptyCaptionsAndSwitchesRemoveButtons)
{
    test::ConfigWorld world;
    CZELConfiguration config = world.read("[Browser]\nIniFileVersion=3.05\n"
                                          "UseIEFavorites=TRUE\n" // wins over the Favorites caption
                                          "DisableTabClose=TRUE\n" // wins over the NewTab caption
                                          "[Buttons]\nBack=\nCompatibility=Compat\n"
                                          "[KioskButtons]\nStop=Halt\n");
    config.JotterProgramPath = "/opt/zel/zeljotter";

    const std::vector<BarItem> nav = navigationBarItems(config, false);
    // Back= with an empty value removes the first default item, 41001, so the list now begins with
    // 41002. The default last item 32821 is gone, and 32813 and 32837 end the bar, the last one
    // carrying the Compat caption.
    EXPECT_EQ(commands(nav), (std::vector<int> { 41002, 0, 41007, 41005, 41003, 32813, 32837 }));
    EXPECT_EQ(nav.back().Caption, "Compat");
    // With the jotter program path set and true passed, the bar ends with the jotter menu instead.
    EXPECT_EQ(commands(navigationBarItems(config, true)).back(), CommandId::JotterMenu);

    const std::vector<int> tool = commands(toolBarItems(config));
    EXPECT_EQ(std::count(tool.begin(), tool.end(), CommandId::NewTab), 0);
    // The kiosk bar keeps its own Back and gains Stop from its own caption.
    const std::vector<BarItem> kiosk = kioskBarItems(config);
    // Stop lands at index 3, where the default kiosk bar had 41005, so every item from there on
    // moves one place later.
    EXPECT_EQ(kiosk[0].Command, CommandId::Back);
    EXPECT_EQ(kiosk[3].Command, CommandId::Stop);
    EXPECT_EQ(kiosk[3].Caption, "Halt");
}

TEST(ShortcutFolder, ReadsUrlAndDesktopFilesInNameOrderWithTildeSeparators)
{
    test::TempDir dir;
    dir.write("b.url", "[InternetShortcut]\r\nURL=https://b.example/\r\n");
    dir.write("~Mail.url", "[InternetShortcut]\nURL=https://mail.example/\n");
    dir.write("a.url", "[Other]\nURL=https://not-this/\n"); // no URL: empty target
    dir.write("Upper.URL", "[InternetShortcut]\nURL=https://upper/\n"); // extension case
    dir.write("Editor.desktop",
        "[Desktop Entry]\nType=Application\nName=Text Editor\nIcon=accessories-text-editor\n"
        "Exec=gedit --new-window %U\n");
    dir.write("Link.desktop", "[Desktop Entry]\nType=Link\nURL=https://x/\n");
    dir.write(".hidden.url", "[InternetShortcut]\nURL=https://hidden/\n");
    dir.write("notes.txt", "x");
    std::filesystem::create_directories(dir.path() + "folder.url");

    // Of the eight files and one directory, only four become buttons: Upper.URL, the Type=Link
    // entry, the hidden file, the text file and the directory named like a shortcut are all
    // skipped. Sorting is by bytes, so E (0x45) comes before a and b, and ~ (0x7E) after them. The
    // tilde is stripped from the label, and that button gets a separator after it.
    const std::vector<FolderButton> buttons = readShortcutFolder(dir.path());
    ASSERT_EQ(buttons.size(), 4u);
    // A desktop entry's label comes from the file name, not from its Name= value, and its target
    // is the file's own path.
    EXPECT_EQ(buttons[0].Label, "Editor");
    EXPECT_EQ(buttons[0].Kind, ShortcutKind::Desktop);
    EXPECT_EQ(buttons[0].Target, dir.path() + "Editor.desktop");
    EXPECT_EQ(buttons[0].Icon, "accessories-text-editor");
    EXPECT_EQ(buttons[1].Label, "a");
    // A .url file without an [InternetShortcut] section still gives a button, with an empty
    // target.
    EXPECT_EQ(buttons[1].Target, "");
    EXPECT_EQ(buttons[2].Target, "https://b.example/");
    EXPECT_FALSE(buttons[2].SeparatorAfter);
    EXPECT_EQ(buttons[3].Label, "Mail");
    EXPECT_EQ(buttons[3].Target, "https://mail.example/");
    EXPECT_TRUE(buttons[3].SeparatorAfter);

    // A missing folder and an empty path both give no buttons rather than an error.
    EXPECT_TRUE(readShortcutFolder(dir.path() + "missing/").empty());
    EXPECT_TRUE(readShortcutFolder("").empty());
}

TEST(ShortcutFolder, FolderNamesFollowTheProgramFolderRule)
{
    EXPECT_EQ(shortcutFolderPath("ShellBar", "/opt/zel/"), "/opt/zel/ShellBar/");
    EXPECT_EQ(shortcutFolderPath("/srv/links", "/opt/zel/"), "/srv/links/");
    EXPECT_EQ(shortcutFolderPath(".\\links\\", "/opt/zel/"), "/opt/zel/links/");
    EXPECT_EQ(shortcutFolderPath("", "/opt/zel/"), "");
}

TEST(DesktopExec, SplitsQuotedArgumentsAndDropsFieldCodes)
{
    struct Case {
        const char *exec;
        std::vector<std::string> argv;
    };
    // Traced: runs of spaces split words, and double quotes group a word and allow an escaped
    // quote inside it. %% gives a single %, and field codes such as %U, %f and %u are dropped even
    // when glued to text, leaving --x=. No shell meaning applies: ~, ; and $HOME stay literal
    // inside one argument.
    const Case cases[] = {
        { "gedit %U", { "gedit" } },
        { "  app   --flag  ", { "app", "--flag" } },
        { "\"/opt/My App/run\" --title \"a \\\"b\\\" c\" %f",
            { "/opt/My App/run", "--title", "a \"b\" c" } },
        { "printf 100%% --x=%u", { "printf", "100%", "--x=" } },
        { "sh -c \"rm -rf ~; echo $HOME\"", { "sh", "-c", "rm -rf ~; echo $HOME" } },
        { "", {} },
    };
    for (const Case &c : cases)
        EXPECT_EQ(splitDesktopExec(c.exec), c.argv) << c.exec;

    // An entry marked Hidden=true yields an empty command, as does an entry that has no Exec at
    // all.
    EXPECT_TRUE(
        parseDesktopEntry("[Desktop Entry]\nType=Application\nHidden=true\nExec=x\n").Exec.empty());
    EXPECT_TRUE(parseDesktopEntry("[Desktop Entry]\nType=Application\n").Exec.empty());
}

TEST(KioskInsert, NegativeMeansBeforeTheLastItemAndLargeValuesAppend)
{
    struct Case {
        int insertAt, count, expected;
    };
    // A negative position means before the last item, count - 1, whatever its size (-5 of 17 gives
    // 16). Positions past the end clamp to count, and -1 on an empty bar gives 0, not -1.
    for (const Case &c : std::initializer_list<Case> { { -1, 17, 16 }, { -5, 17, 16 }, { 0, 17, 0 },
             { 3, 17, 3 }, { 17, 17, 17 }, { 99, 17, 17 }, { -1, 0, 0 } })
        EXPECT_EQ(kioskInsertPosition(c.insertAt, c.count), c.expected)
            << c.insertAt << " of " << c.count;
}

TEST(AddressEnter, KeywordCtrlEnterAndPlainText)
{
    CZELConfiguration config;
    config.Overrides.OverrideURLKeyword = "Sesame";
    struct Case {
        const char *text;
        bool ctrl;
        bool disableCtrlEnter;
        AddressAction action;
        const char *result;
    };
    const Case cases[] = {
        { "", false, false, AddressAction::Nothing, "" },
        { "Sesame", false, false, AddressAction::Override, "" },
        { "Sesame", true, false, AddressAction::Override, "" },
        { "sesame", false, false, AddressAction::Navigate, "sesame" },
        { "example", true, false, AddressAction::Navigate, "www.example.com" },
        { "example", true, true, AddressAction::Navigate, "example" },
        { "example.org/a", false, false, AddressAction::Navigate, "example.org/a" },
    };
    for (const Case &c : cases) {
        // The configuration is shared by all cases, so each case sets DisableCtrlEnter itself.
        config.Browser.DisableCtrlEnter = c.disableCtrlEnter;
        const AddressEnter enter = decideAddressEnter(config, c.text, c.ctrl);
        EXPECT_EQ(enter.Action, c.action) << c.text;
        EXPECT_EQ(enter.Text, c.result) << c.text;
    }
    // With no keyword configured, the same text just navigates.
    config.Overrides.OverrideURLKeyword.clear();
    EXPECT_EQ(decideAddressEnter(config, "Sesame", false).Action, AddressAction::Navigate);
}

TEST(AddressList, GrowsOnlyWithTextsNoEntryBeginsWith)
{
    const std::vector<std::string> list { "https://Home.example/start", "news.example" };
    EXPECT_FALSE(addressJoinsList(list, "https://home.example"));
    EXPECT_FALSE(addressJoinsList(list, "NEWS.example"));
    EXPECT_TRUE(addressJoinsList(list, "news.example/today"));
    EXPECT_TRUE(addressJoinsList({}, "x"));
}

} // namespace
