// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/IeRules.h"

#include "access/FilterList.h"
#include "config/Configuration.h"
#include "rules/Commands.h"

#include <algorithm>

namespace zel {

std::string ieUserAgent(
    const CZELConfiguration &config, std::string_view baseAgent, std::string_view station)
{
    std::string agent(baseAgent);
    // The "ZEL:" check stops the tag from being added twice when an agent that is already tagged
    // is passed in. With station "PC1" the agent ends in " ZEL:PC1;".
    if (!config.Browser.AddStationToUserAgent || agent.find("ZEL:") != std::string::npos)
        return agent;
    agent += " ZEL:";
    agent += station;
    agent += ';';
    return agent;
}

bool DecideOpenFirstViewInIE(const CZELConfiguration &config, const CFileAccess &files)
{
    // With neither key on, no list is read and the first view is not an IE view.
    if (!config.Browser.CheckOpenIE && !config.Browser.CheckOpenCEF)
        return false;
    // Any result other than FilterDeny, not only an explicit allow, makes the first view an IE
    // view.
    return files.CheckFilterList(
               OpenInIEList, config.Files.CheckOpenIEFile, config.Browser.HomePage)
        != FilterDeny;
}

int ieProgressPercent(long long progress, long long maximum)
{
    // Rejecting a maximum below 1 also rules out a division by zero. For example, 50 of 200 gives
    // 25.
    if (progress < 0 || maximum < 1)
        return -1;
    return static_cast<int>(progress * 100 / maximum);
}

int ieRequestedWindowSize(const CZELConfiguration &config, int requested, int zoomPercent)
{
    if (!config.SecondWindow.MaintainZoom)
        return requested;
    // 800 at zoom 125 gives 1000. 333 at zoom 110 gives about 366.3, which is truncated to 366.
    const float scaled = static_cast<float>(requested) * (static_cast<float>(zoomPercent) / 100.0f);
    return static_cast<int>(scaled);
}

int ieZoomPercentAfter(int command, int percent)
{
    switch (command) {
    case CommandId::ZoomNormal:
    case CommandId::ZoomPane:
        return 100;
    case CommandId::ZoomIn:
        // From 895, Zoom In gives 900, not 905. From 30, Zoom Out gives 25. ZoomPane resets to 100
        // just as ZoomNormal does.
        return std::min(percent + 10, 900);
    case CommandId::ZoomOut:
        return std::max(percent - 10, 25);
    default:
        return percent;
    }
}

IeContextMenuKind ieContextMenuKind(const CZELConfiguration &config)
{
    // DisableContextMenu is tested first, so it wins over UseCustomContextMenu.
    if (config.Security.DisableContextMenu)
        return IeContextMenuKind::None;
    return config.Security.UseCustomContextMenu ? IeContextMenuKind::Custom
                                                : IeContextMenuKind::Engine;
}

std::vector<IeContextMenuItem> ieContextMenu(const CZELConfiguration &config)
{
    const auto &keys = config.ContextMenu;
    std::vector<IeContextMenuItem> items;
    // Adds the item only when its caption is not empty and reports whether it did. That result is
    // what lets OpenLinkTab depend on OpenLink.
    const auto item = [&items](int command, const std::string &label) {
        if (!label.empty())
            items.push_back({ command, label });
        return !label.empty();
    };
    // A separator depends on its own key alone, whether or not the items around it were kept.
    const auto separator = [&items](bool on) {
        if (on)
            items.push_back({ IeMenuCommand::Separator, std::string() });
    };
    using namespace IeMenuCommand;
    item(Back, keys.Back);
    item(Forward, keys.Forward);
    separator(keys.Separator0);
    if (item(OpenLink, keys.OpenLink))
        item(OpenLinkTab, keys.OpenLinkTab);
    item(OpenLinkNew, keys.OpenLinkNew);
    item(SaveTarget, keys.SaveTarget);
    item(PrintTarget, keys.PrintTarget);
    separator(keys.Separator1);
    item(ShowPicture, keys.ShowPicture);
    item(SavePicture, keys.SavePicture);
    item(SetWallPaper, keys.SetWallPaper);
    item(SetDeskTopItem, keys.SetDeskTopItem);
    separator(keys.Separator2);
    item(Cut, keys.Cut);
    item(Copy, keys.Copy);
    item(CopyShortcut, keys.CopyShortcut);
    item(Paste, keys.Paste);
    separator(keys.Separator3);
    item(EncodingMenu, keys.Encoding);
    separator(keys.Separator4);
    item(Print, keys.Print);
    item(Refresh, keys.Refresh);
    separator(keys.Separator5);
    item(Properties, keys.Properties);
    return items;
}

std::string ieScrollScript(const CZELConfiguration &config, bool up)
{
    const int by = config.ToolBars.KioskBarScrollBy;
    // With KioskBarScrollBy 100, scrolling up gives "window.scrollBy(0, -100);".
    return "window.scrollBy(0, " + std::to_string(up ? -by : by) + ");";
}

} // namespace zel
