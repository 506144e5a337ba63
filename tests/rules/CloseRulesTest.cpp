// SPDX-License-Identifier: GPL-3.0-or-later
// Closing a tab: which step the tab host takes for the last tab and for one of several.
#include "rules/CloseRules.h"
#include "config/Configuration.h"

#include <gtest/gtest.h>

namespace {

using namespace zel;

struct TabCloseCase {
    const char *name;
    bool disableExit;
    bool lastTabKeepsWindow; // DisableLastTabCloseWindow and DisableShowLastTab
    int tabCount;
    int frameOrdinal;
    int closeReason;
    CloseStep expected;
};

class TabClose : public ::testing::TestWithParam<TabCloseCase> { };

TEST_P(TabClose, Step)
{
    const TabCloseCase &c = GetParam();
    CZELConfiguration config;
    config.Browser.DisableExit = c.disableExit;
    config.Browser.DisableLastTabCloseWindow = c.lastTabKeepsWindow;
    config.Browser.DisableShowLastTab = c.lastTabKeepsWindow;
    WindowCloseState window;
    window.FrameOrdinal = c.frameOrdinal;
    window.CloseReason = c.closeReason;
    EXPECT_EQ(decideTabClose(config, c.tabCount, window), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TabClose,
    ::testing::Values(
        TabCloseCase { "LastTabStaysEmptyWindow", false, true, 1, 0, 0, CloseStep::RemoveTab },
        TabCloseCase { "LastTabClosesWindow", false, false, 1, 0, 0, CloseStep::Close },
        // A window without a page that no key reaches is worse than a tab that stays.
        TabCloseCase { "DisableExitKeepsLastTab", true, true, 1, 0, 0, CloseStep::Refuse },
        TabCloseCase { "DisableExitRefusesWindow", true, false, 1, 0, 0, CloseStep::Refuse },
        TabCloseCase { "ForcedCloseRemovesLastTab", true, true, 1, 0, 1, CloseStep::RemoveTab },
        TabCloseCase { "SessionEndKeepsLastTab", true, true, 1, 0, 2, CloseStep::Refuse },
        TabCloseCase { "OneOfSeveralGoes", true, true, 2, 0, 0, CloseStep::RemoveTab },
        TabCloseCase { "SecondWindowIgnoresDisableExit", true, false, 1, 1, 0, CloseStep::Close },
        TabCloseCase { "SecondWindowKeepsEmptyFrame", true, true, 1, 1, 0, CloseStep::RemoveTab }),
    [](const ::testing::TestParamInfo<TabCloseCase> &info) { return info.param.name; });

} // namespace
