// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/IeRules.h"

#include "access/FilterList.h"
#include "config/Configuration.h"
#include "rules/Commands.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace zel;

// The agent is returned unchanged unless AddStationToUserAgent is set. When set, " ZEL:<station>;"
// is appended, but only if the agent carries no such tag yet.
TEST(IeUserAgent, StationTagOnlyWhenAskedAndNotThereYet)
{
    CZELConfiguration config;
    const std::string base = "Mozilla/5.0 (X11; Linux x86_64) Engine/1.0";
    EXPECT_EQ(ieUserAgent(config, base, "KIOSK-7"), base);

    config.Browser.AddStationToUserAgent = true;
    EXPECT_EQ(ieUserAgent(config, base, "KIOSK-7"), base + " ZEL:KIOSK-7;");
    // An unset station variable still marks the agent.
    EXPECT_EQ(ieUserAgent(config, base, ""), base + " ZEL:;");
    // An agent that already carries a tag (an administrator's, or a renewed profile's) keeps it.
    EXPECT_EQ(ieUserAgent(config, base + " ZEL:OLD;", "NEW"), base + " ZEL:OLD;");
}

// checkOpenIE and checkOpenCEF set the two browser switches. homePage is the address the list is
// asked about. expectIE is the decision the test requires.
struct FirstViewCase {
    bool checkOpenIE;
    bool checkOpenCEF;
    const char *homePage;
    bool expectIE;
};

class OpenFirstViewInIE : public ::testing::TestWithParam<FirstViewCase> { };

// The open-in-IE list holds "+intranet" and then "-intranet.example/public". When neither switch
// is set, the first view never goes to IE, whatever the list says.
TEST_P(OpenFirstViewInIE, FollowsTheOpenInIEListForTheHomePage)
{
    const FirstViewCase &c = GetParam();
    CZELConfiguration config;
    config.Files.CheckOpenIEFile = "openie.txt";
    config.Browser.CheckOpenIE = c.checkOpenIE;
    config.Browser.CheckOpenCEF = c.checkOpenCEF;
    config.Browser.HomePage = c.homePage;
    auto store = std::make_shared<FilterListStore>();
    store->lists[OpenInIEList]
        = CompiledFilterList::fromText(OpenInIEList, "+intranet\n-intranet.example/public\n");
    config.FilterLists = store;
    // The file access object is built only after FilterLists is set, so the decision sees the
    // compiled list.
    const CFileAccess files(config);
    EXPECT_EQ(DecideOpenFirstViewInIE(config, files), c.expectIE);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFirstViewInIE,
    ::testing::Values(FirstViewCase { false, false, "http://intranet.example/", false },
        FirstViewCase { true, false, "http://intranet.example/", true },
        // Either switch makes the list decide.
        FirstViewCase { false, true, "http://intranet.example/", true },
        // The list's default (no line matches) denies: Chromium.
        FirstViewCase { true, true, "http://www.example.org/", false },
        // First matching line wins.
        FirstViewCase { true, false, "http://intranet.example/public", true }));

// -1 means no usable progress: either the count is negative or the total is 0. Otherwise the
// percent is truncated, so 1999 of 10000 gives 19, not 20. Three billion times 100 does not fit in
// 32 bits, yet it gives 75.
TEST(IeProgress, BarGoesOutsideTheRangeOtherwiseIntegerPercent)
{
    EXPECT_EQ(ieProgressPercent(-1, 100), -1);
    EXPECT_EQ(ieProgressPercent(5, 0), -1);
    EXPECT_EQ(ieProgressPercent(0, 10000), 0);
    EXPECT_EQ(ieProgressPercent(1999, 10000), 19);
    // Large byte counts do not overflow.
    EXPECT_EQ(ieProgressPercent(3'000'000'000LL, 4'000'000'000LL), 75);
}

// Without MaintainZoom, the size the page asks for is used as it is. With it, the size is scaled
// by zoom/100: 400 at 150 gives 600.
TEST(IeRequestedWindowSize, MaintainZoomScalesAndTruncates)
{
    CZELConfiguration config;
    EXPECT_EQ(ieRequestedWindowSize(config, 400, 150), 400);
    config.SecondWindow.MaintainZoom = true;
    EXPECT_EQ(ieRequestedWindowSize(config, 400, 150), 600);
    EXPECT_EQ(ieRequestedWindowSize(config, 300, 150), 450);
    EXPECT_EQ(ieRequestedWindowSize(config, 333, 75), 249); // 249.75 truncated
    EXPECT_EQ(ieRequestedWindowSize(config, -10, 150), -15); // toward zero
}

// Zoom in and zoom out move by 10 percent, clamped to the range 25 to 900: 895 goes to 900 and 30
// goes to 25. Normal and Pane reset the zoom to 100, and any other command leaves it unchanged.
TEST(IeZoom, TenPercentStepsBetween25And900)
{
    struct Case {
        int command;
        int before;
        int after;
    } cases[] = {
        { CommandId::ZoomNormal, 250, 100 },
        { CommandId::ZoomPane, 30, 100 },
        { CommandId::ZoomIn, 100, 110 },
        { CommandId::ZoomIn, 895, 900 },
        { CommandId::ZoomIn, 900, 900 },
        { CommandId::ZoomOut, 100, 90 },
        { CommandId::ZoomOut, 30, 25 },
        { CommandId::ZoomOut, 25, 25 },
        { CommandId::Back, 130, 130 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ieZoomPercentAfter(c.command, c.before), c.after)
            << c.command << " from " << c.before;
}

// DisableContextMenu overrides UseCustomContextMenu. With both set, or with only the disable
// switch, there is no menu.
TEST(IeContextMenu, KindFollowsTheTwoSwitches)
{
    CZELConfiguration config;
    EXPECT_EQ(ieContextMenuKind(config), IeContextMenuKind::Engine);
    config.Security.UseCustomContextMenu = true;
    EXPECT_EQ(ieContextMenuKind(config), IeContextMenuKind::Custom);
    config.Security.DisableContextMenu = true;
    EXPECT_EQ(ieContextMenuKind(config), IeContextMenuKind::None);
    config.Security.UseCustomContextMenu = false;
    EXPECT_EQ(ieContextMenuKind(config), IeContextMenuKind::None);
}

// Every caption and separator key set.
CZELConfiguration everyMenuItem()
{
    // Sets every IE caption to "item" and turns on all six separators, so the full menu order can
    // be checked.
    CZELConfiguration config;
    auto &keys = config.ContextMenu;
    for (std::string *caption :
        { &keys.Back, &keys.Forward, &keys.OpenLink, &keys.OpenLinkTab, &keys.OpenLinkNew,
            &keys.SaveTarget, &keys.PrintTarget, &keys.ShowPicture, &keys.SavePicture,
            &keys.SetWallPaper, &keys.SetDeskTopItem, &keys.Cut, &keys.Copy, &keys.CopyShortcut,
            &keys.Paste, &keys.Encoding, &keys.Print, &keys.Refresh, &keys.Properties })
        *caption = "item";
    for (bool *separator : { &keys.Separator0, &keys.Separator1, &keys.Separator2, &keys.Separator3,
             &keys.Separator4, &keys.Separator5 })
        *separator = true;
    // Chromium-only keys play no part.
    keys.Spelling = "Spelling";
    keys.Search = "Search";
    keys.ViewSource = "Source";
    return config;
}

// Separators 0 to 5 split the menu into groups, in this order: history, link, picture, edit,
// encoding, print and refresh, then properties. That gives six Separator entries in the expected
// list.
TEST(IeContextMenu, EveryIEItemInOrder)
{
    std::vector<int> commands;
    for (const IeContextMenuItem &item : ieContextMenu(everyMenuItem()))
        commands.push_back(item.command);
    using namespace IeMenuCommand;
    const std::vector<int> expected { Back, Forward, Separator, OpenLink, OpenLinkTab, OpenLinkNew,
        SaveTarget, PrintTarget, Separator, ShowPicture, SavePicture, SetWallPaper, SetDeskTopItem,
        Separator, Cut, Copy, CopyShortcut, Paste, Separator, EncodingMenu, Separator, Print,
        Refresh, Separator, Properties };
    EXPECT_EQ(commands, expected);
}

TEST(IeContextMenu, EmptyCaptionsAndFalseSeparatorsAreLeftOut)
{
    CZELConfiguration config; // every caption empty, every separator off
    auto &keys = config.ContextMenu;
    // A default configuration gives an empty menu, with no items and no separators.
    EXPECT_TRUE(ieContextMenu(config).empty());
    // OpenLinkTab comes only with OpenLink.
    keys.OpenLinkTab = "In Tab";
    EXPECT_TRUE(ieContextMenu(config).empty());
    keys.OpenLink = "Open";
    EXPECT_EQ(ieContextMenu(config),
        (std::vector<IeContextMenuItem> {
            { IeMenuCommand::OpenLink, "Open" }, { IeMenuCommand::OpenLinkTab, "In Tab" } }));
    // A separator without items around it still shows.
    keys.OpenLink.clear();
    // A separator with no items beside it still produces its own entry with an empty caption.
    keys.Separator4 = true;
    EXPECT_EQ(ieContextMenu(config),
        (std::vector<IeContextMenuItem> { { IeMenuCommand::Separator, "" } }));
}

TEST(IeScrollScript, UsesTheKioskBarStep)
{
    CZELConfiguration config;
    config.ToolBars.KioskBarScrollBy = 35;
    // true scrolls up by the negative step; false scrolls down by the positive step.
    EXPECT_EQ(ieScrollScript(config, true), "window.scrollBy(0, -35);");
    EXPECT_EQ(ieScrollScript(config, false), "window.scrollBy(0, 35);");
}

} // namespace
